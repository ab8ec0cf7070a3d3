/*
 * Checks the status text, progress and prompt flag of the base connect operation against a small
 * strings file written into the test's own root.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "ActionOperations/BaseOperations/ZVBaseConnectOperation.h"
#include "Model/Localization/ZVBundleStrings.h"
#include "SimMacFixture.h"

class ZVBaseConnectOperationTests : public SimMacFixture {
protected:
    void TearDown() override {
        // The override is static and points into this test's root, so it is cleared before the
        // base class tears down.
        ZVBundleStrings::setResourcesDirectoryOverride(std::nullopt);
        SimMacFixture::TearDown();
    }
};

TEST_F(ZVBaseConnectOperationTests, ShowsTheAssociatingTextAtTheAuthenticatingStep) {
    std::filesystem::path resources = root() / "Resources";
    std::filesystem::create_directories(resources / "en.lproj");
    // Offers the format text too, which shows that the plain message is the one chosen.
    std::ofstream(resources / "en.lproj" / "Localizable.strings")
        << "\"AuthenticatingMessage\" = \"Joining the network\";\n\"AuthenticatingMessageFormat\" = \"Joining %@\";\n";
    ZVBundleStrings::setResourcesDirectoryOverride(resources);

    auto operation = std::make_shared<ZVBaseConnectOperation>();
    EXPECT_EQ(operation->statusString(), "Joining the network");
    EXPECT_EQ(operation->progress(), 2.0);
    EXPECT_FALSE(operation->requiresPrompt());
}
