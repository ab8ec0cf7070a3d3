/*
 * Reads one fixture document, payloads.xml, and checks that the payload objects end up on the
 * actions whose kind keeps them. SetUp parses the file anew before each test and stores its ten
 * actions; the tests then pick an action by its position in that list and cast it to the class
 * they expect. The positions are therefore a contract with the fixture: inserting or reordering an
 * action there shifts the indices used here.
 */
#include <gtest/gtest.h>

#include "Model/Actions/ZVAddCertificateAction.h"
#include "Model/Actions/ZVAddCertificateFirefoxAction.h"
#include "Model/Actions/ZVAddLANAction.h"
#include "Model/Actions/ZVAddWLANAction.h"
#include "Model/Actions/ZVConnectAction.h"
#include "Model/Actions/ZVCredentialsAction.h"
#include "Model/Actions/ZVInstallSoftwareAction.h"
#include "Model/Actions/ZVProxyConfigurationAction.h"
#include "Model/Actions/ZVSysCheckAction.h"
#include "Model/Connect/ZVRemediationAction.h"
#include "Model/Connect/ZVRemediationActionSSID.h"
#include "Model/Credentials/ZVCredentials.h"
#include "Model/Credentials/ZVTLSEnrollment.h"
#include "Model/LANProfile/ZVLAN.h"
#include "Model/LANProfile/ZVLANProfile.h"
#include "Model/Software/ZVInstallSotwareInfo.h"
#include "Model/WLANProfile/ZVCertificate.h"
#include "Model/WLANProfile/ZVProxyConfiguration.h"
#include "Model/WLANProfile/ZVSSID.h"
#include "Model/WLANProfile/ZVWLANProfile.h"
#include "ModelTestSupport.h"
#include "SimMacFixture.h"

// The action reader hands each payload element to its reader only in the action kinds that
// keep it; elsewhere the element is skipped with everything inside it.
class ZVActionPayloadWiringTests : public SimMacFixture {
protected:
    void SetUp() override {
        SimMacFixture::SetUp();
        auto config = parseDocument(fixtureDocument("payloads.xml"));
        ASSERT_NE(config, nullptr);
        actions = config->deviceConfigurations()->actions();
        // A fatal failure in SetUp makes gtest skip the test body, so the fixed indices 0 to 9 are
        // not used on a list of another length.
        ASSERT_EQ(actions.size(), 10u);
    }
    template <class T>
    std::shared_ptr<T> action(size_t index) {
        // The cast gives null when the action at this index is of another class, so a null check
        // on the result also tests the action's type. at() throws for an index past the end
        // instead of reading beyond the list.
        return std::dynamic_pointer_cast<T>(actions.at(index));
    }
    std::vector<std::shared_ptr<ZVAction>> actions;
};

TEST_F(ZVActionPayloadWiringTests, ProfilesGoOnlyToTheirOwnKindOfAction) {
    auto wlan = action<ZVAddWLANAction>(0);
    // The cast is tested before the payload is fetched, so an action of the wrong kind ends the
    // test here instead of calling through a null pointer.
    ASSERT_TRUE(wlan && wlan->wlanProfile());
    EXPECT_EQ(wlan->wlanProfile()->name(), "Corp WiFi");
    ASSERT_EQ(wlan->wlanProfile()->ssids().size(), 1u);
    EXPECT_EQ(wlan->wlanProfile()->ssids()[0]->name(), "Corp");

    auto lan = action<ZVAddLANAction>(1);
    ASSERT_TRUE(lan && lan->lanProfile());
    EXPECT_EQ(lan->lanProfile()->nameLAN(), "Corp LAN");
    EXPECT_EQ(lan->lanProfile()->lans().size(), 1u);
}

TEST_F(ZVActionPayloadWiringTests, CertificatesSoftwareProxyAndSystemChecks) {
    auto certificate = action<ZVAddCertificateAction>(2);
    ASSERT_TRUE(certificate && certificate->certificate());
    EXPECT_EQ(certificate->certificate()->alias(), "Root CA");
    // For this action just the class is checked: a non-null cast shows that the reader made the
    // Firefox kind and not the plain certificate kind.
    EXPECT_NE(action<ZVAddCertificateFirefoxAction>(3), nullptr);

    auto software = action<ZVInstallSoftwareAction>(4);
    ASSERT_TRUE(software && software->installationInfo());
    EXPECT_EQ(software->installationInfo()->name(), "Agent");

    auto proxy = action<ZVProxyConfigurationAction>(7);
    ASSERT_TRUE(proxy && proxy->proxyConfiguration());
    EXPECT_EQ(proxy->proxyConfiguration()->proxyServer(), "proxy.example");

    auto sysCheck = action<ZVSysCheckAction>(8);
    ASSERT_TRUE(sysCheck && sysCheck->sysChecks());
    EXPECT_EQ(sysCheck->sysChecks()->size(), 2u);
}

TEST_F(ZVActionPayloadWiringTests, FallbackNetworksAreKeptOnlyByConnectActions) {
    auto connect = action<ZVConnectAction>(5);
    ASSERT_TRUE(connect && connect->remediationActions());
    ASSERT_EQ(connect->remediationActions()->size(), 1u);
    const auto& ssids = (*connect->remediationActions())[0]->ssids();
    ASSERT_EQ(ssids.size(), 1u);
    EXPECT_EQ(ssids[0]->ssid(), "Fallback");
    EXPECT_TRUE(connect->checkForIP());
    // Compared by class name and not by a cast, so this test needs no header for that class.
    EXPECT_EQ(actions[6]->className(), "ZVEnableWLANAction");
}

TEST_F(ZVActionPayloadWiringTests, TLSEnrollmentKeepsEveryAuthorityCertificateInOrder) {
    auto credentials = action<ZVCredentialsAction>(9);
    ASSERT_TRUE(credentials && credentials->credentials());
    auto enrollment = (*credentials->credentials())[0]->tlsEnrollment();
    ASSERT_NE(enrollment, nullptr);
    // A reader that kept just the latest certificate would stop here with 1 instead of 2. The two
    // aliases below then fix the order, which a reader adding at the front would reverse.
    ASSERT_EQ(enrollment->caCertificates().size(), 2u);
    EXPECT_EQ(enrollment->caCertificates()[0]->alias(), "Issuing CA");
    EXPECT_EQ(enrollment->caCertificates()[1]->alias(), "Root CA");
    EXPECT_EQ(enrollment->url(), "https://e.example");
}
