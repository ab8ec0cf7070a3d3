#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ActionOperations/ZVAddWlanActionOperationHelper.h"
#include "SystemPreferenceFilesFixture.h"
#include "Utils/ZVExtensions.h"

namespace fs = std::filesystem;

class ZVAddWlanActionOperationHelperTests : public SystemPreferenceFilesFixture {
protected:
    static ZVPropertyList binding(const std::string& ssid, const std::string& id) {
        ZVPropertyList b = ZVPropertyList::dictionary();
        b.setValue("Wireless Network", ZVPropertyList::string(ssid));
        b.setValue("UniqueIdentifier", ZVPropertyList::string(id));
        return b;
    }
    static ZVPropertyList profile(const std::string& id, const std::string& name,
                                  const std::string& network = std::string()) {
        ZVPropertyList p = ZVPropertyList::dictionary();
        p.setValue("UniqueIdentifier", ZVPropertyList::string(id));
        p.setValue("UserDefinedName", ZVPropertyList::string(name));
        if (!network.empty()) p.setValue("Wireless Network", ZVPropertyList::string(network));
        return p;
    }
    static std::vector<std::string> identifiers(const ZVPropertyList& list) {
        std::vector<std::string> ids;
        for (const auto& item : list.items()) ids.push_back(item.stringForKey("UniqueIdentifier").value_or("?"));
        return ids;
    }
    std::vector<nlohmann::json> callsOf(const std::string& tool) const {
        std::vector<nlohmann::json> calls;
        for (const auto& call : toolCalls())
            if (call["tool"] == tool) calls.push_back(call);
        return calls;
    }
    // A file standing for another program's data, to show a write-back never reaches it.
    fs::path victimFile() const { return root() / "victim.plist"; }
};

TEST_F(ZVAddWlanActionOperationHelperTests, LoadsTheFourFilesFromTheirPlaces) {
    editMachine([](nlohmann::json& m) { m["hardware"]["uuid"] = "11111111-2222-3333-4444-555555555555"; });
    ZVPropertyList bindings = ZVPropertyList::dictionary();
    bindings.setValue(kMacLower, ZVPropertyList::array({binding("Corp", "ID-1")}));
    writePlist(home() / "Library/Preferences/ByHost/com.apple.eap.bindings.11111111-2222-3333-4444-555555555555.plist",
               bindings, false);
    std::ofstream(airportFile()) << "not a property list";

    ZVAddWlanActionOperationHelper helper;

    EXPECT_EQ(helper.eapProfilesPath(), (home() / "Library/Preferences/com.apple.eap.profiles.plist").string());
    EXPECT_EQ(helper.eapBindingsPath(),
              (home() / "Library/Preferences/ByHost/com.apple.eap.bindings.11111111-2222-3333-4444-555555555555.plist")
                  .string());
    EXPECT_EQ(helper.preferencesPath(), "/Library/Preferences/SystemConfiguration/preferences.plist");
    EXPECT_EQ(helper.airportPreferenecesPath(),
              "/Library/Preferences/SystemConfiguration/com.apple.airport.preferences.plist");
    // Missing: an empty dictionary; binary and XML files: their lists; unreadable: nothing.
    EXPECT_EQ(helper.eapProfiles(), ZVPropertyList::dictionary());
    EXPECT_EQ(helper.eapBindings(), bindings);
    EXPECT_EQ(helper.preferences(), seededPreferences());
    EXPECT_TRUE(helper.airportPreferences().isNil());
}

TEST_F(ZVAddWlanActionOperationHelperTests, RemovesAnSSIDsBindingsUnderBothMacFormsAndTheProfilesTheyName) {
    ZVPropertyList bindings = ZVPropertyList::dictionary();
    bindings.setValue(kMacUpper, ZVPropertyList::array({binding("CORP", "id-upper"), binding("Other", "ID-OTHER")}));
    bindings.setValue(kMacLower, ZVPropertyList::array({binding("corp", "ID-LOWER")}));
    ZVPropertyList profiles = ZVPropertyList::dictionary();
    profiles.setValue("Profiles", ZVPropertyList::array({
                                      profile("ID-UPPER", "Made by hand"),        // bound, identifier in other case
                                      profile("ID-LOWER", "WPA: Something"),      // bound under the lower-case MAC
                                      profile("ID-NET", "System", "Corp"),        // names the network itself
                                      profile("ID-GUEST", "WPA: corp-guest"),     // the name holds the SSID
                                      profile("ID-OTHER", "WPA: Other"),          // another network's
                                      profile("ID-WPA", "WPA: Home"),             // "WPA: " is no part of the SSID
                                  }));
    writePlist(eapBindingsFile(), bindings, false);
    writePlist(eapProfilesFile(), profiles, true);

    ZVAddWlanActionOperationHelper helper;
    helper.removeProfilesWithSSID("Corp");

    EXPECT_EQ(identifiers(helper.eapProfiles().valueForKey("Profiles")),
              (std::vector<std::string>{"ID-OTHER", "ID-WPA"}));
    EXPECT_EQ(identifiers(helper.eapBindings().valueForKey(kMacUpper)), (std::vector<std::string>{"ID-OTHER"}));
    EXPECT_EQ(helper.eapBindings().valueForKey(kMacLower), ZVPropertyList::array());
    EXPECT_TRUE(logContains("Performing Remove profile on 10.6 for SSID Corp"));
}

TEST_F(ZVAddWlanActionOperationHelperTests, ShortSSIDsDoNotMatchTheNamePrefixOfEveryProfile) {
    for (const char* ssid : {"WPA", "A", "P", "WPA: ", ""}) {
        ZVPropertyList bindings = ZVPropertyList::dictionary();
        bindings.setValue(kMacLower, ZVPropertyList::array({binding(ssid, "ID-SELF")}));
        ZVPropertyList profiles = ZVPropertyList::dictionary();
        profiles.setValue("Profiles", ZVPropertyList::array({profile("ID-SELF", "own"), profile("ID-1", "WPA: Home"),
                                                             profile("ID-2", "WPA: Guest")}));
        writePlist(eapBindingsFile(), bindings, false);
        writePlist(eapProfilesFile(), profiles, false);

        ZVAddWlanActionOperationHelper helper;
        helper.removeProfilesWithSSID(ssid);
        EXPECT_EQ(identifiers(helper.eapProfiles().valueForKey("Profiles")), (std::vector<std::string>{"ID-1", "ID-2"}))
            << "SSID '" << ssid << "'";
    }
}

TEST_F(ZVAddWlanActionOperationHelperTests, RemovingFromLionOnChangesNothing) {
    setOSVersion(10, 7, 5);
    ZVPropertyList bindings = ZVPropertyList::dictionary();
    bindings.setValue(kMacLower, ZVPropertyList::array({binding("Corp", "ID-1")}));
    ZVPropertyList profiles = ZVPropertyList::dictionary();
    profiles.setValue("Profiles", ZVPropertyList::array({profile("ID-1", "WPA: Corp")}));
    writePlist(eapBindingsFile(), bindings, false);
    writePlist(eapProfilesFile(), profiles, false);

    ZVAddWlanActionOperationHelper helper;
    helper.removeProfilesWithSSID("Corp");
    EXPECT_EQ(helper.eapBindings(), bindings);
    EXPECT_EQ(helper.eapProfiles(), profiles);
}

TEST_F(ZVAddWlanActionOperationHelperTests, WritesTheFourListsBackAsRootAndGivesNewUserFilesToTheUser) {
    ZVAddWlanActionOperationHelper helper;
    helper.eapProfiles().setValue("Profiles", ZVPropertyList::array({profile("ID-1", "WPA: Corp")}));
    helper.eapBindings().setValue(kMacLower, ZVPropertyList::array({binding("Corp", "ID-1")}));
    helper.preferences().setValue("Marker", ZVPropertyList::string("changed"));
    helper.airportPreferences().setValue("KnownNetworks", ZVPropertyList::dictionary());

    ZVErrorPtr error;
    ASSERT_TRUE(helper.applyChangesError(&error));
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(readPlist(eapProfilesFile()), helper.eapProfiles());
    EXPECT_EQ(readPlist(eapBindingsFile()), helper.eapBindings());
    EXPECT_EQ(readPlist(preferencesFile()), helper.preferences());
    EXPECT_EQ(readPlist(airportFile()), helper.airportPreferences());
    EXPECT_EQ(readPlist(preferencesFile()).stringForKey("Model"), "MacBookPro5,5");

    // The two user files were created by root and handed back; the system files were not.
    std::vector<nlohmann::json> chowns = callsOf("chown");
    ASSERT_EQ(chowns.size(), 2u);
    EXPECT_EQ(chowns[0]["argv"], nlohmann::json::array({"chown", "alex", eapProfilesFile().string()}));
    EXPECT_EQ(chowns[1]["argv"], nlohmann::json::array({"chown", "alex", eapBindingsFile().string()}));
    EXPECT_TRUE(chowns[0]["privileged"].get<bool>());

    // The backups hold what the files held before.
    ASSERT_TRUE(helper.tempPreferencesPath());
    EXPECT_EQ(readPlist(*helper.tempPreferencesPath()), seededPreferences());
    EXPECT_EQ(readPlist(*helper.tempEapProfilesPath()), ZVPropertyList::dictionary());
    EXPECT_TRUE(logContains("Helper: Applying changes"));

    // Written again: the files exist now and stay the user's without another hand-over.
    ZVAddWlanActionOperationHelper again;
    ASSERT_TRUE(again.applyChangesError(nullptr));
    EXPECT_EQ(callsOf("chown").size(), 2u);
    EXPECT_EQ(adminPromptCount(), 1);
}

TEST_F(ZVAddWlanActionOperationHelperTests, WithoutAuthorizationNoSystemFileChanges) {
    answerAdminPrompt(std::nullopt);
    ZVAddWlanActionOperationHelper helper;
    helper.preferences().setValue("Marker", ZVPropertyList::string("changed"));
    std::string before = readBytes(preferencesFile());

    ZVErrorPtr error;
    EXPECT_FALSE(helper.applyChangesError(&error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain, "ZVAuthorizationDomain");
    EXPECT_EQ(error->code, 2306);
    EXPECT_EQ(readBytes(preferencesFile()), before);
    EXPECT_FALSE(fs::exists(eapProfilesFile()));
    // The copies and backups were made before asking.
    fs::path temp = ZVExtensions::tempDirectoryPath();
    for (const char* name : {"tmpEapProfiles", "tmpEapBindings", "tmpPrefs", "tmpAirportPrefs", "preferences.plist"})
        EXPECT_TRUE(fs::exists(temp / name)) << name;
    EXPECT_EQ(readPlist(temp / "tmpPrefs"), helper.preferences());
}

// Writes one temporary copy broken, as a full disk or a failing write would leave it.
class BrokenCopyHelper : public ZVAddWlanActionOperationHelper {
public:
    explicit BrokenCopyHelper(std::string broken) : broken_(std::move(broken)) {}
    std::optional<std::string> createTemporaryFileWithContent(const ZVPropertyList& dictionary,
                                                              const std::string& name) override {
        std::optional<std::string> path = ZVAddWlanActionOperationHelper::createTemporaryFileWithContent(dictionary, name);
        if (path && name == broken_) fs::resize_file(*path, fs::file_size(*path) / 2);
        return path;
    }

private:
    std::string broken_;
};

TEST_F(ZVAddWlanActionOperationHelperTests, ABrokenTemporaryCopyLeavesEverySystemFileUntouched) {
    ZVPropertyList profiles = ZVPropertyList::dictionary();
    profiles.setValue("Profiles", ZVPropertyList::array({profile("ID-1", "WPA: Corp")}));
    writePlist(eapProfilesFile(), profiles, false);
    for (const char* broken : {"tmpEapProfiles", "tmpAirportPrefs"}) {
        std::string profilesBefore = readBytes(eapProfilesFile());
        std::string preferencesBefore = readBytes(preferencesFile());
        BrokenCopyHelper helper(broken);
        helper.eapProfiles().setValue("Profiles", ZVPropertyList::array());
        helper.preferences().setValue("Marker", ZVPropertyList::string("changed"));

        ZVErrorPtr error;
        EXPECT_FALSE(helper.applyChangesError(&error)) << broken;
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain, "NSCocoaErrorDomain");
        EXPECT_EQ(readBytes(eapProfilesFile()), profilesBefore) << broken;
        EXPECT_EQ(readBytes(preferencesFile()), preferencesBefore) << broken;
        EXPECT_FALSE(fs::exists(airportFile())) << broken;
        EXPECT_EQ(adminPromptCount(), 0) << "nothing is authorized for a broken copy";
    }
}

TEST_F(ZVAddWlanActionOperationHelperTests, AnUnreadableFileIsLeftOutOfTheWriteBack) {
    std::ofstream(airportFile()) << "<plist><dict><key>cut";
    std::string before = readBytes(airportFile());
    ZVAddWlanActionOperationHelper helper;
    helper.preferences().setValue("Marker", ZVPropertyList::string("changed"));
    ASSERT_TRUE(helper.applyChangesError(nullptr));
    EXPECT_EQ(readBytes(airportFile()), before);
    EXPECT_EQ(readPlist(preferencesFile()).stringForKey("Marker"), "changed");
}

TEST_F(ZVAddWlanActionOperationHelperTests, ALinkedTargetIsRefusedAndTheFailureReported) {
    writePlist(victimFile(), ZVPropertyList::dictionary(), false);
    std::string victimBefore = readBytes(victimFile());
    fs::create_symlink(victimFile(), eapProfilesFile());

    ZVAddWlanActionOperationHelper helper;
    helper.eapProfiles().setValue("Profiles", ZVPropertyList::array({profile("ID-1", "WPA: Corp")}));
    helper.preferences().setValue("Marker", ZVPropertyList::string("changed"));
    ZVErrorPtr error;
    EXPECT_FALSE(helper.applyChangesError(&error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain, "ScriptExecutionDomain");
    EXPECT_EQ(error->code, 1);
    EXPECT_EQ(readBytes(victimFile()), victimBefore);
    EXPECT_TRUE(fs::is_symlink(eapProfilesFile()));
    // The script stops at the refused file: the later ones are not written either.
    EXPECT_EQ(readPlist(preferencesFile()), seededPreferences());
}

TEST_F(ZVAddWlanActionOperationHelperTests, AFailingCopyIsReportedAsFailure) {
    fs::remove_all(home() / "Library/Preferences/ByHost");
    ZVAddWlanActionOperationHelper helper;
    ZVErrorPtr error;
    EXPECT_FALSE(helper.applyChangesError(&error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain, "ScriptExecutionDomain");
    EXPECT_TRUE(logContains("Helper apply changes script failed with status 1"));
}

TEST_F(ZVAddWlanActionOperationHelperTests, PathsAndTheUserNameReachTheScriptAsSingleWords) {
    const std::string user = "o'neil $(id -un) `id -u` \"x\"\nz";
    editMachine([&](nlohmann::json& m) {
        m["users"].push_back({{"name", user}, {"uid", 502}, {"groups", nlohmann::json::array({"staff", "admin"})}});
        m["loggedInUser"] = user;
    });
    fs::create_directories(home() / "Library/Preferences/ByHost");
    answerAdminPrompt(std::string(kAdminPassword));

    ZVAddWlanActionOperationHelper helper;
    helper.eapProfiles().setValue("Profiles", ZVPropertyList::array({profile("ID-1", "WPA: Corp")}));
    ASSERT_TRUE(helper.applyChangesError(nullptr));
    EXPECT_EQ(readPlist(eapProfilesFile()), helper.eapProfiles());

    std::vector<nlohmann::json> calls = toolCalls();
    ASSERT_EQ(calls.size(), 2u) << "only the two hand-overs run; no injected command";
    for (const auto& call : calls) {
        EXPECT_EQ(call["tool"], "chown");
        EXPECT_EQ(call["argv"][1], user);
    }
    EXPECT_EQ(calls[0]["argv"][2], eapProfilesFile().string());
}
