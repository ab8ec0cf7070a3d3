// Peak heap while documents load: a small multiple of the document's size for hostile ones,
// because the bytes are never copied on their way to the readers, and no more than the loading
// benchmark's floor (verification plus one bare expat pass) for a signed one. Counted exactly, allocation by allocation
// (MemoryCounter replaces the allocation functions of this test program), so the bound does not
// depend on timing or on the machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "BenchDocument.h"
#include "LoadFloor.h"
#include "MemoryCounter.h"
#include "Model/Localization/ZVLanguageResourceManager.h"
#include "Model/Parser/ZVDocumentLoader.h"
#include "Model/ZVCloudConfig.h"
#include "Model/ZVConfiguration.h"
#include "PkiTestAuthority.h"
#include "SimMacFixture.h"
#include "Utils/ZVCrypto.h"
#include "platform/Log.h"

namespace fs = std::filesystem;

namespace {

class DocumentMemoryTests : public SimMacFixture {
protected:
    void SetUp() override {
        SimMacFixture::SetUp();
        // Hundreds of thousands of reader lines: counted, not kept, so only the loading is measured.
        platform::Log::setSink([this](const std::string&) { ++lines_; });
    }

    fs::path write(const std::string& name, const std::string& bytes) {
        fs::path path = root() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Peak heap bytes above what was live before, while the file loads.
    long long peakWhileLoading(const fs::path& path, std::shared_ptr<ZVCloudConfig>* config) {
        long long base = MemoryCounter::liveBytes();
        MemoryCounter::resetPeak();
        *config = ZVDocumentLoader::loadDocumentAtPath(path.string());
        return MemoryCounter::peakBytes() - base;
    }

    // Signs `xml` as an organization ships it, under a new anchor the loader then trusts; the
    // signed file's path.
    fs::path signDocument(const std::string& xml) {
        pki::TestAuthority ca = pki::TestAuthority::make("Memory Test Anchor", 0);
        auto [key, signer] = ca.issueSigner("Memory Test Signer");
        fs::path dir = root();
        write("in.xml", xml);
        pki::writeFile(dir / "signer.pem", signer.pem());
        pki::writeFile(dir / "signer.key", key.pem());
        pki::writeFile(dir / "anchor.pem", ca.certificate.pem());
        EXPECT_TRUE(pki::runOpenSSL({"cms", "-sign", "-nodetach", "-binary", "-outform", "DER", "-in",
                                     (dir / "in.xml").string(), "-signer", (dir / "signer.pem").string(), "-inkey",
                                     (dir / "signer.key").string(), "-out", (dir / "signed.cloudconfig").string()}));
        ZVCrypto::setTrustAnchorPathOverride((dir / "anchor.pem").string());
        return dir / "signed.cloudconfig";
    }

    // The least any load of the signed file needs: its bytes read, CMS_verify against the anchor,
    // one bare expat pass over the content (the loading benchmark's floor). Peak heap bytes.
    long long floorPeak(const fs::path& signedPath) {
        const std::string anchorPem = ZVCrypto::trustAnchorCertificate();
        long long base = MemoryCounter::liveBytes();
        MemoryCounter::resetPeak();
        {
            std::string bytes(static_cast<size_t>(fs::file_size(signedPath)), '\0');
            std::ifstream(signedPath, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            EXPECT_TRUE(LoadFloor::verifyAndParse(bytes, anchorPem));
        }
        return MemoryCounter::peakBytes() - base;
    }

    static std::string unknownActions(int count) {
        std::string doc = "<zelvaneResponse><deviceConfiguration id=\"h\">";
        doc.reserve(static_cast<size_t>(count) * 20 + 100);
        for (int i = 0; i < count; ++i) doc += "<action type=\"99\"/>";
        return doc + "</deviceConfiguration></zelvaneResponse>";
    }

    long lines_ = 0;
};

TEST_F(DocumentMemoryTests, ThreeHundredThousandUnknownActionsStayWithinThreeTimesTheDocument) {
    const std::string doc = unknownActions(300000);
    fs::path path = write("actions.xml", doc);
    std::shared_ptr<ZVCloudConfig> config;
    long long peak = peakWhileLoading(path, &config);
    ASSERT_NE(config, nullptr);
    EXPECT_TRUE(config->deviceConfigurations()->actions().empty());
    EXPECT_GE(lines_, 600000);
    EXPECT_LT(peak, 3 * static_cast<long long>(doc.size())) << "peak " << peak << " for " << doc.size();
}

TEST_F(DocumentMemoryTests, AFifteenMebibyteTextStaysWithinFiveTimesTheDocument) {
    std::string doc = "<zelvaneResponse><organization><name>";
    doc.append(15 * 1024 * 1024, 'x');
    doc += "</name></organization></zelvaneResponse>";
    fs::path path = write("text.xml", doc);
    std::shared_ptr<ZVCloudConfig> config;
    long long peak = peakWhileLoading(path, &config);
    ASSERT_NE(config, nullptr);
    EXPECT_LT(peak, 5 * static_cast<long long>(doc.size())) << "peak " << peak << " for " << doc.size();
}

TEST_F(DocumentMemoryTests, ASignedDocumentStaysWithinFourTimesItsSize) {
    fs::path signedPath = signDocument(unknownActions(200000));
    ASSERT_FALSE(HasFailure());

    std::shared_ptr<ZVCloudConfig> config;
    long long peak = peakWhileLoading(signedPath, &config);
    ASSERT_NE(config, nullptr);  // verified and unwrapped: the signed bytes themselves would not parse
    const auto size = static_cast<long long>(fs::file_size(signedPath));
    EXPECT_LT(peak, 4 * size) << "peak " << peak << " for " << size;
}

// The whole load as the main window runs it (read, verify and unwrap, parse, the texts made
// available) peaks no higher than the floor: expat's own copy of the text is the only one kept
// while the readers build the model, where the floor keeps the signed bytes and the content too.
TEST_F(DocumentMemoryTests, ASignedDocumentPeaksNoHigherThanVerifyingItAndOneBareExpatPass) {
    for (int groups : {100, 400, 1600}) {
        fs::path signedPath = signDocument(BenchDocument::xml(groups));
        const long long floor = floorPeak(signedPath);

        long long base = MemoryCounter::liveBytes();
        MemoryCounter::resetPeak();
        std::shared_ptr<ZVCloudConfig> config = ZVDocumentLoader::loadDocumentAtPath(signedPath.string());
        ZVLanguageResourceManager::sharedManager().loadResourcesFromCloudConfig(config);
        long long peak = MemoryCounter::peakBytes() - base;

        ASSERT_NE(config, nullptr) << groups;
        ASSERT_NE(config->deviceConfigurations(), nullptr) << groups;
        EXPECT_EQ(config->deviceConfigurations()->actions().size(), static_cast<size_t>(groups) * 9) << groups;
        EXPECT_LE(peak, floor) << groups << " groups: peak " << peak << ", floor " << floor;
        ZVLanguageResourceManager::sharedManager().loadResourcesFromCloudConfig(nullptr);
    }
}

}  // namespace
