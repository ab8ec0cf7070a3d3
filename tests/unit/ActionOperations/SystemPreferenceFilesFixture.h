/*
 * Sets up a simulated Mac on system 10.6.8 with one seeded preferences file and gives the paths of
 * four preference files with helpers to read and write them. SetUp() lets the base fixture make
 * the machine, clears the process-wide state that operations share, and then writes the seed in
 * binary form. TearDown() clears the context and the priority map again before the base fixture
 * takes the machine down. readPlist() and preferredNetworks() serve to inspect what the files hold
 * afterwards.
 */
#pragma once
#include <plist/plist.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ActionOperations/BaseOperations/ZVAddWlanActionOperation.h"
#include "Model/ZVActionsContext.h"
#include "SimMacFixture.h"
#include "Utils/ZVPropertyList.h"

// A Mac before 10.7 with its four network preference files at their places in the machine folder:
// the SystemConfiguration preferences (binary, as the system keeps them) with a current set whose
// Wi-Fi interface en0 has an AirPort level, and no EAP or AirPort files yet. The administrator
// prompt is answered with the right password unless a test says otherwise.
class SystemPreferenceFilesFixture : public SimMacFixture {
protected:
    // Used twice in the seed, as the key under Sets and as the end of the CurrentSet path; the two
    // must agree for the current set to be found.
    static constexpr const char* kSetId = "5D1E3C7A-0B2F-4A6E-8C9D-1F3B5D7E9A2C";
    static constexpr const char* kHardwareUUID = "564D8A1C-3F2B-4E6A-9C1D-7B0E2F4A6C8D";
    // One address in two spellings, so a test can tell which letter case was written.
    static constexpr const char* kMacUpper = "A4:83:E7:1C:5B:20";
    static constexpr const char* kMacLower = "a4:83:e7:1c:5b:20";

    void SetUp() override {
        SimMacFixture::SetUp();
        setOSVersion(10, 6, 8);
        // The shared context and the priority map outlive a single test, so entries from an
        // earlier one would otherwise show up here.
        ZVActionsContext::sharedContext().resetForTesting();
        ZVAddWlanActionOperation::resetPriorityMapForTesting();
        wlanConfigFlag = 0;
        answerAdminPrompt(std::string(kAdminPassword));
        writePlist(preferencesFile(), seededPreferences(), true);
    }
    void TearDown() override {
        ZVActionsContext::sharedContext().resetForTesting();
        ZVAddWlanActionOperation::resetPriorityMapForTesting();
        SimMacFixture::TearDown();
    }

    // The two EAP files lie in the user's home folder, the two SystemConfiguration files below the
    // machine's root. The bindings file also carries the hardware UUID in its name.
    std::filesystem::path eapProfilesFile() const { return home() / "Library/Preferences/com.apple.eap.profiles.plist"; }
    std::filesystem::path eapBindingsFile() const {
        return home() / "Library/Preferences/ByHost" / (std::string("com.apple.eap.bindings.") + kHardwareUUID + ".plist");
    }
    std::filesystem::path preferencesFile() const {
        return root() / "Library/Preferences/SystemConfiguration/preferences.plist";
    }
    std::filesystem::path airportFile() const {
        return root() / "Library/Preferences/SystemConfiguration/com.apple.airport.preferences.plist";
    }

    // Built from the innermost dictionary outwards: each level is complete before it goes into its
    // parent, so nothing depends on whether setValue() copies. CurrentSet holds a path, "/Sets/"
    // followed by the set's key, not the bare key.
    static ZVPropertyList seededPreferences() {
        ZVPropertyList airport = ZVPropertyList::dictionary();
        airport.setValue("PowerEnabled", ZVPropertyList::boolean(true));
        ZVPropertyList en0 = ZVPropertyList::dictionary();
        en0.setValue("AirPort", airport);
        ZVPropertyList interface = ZVPropertyList::dictionary();
        interface.setValue("en0", en0);
        ZVPropertyList network = ZVPropertyList::dictionary();
        network.setValue("Interface", interface);
        ZVPropertyList set = ZVPropertyList::dictionary();
        set.setValue("Network", network);
        set.setValue("UserDefinedName", ZVPropertyList::string("Automatic"));
        ZVPropertyList sets = ZVPropertyList::dictionary();
        sets.setValue(kSetId, set);
        ZVPropertyList preferences = ZVPropertyList::dictionary();
        preferences.setValue("CurrentSet", ZVPropertyList::string(std::string("/Sets/") + kSetId));
        preferences.setValue("Sets", sets);
        preferences.setValue("Model", ZVPropertyList::string("MacBookPro5,5"));
        return preferences;
    }

    // The list under Sets / set / Network / Interface / en0 / AirPort / PreferredNetworks.
    static ZVPropertyList preferredNetworks(const ZVPropertyList& preferences) {
        // The seed has no PreferredNetworks key, so a list found here was added after SetUp().
        return preferences.valueForKey("Sets")
            .valueForKey(kSetId)
            .valueForKey("Network")
            .valueForKey("Interface")
            .valueForKey("en0")
            .valueForKey("AirPort")
            .valueForKey("PreferredNetworks");
    }

    static std::string readBytes(const std::filesystem::path& path) {
        // A file that is missing or cannot be opened gives an empty string, not an error, and
        // readPlist() passes that on to fromData().
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static ZVPropertyList readPlist(const std::filesystem::path& path) {
        return ZVPropertyList::fromData(readBytes(path));
    }
    static void writePlist(const std::filesystem::path& path, const ZVPropertyList& list, bool binary) {
        std::string bytes = list.xmlData();
        if (binary) {
            char* data = nullptr;
            uint32_t length = 0;
            plist_to_bin(list.node(), &data, &length);
            // Replaces the XML text. The explicit length matters because binary data contains zero
            // bytes, and the copy must be made before the buffer is freed.
            bytes.assign(data, length);
            plist_to_bin_free(data);
        }
        // An output stream does not create folders, so the parents must exist first; folders
        // already there are left alone.
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the file is complete when
        // the function returns.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
};
