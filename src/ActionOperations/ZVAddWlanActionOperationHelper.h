#pragma once
#include <optional>
#include <string>

#include "Utils/ZVError.h"
#include "Utils/ZVPropertyList.h"

// Before 10.7 the system keeps its Wi-Fi and 802.1X settings in four property-list files that this
// client edits directly: the user's EAP profiles and EAP bindings, the SystemConfiguration
// preferences and the AirPort preferences. A helper loads the four once, when it is made; callers
// edit the lists in memory; applyChangesError writes all four back once the run's administrator
// authorization is had: the user's two files by scripts run as the user, the two system files by
// scripts run as root. The four change together or not at all.
//
// An object serves one edit on one thread. Paths are macOS paths (the user's files lie under the
// home folder); they are mapped onto this machine where files are read or written.
class ZVAddWlanActionOperationHelper {
public:
    // Names of the temporary copies in the run's temporary folder.
    static constexpr const char* kTempEapProfilesName = "tmpEapProfiles";
    static constexpr const char* kTempEapBindingsName = "tmpEapBindings";
    static constexpr const char* kTempPreferencesName = "tmpPrefs";
    static constexpr const char* kTempAirportPreferencesName = "tmpAirportPrefs";

    // Sets the four paths and loads the four lists.
    ZVAddWlanActionOperationHelper();
    virtual ~ZVAddWlanActionOperationHelper() = default;
    ZVAddWlanActionOperationHelper(const ZVAddWlanActionOperationHelper&) = delete;
    ZVAddWlanActionOperationHelper& operator=(const ZVAddWlanActionOperationHelper&) = delete;

    // The file's property list when it is a dictionary; an empty dictionary when nothing is at the
    // path; nil when the file exists but holds no readable dictionary (that file is then never
    // written back).
    static ZVPropertyList dictionaryWithPath(const std::string& path);

    // Writes the four lists back: each is written beside its place first (taking the mode and
    // owner of the file it replaces), and only when all are written are they renamed into place;
    // a rename that fails puts back those renamed before it, and nothing is left beside the files.
    // False, with the reason in *error (when given), when no file was changed: no administrator
    // authorization, a temporary copy that does not read back as the list it should hold, or a
    // write-back script that did not complete.
    bool applyChangesError(ZVErrorPtr* error);

    // A backup of the system file's current content in the temporary folder, under the file's own
    // name (an empty dictionary when the file is missing). Returns the backup's path.
    std::string createTemporaryFile(const std::string& path);
    // Writes the dictionary as an XML property list into the temporary folder under the name,
    // replacing an earlier file of that name. Returns the path; nil when it could not be written.
    virtual std::optional<std::string> createTemporaryFileWithContent(const ZVPropertyList& dictionary,
                                                                      const std::string& name);
    // The script lines that put a new file, written beside the system file, in its place: the
    // replaced file keeps a second name beside it (until every file of the write-back is in place,
    // so that a later failure can put it back), a hard link or, where the file system refuses one,
    // a copy keeping its mode and owner; then the new one is renamed over it, so that a link
    // planted at the path is replaced, never written through. The lines run inside a shell
    // function: they `return 1` when a step fails or a folder stands at the path.
    static std::string scriptToReplaceFile(const std::string& systemPath, const std::string& writtenPath);

    // Test seams: a command run in place of `mv -f` in the rename step, or of `ln` where the
    // replaced file keeps its second name, with the same two arguments. Empty: the real one.
    static void setRenameCommandForTesting(std::string command);
    static void setLinkCommandForTesting(std::string command);

    // Removes the EAP bindings filed under the MAC address text whose network is the SSID (any
    // case), and the EAP profiles they bind or that name the SSID.
    void removeProfilesWithSSID(const std::string& ssid, const std::string& macAddress);
    // The same under the Wi-Fi MAC address in upper and in lower case; nothing from 10.7 on.
    void removeProfilesWithSSID(const std::string& ssid);

    const std::string& eapProfilesPath() const { return eapProfilesPath_; }
    const std::string& eapBindingsPath() const { return eapBindingsPath_; }
    const std::string& preferencesPath() const { return preferencesPath_; }
    const std::string& airportPreferenecesPath() const { return airportPreferenecesPath_; }
    const std::optional<std::string>& tempEapProfilesPath() const { return tempEapProfilesPath_; }
    const std::optional<std::string>& tempEapBindingsPath() const { return tempEapBindingsPath_; }
    const std::optional<std::string>& tempPreferencesPath() const { return tempPreferencesPath_; }
    const std::optional<std::string>& tempAirportPreferenecesPath() const { return tempAirportPreferenecesPath_; }

    // The loaded lists; nil for a file that could not be read.
    ZVPropertyList& eapProfiles() { return eapProfiles_; }
    ZVPropertyList& eapBindings() { return eapBindings_; }
    ZVPropertyList& preferences() { return preferences_; }
    ZVPropertyList& airportPreferences() { return airportPreferences_; }

private:
    std::string eapProfilesPath_;
    std::string eapBindingsPath_;
    std::string preferencesPath_;
    std::string airportPreferenecesPath_;
    std::optional<std::string> tempEapProfilesPath_;
    std::optional<std::string> tempEapBindingsPath_;
    std::optional<std::string> tempPreferencesPath_;
    std::optional<std::string> tempAirportPreferenecesPath_;
    ZVPropertyList eapProfiles_;
    ZVPropertyList eapBindings_;
    ZVPropertyList preferences_;
    ZVPropertyList airportPreferences_;
};
