#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ActionOperations/ZVAddWlanActionOperationHelper.h"
#include "SystemPreferenceFilesFixture.h"
#include "Utils/CommandLine/ZVAuthorizationManager.h"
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
    // No file written beside one of the four is left behind.
    void expectNoHalfWrittenFiles() const {
        for (const fs::path& file : {eapProfilesFile(), eapBindingsFile(), preferencesFile(), airportFile()}) {
            std::error_code ec;
            for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
                std::string name = it->path().filename().string();
                EXPECT_NE(name.rfind(file.filename().string() + ".", 0), 0u) << name << " left beside " << file;
            }
        }
    }
    static std::string octal(fs::perms mode) {
        std::ostringstream text;
        text << std::oct << static_cast<unsigned>(mode & fs::perms::mask);
        return text.str();
    }
    // A file standing for another program's data, to show a write-back never reaches it.
    fs::path victimFile() const { return root() / "victim.plist"; }
    // An executable shell script in the machine folder, for a test command of the write-back.
    fs::path shellScript(const std::string& name, const std::string& body) const {
        fs::path path = root() / name;
        std::ofstream(path) << "#!/bin/sh\n" << body;
        fs::permissions(path, fs::perms(0755));
        return path;
    }
    // A link command that is always refused, as a file server refusing hard links answers.
    std::string refusedLink() const { return shellScript("refuse-link", "exit 1\n").string(); }
    // Changes every one of the four lists, so that a file put in place (or left there) shows.
    static void markEveryList(ZVAddWlanActionOperationHelper& helper) {
        for (ZVPropertyList* list : {&helper.eapProfiles(), &helper.eapBindings(), &helper.preferences(),
                                     &helper.airportPreferences()})
            list->setValue("Marker", ZVPropertyList::string("changed"));
    }
    // Loads the four files, changes every list and writes them back under umask 022, where a copy
    // that does not keep a file's mode turns 0664 into 0644.
    static bool applyEveryListChanged(ZVErrorPtr* error) {
        const mode_t savedMask = ::umask(022);
        ZVAddWlanActionOperationHelper helper;
        markEveryList(helper);
        bool applied = helper.applyChangesError(error);
        ::umask(savedMask);
        return applied;
    }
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

TEST_F(ZVAddWlanActionOperationHelperTests, WritesTheFourListsBackWhole) {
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
    // The user's files are written by the user: nothing has to be handed back.
    EXPECT_EQ(toolCalls().size(), 0u);
    expectNoHalfWrittenFiles();

    // The backups hold what the files held before.
    ASSERT_TRUE(helper.tempPreferencesPath());
    EXPECT_EQ(readPlist(*helper.tempPreferencesPath()), seededPreferences());
    EXPECT_EQ(readPlist(*helper.tempEapProfilesPath()), ZVPropertyList::dictionary());
    EXPECT_TRUE(logContains("Helper: Applying changes"));

    ZVAddWlanActionOperationHelper again;
    ASSERT_TRUE(again.applyChangesError(nullptr));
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

// Limits the size of every file written from the moment the last temporary copy is made, so that
// the write-back scripts' writes are cut short as a full disk would cut them.
class ShortWriteHelper : public ZVAddWlanActionOperationHelper {
public:
    static constexpr rlim_t kLimit = 16 * 1024;
    ~ShortWriteHelper() override { lift(); }
    std::optional<std::string> createTemporaryFileWithContent(const ZVPropertyList& dictionary,
                                                              const std::string& name) override {
        std::optional<std::string> path = ZVAddWlanActionOperationHelper::createTemporaryFileWithContent(dictionary, name);
        if (name == kTempAirportPreferencesName) impose();
        return path;
    }
    void lift() {
        if (!imposed_) return;
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
        imposed_ = false;
    }

private:
    void impose() {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // Ignored, so that a write past the limit fails instead of ending the writer.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = kLimit;
        ::setrlimit(RLIMIT_FSIZE, &limited);
        imposed_ = true;
    }
    rlimit saved_{};
    void (*previousHandler_)(int) = SIG_DFL;
    bool imposed_ = false;
};

TEST_F(ZVAddWlanActionOperationHelperTests, AWriteCutShortOnAnyOfTheFourChangesNoneAndIsReported) {
    // Every list is changed, so that a file put in place before the cut would show; the one whose
    // write is cut grows past the limit. The files are kept in the form the write-back writes.
    struct Case {
        const char* cut;
        int index;
    };
    const Case cases[] = {{"EAP profiles", 0}, {"EAP bindings", 1}, {"preferences", 2}, {"AirPort preferences", 3}};
    const std::string padding(4 * ShortWriteHelper::kLimit, 'x');
    ASSERT_NE(ZVAuthorizationManager::authorization(), nullptr);  // asked before any limit
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cut);
        const fs::path files[] = {eapProfilesFile(), eapBindingsFile(), preferencesFile(), airportFile()};
        ZVPropertyList seeded[] = {ZVPropertyList::dictionary(), ZVPropertyList::dictionary(), seededPreferences(),
                                   ZVPropertyList::dictionary()};
        seeded[0].setValue("Profiles", ZVPropertyList::array({profile("ID-1", "WPA: Corp")}));
        seeded[1].setValue(kMacLower, ZVPropertyList::array({binding("Corp", "ID-1")}));
        seeded[3].setValue("KnownNetworks", ZVPropertyList::dictionary());
        std::string before[4];
        for (int i = 0; i < 4; ++i) {
            writePlist(files[i], seeded[i], false);
            before[i] = readBytes(files[i]);
        }

        ShortWriteHelper helper;
        markEveryList(helper);
        ZVPropertyList* lists[] = {&helper.eapProfiles(), &helper.eapBindings(), &helper.preferences(),
                                   &helper.airportPreferences()};
        lists[c.index]->setValue("Padding", ZVPropertyList::string(padding));
        ZVErrorPtr error;
        bool applied = helper.applyChangesError(&error);
        helper.lift();

        EXPECT_FALSE(applied);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain, "ScriptExecutionDomain");
        for (int i = 0; i < 4; ++i) EXPECT_EQ(readBytes(files[i]), before[i]) << files[i];
        expectNoHalfWrittenFiles();
    }
}

TEST_F(ZVAddWlanActionOperationHelperTests, AReplacedFileKeepsTheModeOfTheFileItReplaces) {
    const fs::path files[] = {eapProfilesFile(), eapBindingsFile(), preferencesFile(), airportFile()};
    // Under umask 022 a copy that does not keep the mode turns 0664 into 0644.
    const fs::perms modes[] = {fs::perms(0664), fs::perms(0640), fs::perms(0664), fs::perms(0604)};
    // Where hard links are refused, the replaced files are kept by copies while the new ones go in.
    for (bool linkRefused : {false, true}) {
        SCOPED_TRACE(linkRefused ? "links refused" : "links made");
        ZVAddWlanActionOperationHelper::setLinkCommandForTesting(linkRefused ? refusedLink() : std::string());
        for (int i = 0; i < 4; ++i) {
            writePlist(files[i], i == 2 ? seededPreferences() : ZVPropertyList::dictionary(), i == 2);
            fs::permissions(files[i], modes[i]);
        }

        ASSERT_TRUE(applyEveryListChanged(nullptr));
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(readPlist(files[i]).stringForKey("Marker"), "changed") << files[i];
            EXPECT_EQ(octal(fs::status(files[i]).permissions()), octal(modes[i])) << files[i];
        }
        expectNoHalfWrittenFiles();
    }
}

TEST_F(ZVAddWlanActionOperationHelperTests, ARefusedRenameOfAnyOfTheFourPutsEveryFileBack) {
    // The files are renamed into place in the order of the table: a refused rename finds those
    // before it renamed (the user's two by the user's script, preferences by root's) and must put
    // each back, also from the copy kept where hard links are refused. Every list is changed, so
    // that a file left in place would show; 0664 shows a put-back copy that lost its mode.
    struct Case {
        int refused;
        bool linkRefused;
    };
    const Case cases[] = {{0, false}, {1, false}, {2, false}, {3, false}, {3, true}};
    const fs::path files[] = {eapProfilesFile(), eapBindingsFile(), preferencesFile(), airportFile()};
    const fs::perms modes[] = {fs::perms(0664), fs::perms(0600), fs::perms(0664), fs::perms(0640)};
    for (const Case& c : cases) {
        const std::string name = files[c.refused].filename().string();
        SCOPED_TRACE(name + (c.linkRefused ? ", links refused" : ""));
        std::string before[4];
        for (int i = 0; i < 4; ++i) {
            if (i != 2) writePlist(files[i], ZVPropertyList::dictionary(), false);
            fs::permissions(files[i], modes[i]);
            before[i] = readBytes(files[i]);
        }
        // Refuses the one file's rename (its place is the second argument); renames the others.
        ZVAddWlanActionOperationHelper::setRenameCommandForTesting(
            shellScript("refuse-rename", "case \"$2\" in\n*/" + name + ") exit 1 ;;\nesac\nexec mv -f \"$@\"\n")
                .string());
        ZVAddWlanActionOperationHelper::setLinkCommandForTesting(c.linkRefused ? refusedLink() : std::string());

        ZVErrorPtr error;
        EXPECT_FALSE(applyEveryListChanged(&error));
        EXPECT_TRUE(error && error->domain == "ScriptExecutionDomain");
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(readBytes(files[i]), before[i]) << files[i];
            EXPECT_EQ(octal(fs::status(files[i]).permissions()), octal(modes[i])) << files[i];
        }
        expectNoHalfWrittenFiles();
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

TEST_F(ZVAddWlanActionOperationHelperTests, ALinkPlantedAtATargetIsReplacedNotWrittenThrough) {
    writePlist(victimFile(), ZVPropertyList::dictionary(), false);
    std::string victimBefore = readBytes(victimFile());
    fs::create_symlink(victimFile(), eapProfilesFile());
    fs::create_symlink(victimFile(), airportFile());

    ZVAddWlanActionOperationHelper helper;
    helper.eapProfiles().setValue("Profiles", ZVPropertyList::array({profile("ID-1", "WPA: Corp")}));
    helper.airportPreferences().setValue("Marker", ZVPropertyList::string("changed"));
    ASSERT_TRUE(helper.applyChangesError(nullptr));
    EXPECT_EQ(readBytes(victimFile()), victimBefore);
    for (const fs::path& file : {eapProfilesFile(), airportFile()}) {
        EXPECT_FALSE(fs::is_symlink(file)) << file;
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
    }
    EXPECT_EQ(readPlist(eapProfilesFile()), helper.eapProfiles());
    EXPECT_EQ(readPlist(airportFile()), helper.airportPreferences());
}

TEST_F(ZVAddWlanActionOperationHelperTests, AFolderAtATargetIsNeverWrittenInto) {
    // Found when loading: no list, so the file is left out of the write-back.
    fs::create_directories(airportFile());
    {
        ZVAddWlanActionOperationHelper helper;
        EXPECT_TRUE(helper.airportPreferences().isNil());
        EXPECT_TRUE(helper.applyChangesError(nullptr));
    }
    // Put there after loading: the write-back stops at it.
    fs::remove(airportFile());
    ZVAddWlanActionOperationHelper helper;
    fs::create_directories(airportFile());
    ZVErrorPtr error;
    EXPECT_FALSE(helper.applyChangesError(&error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain, "ScriptExecutionDomain");
    EXPECT_TRUE(fs::is_empty(airportFile())) << "nothing was moved into the folder";
    expectNoHalfWrittenFiles();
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

TEST_F(ZVAddWlanActionOperationHelperTests, PathsReachTheScriptsAsSingleWords) {
    // The user's name is part of the paths of the user's two files.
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
    EXPECT_EQ(toolCalls().size(), 0u) << "no injected command ran";
    expectNoHalfWrittenFiles();
}
