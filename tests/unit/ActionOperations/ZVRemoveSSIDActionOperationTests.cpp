/*
 * Checks that removing a Wi-Fi network edits four property lists: the system preferences, the EAP
 * bindings, the EAP profiles and the AirPort preferences. SetUp writes all four with matching
 * entries, and run starts the operation directly on an action that holds the SSID and waits for
 * its end. The tests then read the files back and compare what must stay as well as what must go.
 * The last test asks the factory instead, to see which class serves which system version.
 */
#include <gtest/gtest.h>

#include "ActionOperations/ZVOperationFactory.h"
#include "ActionOperations/ZVRemoveSSIDActionOperation.h"
#include "Model/Actions/ZVRemoveSSIDAction.h"
#include "OperationRunSupport.h"
#include "SystemPreferenceFilesFixture.h"

namespace {

// Lets the expected files be written as nested literals. Values are set one by one in the order
// given.
ZVPropertyList dict(const std::vector<std::pair<std::string, ZVPropertyList>>& entries) {
    ZVPropertyList d = ZVPropertyList::dictionary();
    for (const auto& [key, value] : entries) d.setValue(key, value);
    return d;
}
ZVPropertyList str(const std::string& text) { return ZVPropertyList::string(text); }
ZVPropertyList network(const std::string& key, const std::string& ssid) { return dict({{key, str(ssid)}}); }

}  // namespace

// Before 10.7: the four preference files of an administrator's Mac that knows "Corp", "corp" and
// "Guest".
class ZVRemoveSSIDActionOperationTests : public SystemPreferenceFilesFixture {
protected:
    void SetUp() override {
        SystemPreferenceFilesFixture::SetUp();
        ZVPropertyList preferences = seededPreferences();
        // The preferred networks lie several dictionaries deep, so each level is fetched into a
        // variable of its own before the innermost one is changed.
        ZVPropertyList sets = preferences.valueForKey("Sets");
        ZVPropertyList set = sets.valueForKey(kSetId);
        ZVPropertyList net = set.valueForKey("Network");
        ZVPropertyList interfaces = net.valueForKey("Interface");
        ZVPropertyList en0 = interfaces.valueForKey("en0");
        ZVPropertyList airport = en0.valueForKey("AirPort");
        // "Corp" and "corp" differ only in case, which shows whether the comparison for this list
        // is exact.
        airport.setValue("PreferredNetworks", ZVPropertyList::array({network("SSID_STR", "Corp"),
                                                                     network("SSID_STR", "corp"),
                                                                     network("SSID_STR", "Guest")}));
        // Put back from the innermost level outwards, so each dictionary is complete before its
        // parent takes it. In another order a parent could be stored with the old list.
        en0.setValue("AirPort", airport);
        interfaces.setValue("en0", en0);
        net.setValue("Interface", interfaces);
        set.setValue("Network", net);
        sets.setValue(kSetId, set);
        preferences.setValue("Sets", sets);
        writePlist(preferencesFile(), preferences, true);

        // The bindings tie a network name to a profile identifier: "Corp" to ID-1 and "Guest" to
        // ID-2.
        writePlist(eapBindingsFile(),
                   dict({{kMacUpper, ZVPropertyList::array({dict({{"Wireless Network", str("Corp")},
                                                                  {"UniqueIdentifier", str("ID-1")}}),
                                                            dict({{"Wireless Network", str("Guest")},
                                                                  {"UniqueIdentifier", str("ID-2")}})})}}),
                   false);
        // Profiles carry no network name. The one for "Corp" can only be found through ID-1 in the
        // bindings, so the two files have to agree.
        writePlist(eapProfilesFile(),
                   dict({{"Profiles", ZVPropertyList::array({dict({{"UniqueIdentifier", str("ID-1")}}),
                                                             dict({{"UniqueIdentifier", str("ID-2")}})})}}),
                   false);
        // Covers the shapes the removal meets: known networks by key, a recent list inside an
        // interface dictionary, and "k3", a plain string where a network dictionary would be
        // expected. The version and power entries are there to be kept.
        writePlist(airportFile(),
                   dict({{"KnownNetworks", dict({{"k1", network("SSID_STR", "Corp")},
                                                 {"k2", network("SSID_STR", "Guest")},
                                                 {"k3", str("not a network")}})},
                         {"en0", dict({{"RecentNetworks", ZVPropertyList::array({network("SSID_STR", "Guest"),
                                                                                  network("SSID_STR", "Corp")})},
                                       {"PowerEnabled", ZVPropertyList::boolean(true)}})},
                         {"Version", ZVPropertyList::integer(14)}}),
                   false);
    }

    // Shared by run, which sets the action on an operation directly, and by the factory test,
    // which passes it to ZVOperationFactory.
    static std::shared_ptr<ZVRemoveSSIDAction> action(std::optional<std::string> ssid) {
        auto a = std::make_shared<ZVRemoveSSIDAction>();
        a->setType(16);
        a->setSsidName(std::move(ssid));
        return a;
    }
    // Creates the operation itself instead of asking the factory, so the class under test does not
    // depend on the simulated system version. Returns nullptr on success.
    ZVErrorPtr run(std::optional<std::string> ssid) {
        auto op = std::make_shared<ZVRemoveSSIDActionOperation>();
        op->setAction(action(std::move(ssid)));
        EXPECT_TRUE(runOperationToEnd(op));
        return op->error();
    }
};

TEST_F(ZVRemoveSSIDActionOperationTests, RemovesTheNetworkExactlyFromEveryFileAndKeepsTheRest) {
    ASSERT_EQ(run(std::string("Corp")), nullptr);
    // One authorization covers the edits to all four files.
    EXPECT_EQ(adminPromptCount(), 1);

    // Bindings and profiles: the EAP removal ignores case, the rest of the binding list stays.
    EXPECT_EQ(readPlist(eapBindingsFile()),
              dict({{kMacUpper, ZVPropertyList::array({dict({{"Wireless Network", str("Guest")},
                                                             {"UniqueIdentifier", str("ID-2")}})})}}));
    // ID-1 is gone although its entry never named "Corp", so the identifier was taken from the
    // binding.
    EXPECT_EQ(readPlist(eapProfilesFile()).valueForKey("Profiles"),
              ZVPropertyList::array({dict({{"UniqueIdentifier", str("ID-2")}})}));

    // Preferred networks: exact comparison, so "corp" stays; the levels above keep their entries.
    ZVPropertyList preferences = readPlist(preferencesFile());
    EXPECT_EQ(preferredNetworks(preferences),
              ZVPropertyList::array({network("SSID_STR", "corp"), network("SSID_STR", "Guest")}));
    ZVPropertyList airportLevel =
        preferences.valueForKey("Sets").valueForKey(kSetId).valueForKey("Network").valueForKey("Interface")
            .valueForKey("en0").valueForKey("AirPort");
    // SetUp does not write this value or the two below. They come from seededPreferences and show
    // that rewriting the nested list loses nothing on the levels around it.
    EXPECT_EQ(airportLevel.valueForKey("PowerEnabled"), ZVPropertyList::boolean(true));
    EXPECT_EQ(preferences.valueForKey("Sets").valueForKey(kSetId).stringForKey("UserDefinedName"), "Automatic");
    EXPECT_EQ(preferences.stringForKey("Model"), "MacBookPro5,5");

    // AirPort preferences: known and recent networks lose "Corp"; the interface keeps its other entries.
    EXPECT_EQ(readPlist(airportFile()),
              dict({{"KnownNetworks", dict({{"k2", network("SSID_STR", "Guest")}, {"k3", str("not a network")}})},
                    {"en0", dict({{"RecentNetworks", ZVPropertyList::array({network("SSID_STR", "Guest")})},
                                  {"PowerEnabled", ZVPropertyList::boolean(true)}})},
                    {"Version", ZVPropertyList::integer(14)}}));
}

TEST_F(ZVRemoveSSIDActionOperationTests, ARecentListStoredDirectlyUnderTheInterfaceIsEditedInPlace) {
    // Here "en0" is the list itself, not a dictionary with a RecentNetworks entry.
    writePlist(airportFile(),
               dict({{"KnownNetworks", dict({{"k1", network("SSID_STR", "Corp")}})},
                     {"en0", ZVPropertyList::array({network("SSID_STR", "Corp"), network("SSID_STR", "Guest")})}}),
               false);
    ASSERT_EQ(run(std::string("Corp")), nullptr);
    // The list keeps its place and shape. KnownNetworks loses its last entry but stays in the file
    // as an empty dictionary.
    EXPECT_EQ(readPlist(airportFile()),
              dict({{"KnownNetworks", ZVPropertyList::dictionary()},
                    {"en0", ZVPropertyList::array({network("SSID_STR", "Guest")})}}));
}

TEST_F(ZVRemoveSSIDActionOperationTests, WithoutKnownNetworksTheRecentListStays) {
    // The recent list does hold "Corp", but there is no KnownNetworks key.
    const ZVPropertyList airport =
        dict({{"en0", dict({{"RecentNetworks", ZVPropertyList::array({network("SSID_STR", "Corp")})}})}});
    writePlist(airportFile(), airport, false);
    ASSERT_EQ(run(std::string("Corp")), nullptr);
    // With KnownNetworks missing the recent list is not edited, unlike in the tests above where
    // both are present. The operation still reports success.
    EXPECT_EQ(readPlist(airportFile()), airport);
}

TEST_F(ZVRemoveSSIDActionOperationTests, AUserWhoIsNoAdministratorChangesNothing) {
    // Leaving the first user with only the group "staff" takes the administrator rights away.
    editMachine([](nlohmann::json& m) { m["users"][0]["groups"] = nlohmann::json::array({"staff"}); });
    // Raw bytes are compared, so even a rewrite with equal content but another encoding would be
    // noticed.
    const std::string before = readBytes(airportFile());
    const std::string bindingsBefore = readBytes(eapBindingsFile());
    // Lacking the rights is not an error here: the operation ends with nullptr and never prompts.
    ASSERT_EQ(run(std::string("Corp")), nullptr);
    EXPECT_EQ(adminPromptCount(), 0);
    EXPECT_EQ(readBytes(airportFile()), before);
    EXPECT_EQ(readBytes(eapBindingsFile()), bindingsBefore);
}

TEST_F(ZVRemoveSSIDActionOperationTests, ARefusedAuthorizationIsTheError) {
    // nullopt stands for a refused prompt. The user is still an administrator, so the operation
    // does ask, and the refusal comes back as its error.
    answerAdminPrompt(std::nullopt);
    const std::string before = readBytes(airportFile());
    ZVErrorPtr error = run(std::string("Corp"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain, "ZVAuthorizationDomain");
    EXPECT_EQ(readBytes(airportFile()), before);
}

TEST_F(ZVRemoveSSIDActionOperationTests, HostileNamesAreDataAndRunNoCommand) {
    // Each name holds text that a shell would run if the name were pasted into a command line.
    for (const std::string name : {"Corp'; touch /tmp/pwned-rm; '", "$(touch pwned)", "a\"b`id`"}) {
        writePlist(airportFile(), dict({{"KnownNetworks", dict({{"k", network("SSID_STR", name)},
                                                                {"g", network("SSID_STR", "Guest")}})}}),
                   false);
        ASSERT_EQ(run(name), nullptr) << name;
        // The same name is stored in the file and asked for, so only "g" being left shows that it
        // was compared unchanged.
        EXPECT_EQ(readPlist(airportFile()).valueForKey("KnownNetworks").keys(), std::vector<std::string>{"g"}) << name;
    }
    EXPECT_FALSE(std::filesystem::exists("/tmp/pwned-rm"));
    EXPECT_FALSE(std::filesystem::exists(root() / "pwned"));
    // The call log is checked as well, since a command could have run without leaving one of the
    // two files above.
    for (const auto& tool : toolNames(toolCalls())) EXPECT_NE(tool, "touch");
}

TEST_F(ZVRemoveSSIDActionOperationTests, TheFactoryPicksEachOperationByVersion) {
    // The change of class lies between 10.6 and 10.7, so both sides of it are tried, with 10.14 as
    // a later version.
    for (auto [minor, isLion] : {std::pair{6, false}, std::pair{7, true}, std::pair{14, true}}) {
        // Needed in each round, before the version is set, so that state from the previous version
        // does not affect the choice.
        ZVOperationFactory::resetForTesting();
        setOSVersion(10, minor, 0);
        auto op = ZVOperationFactory::operationWithAction(action(std::string("Corp")), nullptr);
        ASSERT_NE(op, nullptr) << minor;
        EXPECT_EQ(op->className(), isLion ? "ZVRemoveSSIDLionActionOperation" : "ZVRemoveSSIDActionOperation");
    }
    // Keeps factory state from the last round, 10.14, out of tests that run later in the same
    // process.
    ZVOperationFactory::resetForTesting();
}
