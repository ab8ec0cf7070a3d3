/*
 * Checks how a numeric action type becomes an operation class name, and how that name becomes a
 * new operation carrying its action and document. The names depend on the OS version and are
 * chosen once per process, so the fixture resets the factory before and after each test; otherwise
 * the first version looked up would decide the later tests. A parameterised test sweeps the type
 * table for several versions, and plain tests cover the one-time choice, creation and the cases
 * that give no operation.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "ActionOperations/BaseOperations/ZVEmptyOperation.h"
#include "ActionOperations/ZVOperationFactory.h"
#include "Model/Actions/ZVAction.h"
#include "Model/ZVCloudConfig.h"
#include "SimMacFixture.h"

class ZVOperationFactoryTests : public SimMacFixture {
protected:
    void SetUp() override {
        SimMacFixture::SetUp();
        ZVOperationFactory::resetForTesting();
    }
    void TearDown() override {
        ZVOperationFactory::resetForTesting();
        SimMacFixture::TearDown();
    }
    static std::shared_ptr<ZVAction> actionOfType(int type) {
        auto action = std::make_shared<ZVAction>();
        action->setType(type);
        return action;
    }
};

namespace {
// Types whose class name is the same on each tested version. Types 5, 12 and 16 vary, so
// VersionCase supplies them.
const std::map<long, std::string> kSame = {
    {1, "ZVReportActionOperation"},           {4, "ZVEnableWlanActionOperation"},
    {8, "ZVAddCertificateActionOperation"},   {11, "ZVInstallSoftwareActionOperation"},
    {13, "ZVProxyConfigurationActionOperation"}, {21, "ZVSysCheckActionOperation"},
    {23, "ZVCredentialsOperation"},           {25, "ZVAddLanActionOperation"},
    {27, "ZVTimeCheckActionOperation"},       {28, "ZVAddCertificateFirefoxActionOperation"},
};
}  // namespace

// The minor number of a 10.x system, with the names expected there for types 5, 12 and 16.
struct VersionCase {
    int minor;
    const char* wlan;
    const char* connect;
    const char* removeSSID;
};

class ZVOperationFactoryVersionTests : public ZVOperationFactoryTests, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(ZVOperationFactoryVersionTests, TypeTableFollowsTheOSVersion) {
    const VersionCase& c = GetParam();
    setOSVersion(10, c.minor, 0);
    std::map<long, std::string> expected = kSame;
    expected[5] = c.wlan;
    expected[12] = c.connect;
    expected[16] = c.removeSSID;
    // The sweep checks the gaps too: 0 or 99 must give nullopt, so an extra entry in the factory
    // fails just as a missing one does.
    for (long type = -1; type <= 100; ++type) {
        auto it = expected.find(type);
        EXPECT_EQ(ZVOperationFactory::operationClassNameForType(type),
                  it == expected.end() ? std::nullopt : std::optional<std::string>(it->second))
            << "type " << type;
    }
}

// Minor versions 6 and 7 sit on either side of the switch to the Lion names; 5 and 14 check a
// point further out on each side.
INSTANTIATE_TEST_SUITE_P(
    Releases, ZVOperationFactoryVersionTests,
    ::testing::Values(
        VersionCase{5, "ZVAddWlanActionOperation", "ZVConnectActionOperation", "ZVRemoveSSIDActionOperation"},
        VersionCase{6, "ZVAddWlanActionOperation", "ZVConnectActionOperation", "ZVRemoveSSIDActionOperation"},
        VersionCase{7, "ZVAddWlanActionOperationLion", "ZVConnectActionOperationLion", "ZVRemoveSSIDLionActionOperation"},
        VersionCase{14, "ZVAddWlanActionOperationLion", "ZVConnectActionOperationLion",
                    "ZVRemoveSSIDLionActionOperation"}));

TEST_F(ZVOperationFactoryTests, ChoiceIsMadeOnceForTheProcess) {
    setOSVersion(10, 6, 8);
    EXPECT_EQ(ZVOperationFactory::operationClassNameForType(5), "ZVAddWlanActionOperation");
    setOSVersion(10, 14, 6);
    // A fresh choice on 10.14 would give the Lion name, so the old one shows that the first lookup
    // settled the table.
    EXPECT_EQ(ZVOperationFactory::operationClassNameForType(5), "ZVAddWlanActionOperation");
}

TEST_F(ZVOperationFactoryTests, MakesTheNamedClassWithActionAndDocumentSet) {
    // Type 4 maps to this name, so the maker registered here is the one the factory must call.
    ZVOperationFactory::registerOperationClass("ZVEnableWlanActionOperation",
                                               [] { return std::make_shared<ZVEmptyOperation>(); });
    auto document = std::make_shared<ZVCloudConfig>();
    auto action = actionOfType(4);
    auto operation = ZVOperationFactory::operationWithAction(action, document);
    ASSERT_NE(operation, nullptr);
    EXPECT_EQ(operation->action(), action);
    EXPECT_EQ(operation->cloudConfig(), document);
    EXPECT_EQ(operation->state(), ZVActionOperationStateReady);
    // A new operation every time: an operation object runs once.
    EXPECT_NE(ZVOperationFactory::operationWithAction(action, document), operation);
}

TEST_F(ZVOperationFactoryTests, NoOperationForUnknownTypesClasslessNamesOrNoAction) {
    auto document = std::make_shared<ZVCloudConfig>();
    ZVOperationFactory::registerOperationClass("ZVEnableWlanActionOperation",
                                               [] { return std::make_shared<ZVEmptyOperation>(); });
    // These types have no table entry, so they give null although a maker is registered for type
    // 4.
    for (int type : {0, 2, 99}) EXPECT_EQ(ZVOperationFactory::operationWithAction(actionOfType(type), document), nullptr);
    // ZVEmptyOperation is in no entry, whatever is registered under its name.
    ZVOperationFactory::registerOperationClass("ZVEmptyOperation", [] { return std::make_shared<ZVEmptyOperation>(); });
    EXPECT_EQ(ZVOperationFactory::operationWithAction(actionOfType(3), document), nullptr);
    EXPECT_EQ(ZVOperationFactory::operationWithAction(nullptr, document), nullptr);
}
