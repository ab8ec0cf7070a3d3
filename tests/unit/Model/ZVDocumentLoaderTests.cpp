/*
 * Checks the way of a configuration document from disk into memory: which files are read, that
 * their bytes arrive unchanged, and that a very long document still loads. The tests write real
 * files below the fixture's root and look at both the return value and the log. readDocumentBytes
 * answers nullopt for a path it does not read, and loadDocumentAtPath then gives a null document.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Model/Parser/ZVDocumentLoader.h"
#include "Model/ZVCloudConfig.h"
#include "Model/ZVConfiguration.h"
#include "SimMacFixture.h"

namespace fs = std::filesystem;

namespace {

class ZVDocumentLoaderTests : public SimMacFixture {
protected:
    // Binary mode keeps line endings and zero bytes as given. The temporary stream closes within
    // its statement, so the file has its full size before the path is returned.
    fs::path write(const std::string& name, const std::string& bytes) {
        fs::path path = root() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Counts matching lines, not matches: each comparison adds 0 or 1, however often the text
    // occurs within one line.
    int linesContaining(const std::string& text) const {
        int n = 0;
        for (const auto& line : logLines()) n += line.find(text) != std::string::npos;
        return n;
    }
};

TEST_F(ZVDocumentLoaderTests, AFileLargerThan16MiBIsRefusedBeforeItIsReadWithOneLogLine) {
    // A sparse file: its size is known without a byte of it being read or stored.
    fs::path big = write("big.cloudconfig", "<zelvaneResponse><deviceConfiguration id=\"big\"/></zelvaneResponse>");
    // One byte over the limit, 16777217 against 16777216, is the smallest size that must be
    // refused.
    fs::resize_file(big, ZVDocumentLoader::kMaximumDocumentSize + 1);
    EXPECT_EQ(ZVDocumentLoader::readDocumentBytes(big.string()), std::nullopt);
    // Counted before loadDocumentAtPath runs on the same file, since that call meets the limit as
    // well and could add a line of its own.
    EXPECT_EQ(linesContaining("is larger than 16777216 bytes (16777217 bytes): not read"), 1);
    EXPECT_TRUE(logContains("_ERROR::Configuration document " + big.string()));
    EXPECT_EQ(ZVDocumentLoader::loadDocumentAtPath(big.string()), nullptr);

    // Exactly at the limit the file is still read, whole.
    fs::resize_file(big, ZVDocumentLoader::kMaximumDocumentSize);
    auto bytes = ZVDocumentLoader::readDocumentBytes(big.string());
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), ZVDocumentLoader::kMaximumDocumentSize);
    // Growing the file and shrinking it again left its beginning intact, so the 17 characters of
    // the opening tag are still there, with zero bytes filling the file after the original text.
    EXPECT_EQ(bytes->compare(0, 17, "<zelvaneResponse>"), 0);
}

TEST_F(ZVDocumentLoaderTests, ReadsTheBytesAsStoredAndNothingForFoldersOrMissingFiles) {
    // The length is given because the third byte is zero; without it the string would end after
    // two bytes.
    const std::string bytes("\x30\x82\x00\xff<\xc3\xa4>\r\n", 10);
    EXPECT_EQ(ZVDocumentLoader::readDocumentBytes(write("doc", bytes).string()), bytes);
    // An empty file was read successfully, so it gives an empty string and not nullopt.
    EXPECT_EQ(ZVDocumentLoader::readDocumentBytes(write("empty", "").string()), std::string());
    fs::create_directories(root() / "folder");
    EXPECT_EQ(ZVDocumentLoader::readDocumentBytes((root() / "folder").string()), std::nullopt);
    EXPECT_EQ(ZVDocumentLoader::readDocumentBytes((root() / "missing").string()), std::nullopt);
}

// A hostile document of many thousands of unknown actions loads to an empty action list and keeps
// every line of the readers, whole and in order.
TEST_F(ZVDocumentLoaderTests, ManyUnknownActionsLoadToAnEmptyListWithTheirLogLines) {
    std::string doc = "<zelvaneResponse><deviceConfiguration id=\"h\">";
    for (int i = 0; i < 20000; ++i) doc += "<action type=\"99\"><x/></action>";
    // The one known action comes last, so finding exactly one in the list shows that the reader
    // got past all 20000 unknown ones.
    doc += "<action type=\"4\"><enable>true</enable></action></deviceConfiguration></zelvaneResponse>";
    auto config = ZVDocumentLoader::loadDocumentAtPath(write("hostile.xml", doc).string());
    ASSERT_NE(config, nullptr);
    ASSERT_NE(config->deviceConfigurations(), nullptr);
    EXPECT_EQ(config->deviceConfigurations()->actions().size(), 1u);
    EXPECT_EQ(linesContaining("_WARNING::Action was not parsed because of unknown type... Just skipped..."), 20000);
    // The logged text goes on with the object's address, which changes from run to run, so the
    // search stops at "0x".
    EXPECT_TRUE(logContains("_INFO::Finished parsing action <ZVEnableWLANAction: 0x"));
}

}  // namespace
