#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "SimMacFixture.h"
#include "Utils/ZVZipArchive.h"
#include "ZipTestArchive.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string incompressible(size_t length) {
    std::mt19937 random(7);
    std::string bytes(length, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

class ZVZipArchiveTest : public SimMacFixture {
protected:
    void SetUp() override {
        SimMacFixture::SetUp();
        fs::create_directories(destination());
    }
    fs::path archive() const { return root() / "Kit.zip"; }
    fs::path destination() const { return root() / "unpacked"; }

    ZVErrorPtr unzip(const std::vector<ZipTestEntry>& entries, const ZVZipExtractionLimits& limits = {}) {
        fs::remove(archive());
        writeZipTestArchive(archive(), entries);
        return ZVZipArchive::unzipFileAtPath(archive().string(), destination().string(), limits);
    }
};

}  // namespace

TEST_F(ZVZipArchiveTest, NamesAndLinkTargetsNoPathCanHoldAreRefusedAsUnsafe) {
    using K = ZipTestEntry::Kind;
    struct Case {
        const char* what;
        std::vector<ZipTestEntry> entries;
    };
    const std::vector<Case> cases = {
        {"a name of 4,096 bytes", {{"Agent.pkg", "ok"}, {std::string(4096, 'n'), "x"}}},
        {"a name of 60,000 bytes", {{std::string(60000, 'n'), "x"}}},
        {"a link target of 4,096 bytes", {{"Agent.pkg", "ok"}, {"link", std::string(4096, 'a'), K::symlink}}},
        // Cut at the NUL it would lead to Agent.pkg: a link other than the archive's.
        {"a link target holding a NUL byte",
         {{"Agent.pkg", "ok"}, {"link", std::string("Agent.pkg\0/../../escaped", 24), K::symlink}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZVErrorPtr error = unzip(c.entries);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain, ZVZipArchiveErrorDomain);
        EXPECT_EQ(error->code, ZVZipArchive::unsafeEntry);
        EXPECT_TRUE(fs::is_empty(destination()));
    }
}

TEST_F(ZVZipArchiveTest, ANameHoldingANulByteIsRefusedAsUnsafe) {
    const std::string written = "Agent.pkg#../../escaped";
    writeZipTestArchive(archive(), {{written, "x"}});
    std::string bytes = readFile(archive());
    std::string nul = written;
    nul[9] = '\0';
    for (size_t at = bytes.find(written); at != std::string::npos; at = bytes.find(written, at)) bytes.replace(at, nul.size(), nul);
    std::ofstream(archive(), std::ios::binary | std::ios::trunc) << bytes;

    ZVErrorPtr error = ZVZipArchive::unzipFileAtPath(archive().string(), destination().string());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, ZVZipArchive::unsafeEntry);
    EXPECT_TRUE(fs::is_empty(destination()));
}

TEST_F(ZVZipArchiveTest, FilesKeepTheirPermissionsButNeverSetIdOrStickyBits) {
    struct Case {
        unsigned stored;
        unsigned written;
    } cases[] = {
        {0755, 0755}, {0600, 0600}, {04755, 0755}, {02755, 0755}, {06711, 0711}, {01777, 0777},
    };
    std::vector<ZipTestEntry> entries;
    for (const auto& c : cases) entries.push_back({"tool-" + std::to_string(c.stored), "x", ZipTestEntry::Kind::file, c.stored});
    ASSERT_EQ(unzip(entries), nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored as 0" << std::oct << c.stored);
        EXPECT_EQ(static_cast<unsigned>(fs::status(destination() / ("tool-" + std::to_string(c.stored))).permissions()),
                  c.written);
    }
}

TEST_F(ZVZipArchiveTest, LargeEntriesAreWrittenWholeInPieces) {
    const std::string payload = incompressible(3 * 1024 * 1024 + 17);
    ASSERT_EQ(unzip({{"Kit/Agent.pkg", payload}, {"Kit/zeros", std::string(1024 * 1024, '\0')}}), nullptr);
    EXPECT_EQ(readFile(destination() / "Kit/Agent.pkg"), payload);
    EXPECT_EQ(fs::file_size(destination() / "Kit/zeros"), 1024u * 1024u);
}

TEST_F(ZVZipArchiveTest, AnArchiveThatUnpacksPastTheLimitsLeavesNothing) {
    struct Case {
        const char* what;
        std::vector<ZipTestEntry> entries;
        ZVZipExtractionLimits limits;
    };
    const std::vector<Case> cases = {
        // 2 MiB of zeros deflate to about 2 KiB: a ratio no installer has.
        {"an entry compressed a thousand times", {{"Agent.pkg", "ok"}, {"bomb", std::string(2 * 1024 * 1024, '\0')}}, {}},
        {"the total past the limit",
         {{"Agent.pkg", incompressible(600)}, {"Second.pkg", incompressible(600)}},
         {.maxTotalBytes = 1000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZVErrorPtr error = unzip(c.entries, c.limits);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain, ZVZipArchiveErrorDomain);
        EXPECT_EQ(error->code, ZVZipArchive::cannotExtract);
        EXPECT_TRUE(fs::is_empty(destination()));
    }
    EXPECT_EQ(unzip(cases[1].entries, {.maxTotalBytes = 1200}), nullptr);
}
