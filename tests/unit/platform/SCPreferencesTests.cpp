/*
 * Drives SCPreferences sessions on the simulated Mac and compares what they report with the
 * property list on disk. A test edits values a session returned, hands them back with setValue and
 * commits, then reads the file again under the fixture's root. Reading needs no authorization,
 * while commit, lock and apply need either an authorization reference or a privileged process.
 * Sessions share one file and one lock, so the tests with two sessions check staleness and
 * exclusion. A failing call returns false and leaves its reason in SCError, which has to be read
 * before the next call.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "Machine.h"
#include "PropertyList.h"
#include "SimMacFixture.h"
#include "SystemPreferencesFile.h"
#include "platform/Authorization.h"
#include "platform/SystemConfiguration.h"

using namespace platform::SystemConfiguration;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// These must match the identifiers of the services the fixture's machine starts with. Indexing a
// mutable JSON object with an unknown key inserts a null instead of failing, so a mismatch would
// show only as a puzzling comparison.
constexpr const char* kWiFi = "8A6E1F3C-2B4D-4C5E-9F70-1A2B3C4D5E6F";
constexpr const char* kEthernet = "2F4E6A8C-1B3D-4E5F-8A9B-0C1D2E3F4A5B";
constexpr const char* kBluetooth = "7C9E1A3B-5D7F-4A2C-8E4B-6D8F0A2C4E6B";

class SCPreferencesTest : public SimMacFixture {
protected:
    // The prompt is answered in advance because obtainRight returns its result in the same call. A
    // function that returns a value cannot use ASSERT, so after a failure the test goes on with
    // whatever ref holds.
    std::shared_ptr<const platform::Authorization::Ref> administrator() {
        answerAdminPrompt(kAdminPassword);
        std::shared_ptr<const platform::Authorization::Ref> ref;
        EXPECT_EQ(platform::Authorization::obtainRight("system.privilege.admin", 19, &ref), 0);
        return ref;
    }
    fs::path prefsFile() const { return root() / "Library/Preferences/SystemConfiguration/preferences.plist"; }
    // When no property list can be read this gives a JSON null, so a comparison fails instead of
    // the test ending in an exception.
    ordered_json onDisk() const { return simmac::readPropertyListFile(prefsFile()).value_or(ordered_json()); }
    // Raw bytes also reveal a rewrite that keeps the values but changes their form. A file that
    // cannot be opened gives an empty string.
    std::string bytesOnDisk() const {
        std::ifstream in(prefsFile(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

TEST_F(SCPreferencesTest, ANewMachineGetsItsPreferencesFromItsNetworkServicesWhenFirstNeeded) {
    EXPECT_FALSE(fs::exists(prefsFile()));
    // The services are added before systemPreferencesFile is first called, because the file is
    // derived from the machine at that moment.
    editMachine([](nlohmann::json& m) {
        m["network"]["services"].push_back({{"id", "0A1B2C3D-0000-4000-8000-000000000001"},
                                            {"userDefinedName", "Wi-Fi 2"},
                                            {"type", "Ethernet"},
                                            {"hardware", "AirPort"},
                                            {"device", "en2"}});
        m["network"]["services"].push_back(
            {{"id", "0A1B2C3D-0000-4000-8000-000000000002"}, {"userDefinedName", "VPN"}, {"hasInterface", false}});
    });
    EXPECT_EQ(simmac::systemPreferencesFile(), prefsFile());
    ordered_json prefs = onDisk();

    ASSERT_TRUE(prefs["NetworkServices"].is_object());
    // Three services from the fixture plus the two added above.
    EXPECT_EQ(prefs["NetworkServices"].size(), 5u);
    // ordered_json compares keys in order too, so this literal lists them as the file does.
    EXPECT_EQ(prefs["NetworkServices"][kWiFi]["Interface"],
              (ordered_json{{"DeviceName", "en0"}, {"Hardware", "AirPort"}, {"Type", "Ethernet"}, {"UserDefinedName", "Wi-Fi"}}));
    EXPECT_EQ(prefs["NetworkServices"][kWiFi]["UserDefinedName"], "Wi-Fi");
    EXPECT_FALSE(prefs["NetworkServices"]["0A1B2C3D-0000-4000-8000-000000000002"].contains("Interface"));

    std::string currentSet = prefs["CurrentSet"].get<std::string>();
    // "/Sets/" has six characters, so substr(6) leaves the key of the set. It would throw on a
    // shorter string, hence the ASSERT.
    ASSERT_EQ(currentSet.rfind("/Sets/", 0), 0u);
    const ordered_json& set = prefs["Sets"][currentSet.substr(6)];
    EXPECT_EQ(set["Network"]["Global"]["IPv4"]["ServiceOrder"],
              (ordered_json{kWiFi, kEthernet, kBluetooth, "0A1B2C3D-0000-4000-8000-000000000001",
                            "0A1B2C3D-0000-4000-8000-000000000002"}));
    EXPECT_EQ(set["Network"]["Service"][kEthernet]["__LINK__"], std::string("/NetworkServices/") + kEthernet);
    // AirPort settings are kept per device, so both AirPort services appear, under en0 and en2.
    EXPECT_TRUE(set["Network"]["Interface"]["en0"].contains("AirPort"));
    EXPECT_TRUE(set["Network"]["Interface"]["en2"].contains("AirPort"));
    EXPECT_FALSE(set["Network"]["Interface"].contains("en1"));

    // Once made, the file is the system's: a later machine change does not remake it.
    std::string before = bytesOnDisk();
    // With no services left, a remade file would differ plainly from the old one, so equal bytes
    // prove it was kept.
    editMachine([](nlohmann::json& m) { m["network"]["services"] = nlohmann::json::array(); });
    simmac::systemPreferencesFile();
    EXPECT_EQ(bytesOnDisk(), before);
}

TEST_F(SCPreferencesTest, WithoutAnAuthorizationReadsWorkButCommitAndApplyAreRefused) {
    auto prefs = SCPreferences::createWithAuthorization("Tornvale Helper", nullptr);
    auto services = prefs->getValue(kSCPrefNetworkServices);
    ASSERT_TRUE(services);
    // Taken after the first read, so that making the file on first need cannot pass for a change.
    std::string before = bytesOnDisk();

    (*services)[kWiFi][kSCEntNetProxies][kSCPropNetProxiesHTTPEnable] = 1;
    // setValue changes only the session's own copy, so it succeeds here and the refusal comes at
    // the commit.
    EXPECT_TRUE(prefs->setValue(kSCPrefNetworkServices, *services));
    EXPECT_FALSE(prefs->commitChanges());
    EXPECT_EQ(SCError(), kSCStatusAccessError);
    EXPECT_EQ(SCErrorString(SCError()), "Permission denied");
    EXPECT_FALSE(prefs->lock(true));
    EXPECT_FALSE(prefs->applyChanges());
    EXPECT_EQ(SCError(), kSCStatusAccessError);

    EXPECT_EQ(bytesOnDisk(), before);
    EXPECT_EQ(simmac::systemPreferencesApplyCount(), 0);
    EXPECT_FALSE(prefs->getValue("NoSuchKey"));
    EXPECT_EQ(SCError(), kSCStatusNoKey);
}

TEST_F(SCPreferencesTest, AnAuthorizedCommitWritesOnlyTheChangeAndApplyIsCounted) {
    // Entries the session does not touch, a data value among them, survive the write unchanged.
    ordered_json seeded = simmac::initialSystemPreferences();
    seeded["System"] = {{"Network", {{"HostNames", {{"LocalHostName", "alex-mac"}}}}},
                        {"Blob", {{"$data", "AAECAwQ="}}}};
    ASSERT_TRUE(simmac::writePropertyListFile(prefsFile(), seeded));
    // Proves that the $data entry was written as a property list data value. Otherwise the
    // comparison at the end would not cover data at all.
    ASSERT_NE(bytesOnDisk().find("<data>"), std::string::npos);

    auto prefs = SCPreferences::createWithAuthorization("Tornvale Helper", administrator());
    auto services = *prefs->getValue(kSCPrefNetworkServices);
    services[kWiFi][kSCEntNetProxies][kSCPropNetProxiesHTTPProxy] = "proxy.example.org";
    ASSERT_TRUE(prefs->setValue(kSCPrefNetworkServices, services));
    ASSERT_TRUE(prefs->commitChanges());
    prefs->synchronize();
    ASSERT_TRUE(prefs->applyChanges());

    ordered_json expected = seeded;
    // The keys are spelled out instead of using the constants, so a wrong constant would be
    // noticed.
    expected["NetworkServices"][kWiFi]["Proxies"]["HTTPProxy"] = "proxy.example.org";
    EXPECT_EQ(onDisk(), expected);
    EXPECT_EQ(simmac::systemPreferencesApplyCount(), 1);
    EXPECT_EQ(simmac::machine()["systemConfiguration"]["lastAppliedBy"], "Tornvale Helper");
}

TEST_F(SCPreferencesTest, ACommitOverAnotherSessionsChangeIsStaleUntilSynchronized) {
    auto auth = administrator();
    auto first = SCPreferences::createWithAuthorization("first", auth);
    auto second = SCPreferences::createWithAuthorization("second", auth);
    // The first session has to read before the second commits, so that its copy is older than the
    // file.
    auto firstServices = *first->getValue(kSCPrefNetworkServices);

    auto secondServices = *second->getValue(kSCPrefNetworkServices);
    secondServices[kEthernet]["UserDefinedName"] = "Office LAN";
    ASSERT_TRUE(second->setValue(kSCPrefNetworkServices, secondServices));
    ASSERT_TRUE(second->commitChanges());

    firstServices[kWiFi]["UserDefinedName"] = "Airport";
    ASSERT_TRUE(first->setValue(kSCPrefNetworkServices, firstServices));
    // The edits touch different services, yet writing firstServices would put the old Ethernet
    // name back.
    EXPECT_FALSE(first->commitChanges());
    EXPECT_EQ(SCError(), kSCStatusStale);
    EXPECT_EQ(onDisk()["NetworkServices"][kEthernet]["UserDefinedName"], "Office LAN");

    first->synchronize();
    // Any further edit has to start from this fresh value, since firstServices still holds the old
    // name.
    EXPECT_EQ((*first->getValue(kSCPrefNetworkServices))[kEthernet]["UserDefinedName"], "Office LAN");
}

TEST_F(SCPreferencesTest, TheLockIsExclusiveBetweenSessions) {
    auto auth = administrator();
    auto first = SCPreferences::createWithAuthorization("first", auth);
    auto second = SCPreferences::createWithAuthorization("second", auth);
    EXPECT_FALSE(first->unlock());
    EXPECT_EQ(SCError(), kSCStatusNeedLock);
    ASSERT_TRUE(first->lock(true));
    // Locking twice from one session fails at once, even when asked to wait, instead of waiting
    // for itself.
    EXPECT_FALSE(first->lock(true));
    EXPECT_EQ(SCError(), kSCStatusLocked);
    // Passing false means not to wait. The first session unlocks later on this same thread, so a
    // waiting call could hang the test.
    EXPECT_FALSE(second->lock(false));
    EXPECT_EQ(SCError(), kSCStatusPrefsBusy);
    ASSERT_TRUE(first->unlock());
    EXPECT_TRUE(second->lock(false));
}

TEST_F(SCPreferencesTest, APrivilegedProcessCommitsWithoutAnAuthorizationOfItsOwn) {
    ::setenv("SIMMAC_PRIVILEGED", "1", 1);
    auto prefs = SCPreferences::createWithAuthorization("networksetup", nullptr);
    // The outcome is kept in a variable so that the environment is restored before anything is
    // checked. If setValue fails, the commit is skipped.
    bool committed = prefs->setValue("Marker", "root") && prefs->commitChanges();
    ::unsetenv("SIMMAC_PRIVILEGED");
    EXPECT_TRUE(committed);
    EXPECT_EQ(onDisk()["Marker"], "root");
}

}  // namespace
