#include "ActionOperations/ZVAddWlanActionOperationHelper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <vector>

#include "Utils/CommandLine/ZVAuthorizationManager.h"
#include "Utils/CommandLine/ZVCommandLineScript.h"
#include "Utils/ZVExtensions.h"
#include "Utils/ZVUtils.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kEapProfilesPathFormat = "%@/Library/Preferences/com.apple.eap.profiles.plist";
constexpr const char* kEapBindingsPathFormat = "%@/Library/Preferences/ByHost/com.apple.eap.bindings.%@.plist";
constexpr const char* kPreferencesPath = "/Library/Preferences/SystemConfiguration/preferences.plist";
constexpr const char* kAirportPreferencesPath = "/Library/Preferences/SystemConfiguration/com.apple.airport.preferences.plist";
constexpr const char* kSeparatorLine = "---------------------------------";
// What the write-back script prints last: its status, read back because a root run's exit status
// and standard error do not reach the caller.
constexpr const char* kStatusMarker = "ZV_RC=";
// The prefix of the EAP profile names this client writes ("WPA: <SSID>"); not part of the SSID.
constexpr const char* kUserDefinedNamePrefix = "WPA: ";

enum class FileState { missing, present, unreadable };

FileState readFile(const std::string& path, std::string* bytes) {
    std::error_code ec;
    if (!fs::exists(fs::path(path), ec)) return ec ? FileState::unreadable : FileState::missing;
    if (fs::is_directory(fs::path(path), ec)) return FileState::unreadable;
    std::ifstream in(path, std::ios::binary);
    if (!in) return FileState::unreadable;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.bad() ? FileState::unreadable : FileState::present;
}

// A new file only this user can read, never through a link planted at the path.
bool writeNewFile(const std::string& path, const std::string& bytes) {
    std::error_code ec;
    fs::remove(fs::path(path), ec);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            ::unlink(path.c_str());
            return false;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    return ::close(fd) == 0;
}

std::string temporaryPathFor(const std::string& name) {
    return (fs::path(ZVExtensions::tempDirectoryPath()) / name).string();
}

// The status the write-back script printed last; nil when it printed none.
std::optional<int> scriptStatus(const std::optional<std::string>& output) {
    if (!output) return std::nullopt;
    size_t at = output->rfind(kStatusMarker);
    if (at == std::string::npos) return std::nullopt;
    std::istringstream in(output->substr(at + std::strlen(kStatusMarker)));
    int status = 0;
    if (!(in >> status)) return std::nullopt;
    return status;
}

// Commands that tests run in place of the rename and the link; empty for the real ones. Read on an
// operation's thread, set from a test's.
std::mutex gTestCommandsMutex;
std::string gRenameCommand;
std::string gLinkCommand;

// The (quoted) test command when one is set, else the real command.
std::string commandOrTestCommand(const char* command, const std::string& testCommand) {
    std::lock_guard<std::mutex> guard(gTestCommandsMutex);
    return testCommand.empty() ? std::string(command) : ZVCommandLineScript::quotedArgument(testCommand);
}

std::string describeItems(const std::vector<ZVPropertyList>& items) {
    return ZVPropertyList::array(items).description();
}

// One of the four files on its way from its temporary copy to its place. The new file and the
// second name of the old one lie beside the file, in its folder, so that renames stay on one file
// system; their names carry a fresh UUID, so nothing can be planted at them beforehand.
struct Replacement {
    std::string target;   // the file's place
    std::string source;   // its temporary copy
    std::string written;  // the new file, renamed over the target once every file is written
};

// The second name the replaced file keeps until every file is in place: derived from the written
// file's name, so that the rename lines of one file need only the two paths.
std::string keptNameFor(const std::string& written) {
    return written + ".replaced";
}

Replacement replacementFor(const std::string& target, const std::string& source) {
    return {target, source, target + "." + ZVExtensions::randomUUID()};
}

// Script lines that end the step when a folder stands at the (quoted) target: mv would move the
// new file into it.
std::string noFolderAt(const std::string& target) {
    return "if [ -d " + target + " ]; then\nreturn 1\nfi\n";
}

// A test that the (quoted) target is a plain file, not a link planted at the path: only such a
// file lends its mode and owner and is kept for putting back; a link is replaced, never followed
// (and put back as no file).
std::string isPlainFileAt(const std::string& target) {
    return "[ -f " + target + " ] && [ ! -h " + target + " ]";
}

// The steps of the write-back. Each runs over one group of files in one script; a step that fails
// undoes its own part before it ends (a write removes what it wrote, a rename puts back what it
// renamed), and the caller undoes the other group's part.
enum class Step { write, rename, putBack, discard };

std::string stepLines(Step step, const Replacement& file) {
    const std::string target = ZVCommandLineScript::quotedArgument(file.target);
    const std::string source = ZVCommandLineScript::quotedArgument(file.source);
    const std::string written = ZVCommandLineScript::quotedArgument(file.written);
    const std::string kept = ZVCommandLineScript::quotedArgument(keptNameFor(file.written));
    switch (step) {
        case Step::write:
            // The copy takes the replaced file's mode and owner, which the new content written
            // into it keeps; a new file gets the usual ones.
            return noFolderAt(target) + "if " + isPlainFileAt(target) + "; then\nif ! cp -p " + target + " " + written +
                   "; then\nreturn 1\nfi\nfi\nif ! cat " + source + " > " + written + "; then\nreturn 1\nfi\n";
        case Step::rename:
            return ZVAddWlanActionOperationHelper::scriptToReplaceFile(file.target, file.written);
        case Step::putBack:
            // Every new file was written before any rename: one that is gone was renamed into place.
            return "if [ ! -f " + written + " ]; then\nif [ -f " + kept + " ]; then\nmv -f " + kept + " " + target +
                   "\nelse\nrm -f " + target + "\nfi\nfi\nrm -f " + written + " " + kept + "\n";
        case Step::discard:
            return "rm -f " + written + " " + kept + "\n";
    }
    return {};
}

// Runs one step over a group of files as root with the authorization, or as the user without
// one. False, with the reason in *error (when given), when it did not complete.
bool runStep(Step step, const std::vector<Replacement>& files, const ZVAuthorization& authorization,
             ZVErrorPtr* error) {
    if (files.empty()) return true;
    std::string body;
    for (const Replacement& file : files) body += stepLines(step, file);
    std::string undo;
    if (step == Step::write || step == Step::rename) {
        Step undoing = step == Step::write ? Step::discard : Step::putBack;
        for (const Replacement& file : files) undo += stepLines(undoing, file);
    }
    std::string script = "#!/bin/sh\nzv_replace_files() {\n" + body + "return 0\n}\nzv_replace_files\nzv_status=$?\n";
    if (!undo.empty()) script += "if [ $zv_status -ne 0 ]; then\n" + undo + "fi\n";
    script += std::string("echo \"") + kStatusMarker + "$zv_status\"\n";
    ZVCommandLineScript runner(script, authorization);
    runner.execute();
    ZVNSLog("Helper apply changes error %@", runner.error());
    // The status the script printed is the answer; a run that printed none did not complete.
    std::optional<int> status = scriptStatus(runner.output());
    if (status == 0) return true;
    if (error) {
        if (status || !runner.error())
            *error = ZVMakeError("ScriptExecutionDomain", status.value_or(-1),
                                 {{"message", "system network preferences not written"}});
        else
            *error = runner.error();
    }
    ZVNSLog("Helper apply changes script failed with status %d", status.value_or(-1));
    return false;
}

}  // namespace

ZVAddWlanActionOperationHelper::ZVAddWlanActionOperationHelper() {
    std::string home = ZVExtensions::userHomeDirectoryPath();
    eapProfilesPath_ = ZVStringWithFormat(kEapProfilesPathFormat, home);
    eapBindingsPath_ = ZVStringWithFormat(kEapBindingsPathFormat, home, ZVUtils::runningDeviceIdentifier());
    preferencesPath_ = kPreferencesPath;
    airportPreferenecesPath_ = kAirportPreferencesPath;
    eapProfiles_ = dictionaryWithPath(eapProfilesPath_);
    eapBindings_ = dictionaryWithPath(eapBindingsPath_);
    preferences_ = dictionaryWithPath(preferencesPath_);
    airportPreferences_ = dictionaryWithPath(airportPreferenecesPath_);
}

ZVPropertyList ZVAddWlanActionOperationHelper::dictionaryWithPath(const std::string& path) {
    std::string bytes;
    switch (readFile(platform::Paths::resolve(path), &bytes)) {
        case FileState::missing:
            return ZVPropertyList::dictionary();
        case FileState::unreadable:
            return {};
        case FileState::present:
            break;
    }
    ZVPropertyList list = ZVPropertyList::fromData(bytes);
    if (!list.isDictionary()) return {};
    return list;
}

std::string ZVAddWlanActionOperationHelper::createTemporaryFile(const std::string& path) {
    std::string name = fs::path(path).filename().string();
    std::string backup = temporaryPathFor(name);
    std::string bytes;
    FileState state = readFile(platform::Paths::resolve(path), &bytes);
    if (state == FileState::missing) {
        bytes = ZVPropertyList::dictionary().xmlData();
    } else if (state == FileState::present) {
        // A readable list is kept in the XML form; anything else is kept byte for byte.
        ZVPropertyList list = ZVPropertyList::fromData(bytes);
        if (!list.isNil()) bytes = list.xmlData();
    }
    if (!writeNewFile(backup, bytes)) ZVNSLog("Helper: could not write the backup %@", backup);
    return backup;
}

std::optional<std::string> ZVAddWlanActionOperationHelper::createTemporaryFileWithContent(
    const ZVPropertyList& dictionary, const std::string& name) {
    std::string path = temporaryPathFor(name);
    if (!writeNewFile(path, dictionary.xmlData())) return std::nullopt;
    return path;
}

std::string ZVAddWlanActionOperationHelper::scriptToReplaceFile(const std::string& systemPath,
                                                                const std::string& writtenPath) {
    const std::string target = ZVCommandLineScript::quotedArgument(systemPath);
    const std::string written = ZVCommandLineScript::quotedArgument(writtenPath);
    const std::string kept = ZVCommandLineScript::quotedArgument(keptNameFor(writtenPath));
    const std::string link = commandOrTestCommand("ln", gLinkCommand);
    const std::string rename = commandOrTestCommand("mv -f", gRenameCommand);
    // The replaced file first gets a second name, so that putting it back is a rename too. Where
    // hard links are refused (a home folder on a file server may refuse them) a copy that keeps
    // the file's mode and owner serves the put-back as well.
    return noFolderAt(target) + "if " + isPlainFileAt(target) + "; then\nif ! " + link + " " + target + " " + kept +
           "; then\nif ! cp -p " + target + " " + kept + "; then\nreturn 1\nfi\nfi\nfi\nif ! " + rename + " " +
           written + " " + target + "; then\nreturn 1\nfi\n";
}

void ZVAddWlanActionOperationHelper::setRenameCommandForTesting(std::string command) {
    std::lock_guard<std::mutex> guard(gTestCommandsMutex);
    gRenameCommand = std::move(command);
}

void ZVAddWlanActionOperationHelper::setLinkCommandForTesting(std::string command) {
    std::lock_guard<std::mutex> guard(gTestCommandsMutex);
    gLinkCommand = std::move(command);
}

bool ZVAddWlanActionOperationHelper::applyChangesError(ZVErrorPtr* error) {
    ZVNSLog("Helper: Applying changes");
    tempEapProfilesPath_ = createTemporaryFile(eapProfilesPath_);
    tempEapBindingsPath_ = createTemporaryFile(eapBindingsPath_);
    tempPreferencesPath_ = createTemporaryFile(preferencesPath_);
    tempAirportPreferenecesPath_ = createTemporaryFile(airportPreferenecesPath_);

    struct Copy {
        const ZVPropertyList& list;
        const std::string& systemPath;
        const char* name;
        // The user's own files are written by the user: root writing into a folder the user
        // controls could be sent elsewhere between a check and the write.
        bool usersOwn;
    };
    const Copy copies[] = {{eapProfiles_, eapProfilesPath_, kTempEapProfilesName, true},
                           {eapBindings_, eapBindingsPath_, kTempEapBindingsName, true},
                           {preferences_, preferencesPath_, kTempPreferencesName, false},
                           {airportPreferences_, airportPreferenecesPath_, kTempAirportPreferencesName, false}};

    // Every copy is read back before anything is authorized: the scripts replace the system files
    // whole, so a copy that is not the list it should hold must never reach them.
    std::vector<Replacement> userFiles;
    std::vector<Replacement> systemFiles;
    for (const Copy& copy : copies) {
        if (copy.list.isNil()) continue;  // unreadable file: left untouched
        std::optional<std::string> path = createTemporaryFileWithContent(copy.list, copy.name);
        std::string bytes;
        bool intact = path && readFile(*path, &bytes) == FileState::present &&
                      ZVPropertyList::fromData(bytes) == copy.list;
        if (!intact) {
            ZVNSLog("Helper: the temporary copy %@ does not read back; no file is changed", copy.name);
            if (error)
                *error = ZVMakeError("NSCocoaErrorDomain", 512,
                                     {{"message", "could not write the temporary copy"}, {"path", copy.name}});
            return false;
        }
        (copy.usersOwn ? userFiles : systemFiles)
            .push_back(replacementFor(platform::Paths::resolve(copy.systemPath), *path));
    }

    ZVAuthorization authorization = ZVAuthorizationManager::authorization();
    if (!authorization) {
        if (error) *error = ZVAuthorizationManager::sharedManager()->currentAuthorizationError();
        return false;
    }
    // The four change together or not at all: every file is written beside its place first, and
    // only when every write has succeeded are they renamed into place, in the order of the files.
    // A step that fails undid its own group's part; the other group's is undone here.
    const ZVAuthorization asUser;
    if (!runStep(Step::write, userFiles, asUser, error)) return false;
    if (!runStep(Step::write, systemFiles, authorization, error)) {
        runStep(Step::discard, userFiles, asUser, nullptr);
        return false;
    }
    if (!runStep(Step::rename, userFiles, asUser, error)) {
        runStep(Step::discard, systemFiles, authorization, nullptr);
        return false;
    }
    if (!runStep(Step::rename, systemFiles, authorization, error)) {
        runStep(Step::putBack, userFiles, asUser, nullptr);
        return false;
    }
    // In place: the replaced files' second names go.
    runStep(Step::discard, userFiles, asUser, nullptr);
    runStep(Step::discard, systemFiles, authorization, nullptr);
    return true;
}

void ZVAddWlanActionOperationHelper::removeProfilesWithSSID(const std::string& ssid, const std::string& macAddress) {
    ZVNSLog("Wireless MAC address %@", macAddress);
    std::string lowerSSID = ZVExtensions::lowercaseString(ssid);
    std::vector<ZVPropertyList> bindings = eapBindings_.valueForKey(macAddress).items();
    if (bindings.empty()) return;

    ZVNSLog("SSID is %@", lowerSSID);
    ZVNSLog("Bindings %@", describeItems(bindings));
    std::vector<ZVPropertyList> keptBindings;
    std::vector<std::string> identifiers;
    for (auto& binding : bindings) {
        std::optional<std::string> network = binding.stringForKey("Wireless Network");
        if (network && ZVExtensions::lowercaseString(*network) == lowerSSID) {
            if (auto identifier = binding.stringForKey("UniqueIdentifier")) identifiers.push_back(*identifier);
            continue;
        }
        keptBindings.push_back(std::move(binding));
    }

    std::vector<ZVPropertyList> profiles = eapProfiles_.valueForKey("Profiles").uniqueItems();
    std::vector<ZVPropertyList> keptProfiles;
    std::vector<ZVPropertyList> removedProfiles;
    std::vector<ZVPropertyList> identifierItems;
    for (const auto& identifier : identifiers) identifierItems.push_back(ZVPropertyList::string(identifier));
    for (auto& profile : profiles) {
        bool remove = false;
        if (auto identifier = profile.stringForKey("UniqueIdentifier")) {
            std::string lowered = ZVExtensions::lowercaseString(*identifier);
            for (const auto& wanted : identifiers)
                if (ZVExtensions::lowercaseString(wanted) == lowered) remove = true;
        }
        std::optional<std::string> network = profile.stringForKey("Wireless Network");
        if (network && !network->empty() && ZVExtensions::lowercaseString(*network) == lowerSSID) remove = true;
        // The names this client gives read "WPA: <SSID>": only the SSID part is compared, or an
        // SSID such as "WPA" or "A" would match every one of them.
        std::optional<std::string> name = profile.stringForKey("UserDefinedName");
        if (name && !name->empty()) {
            std::string_view shown = *name;
            if (shown.substr(0, std::strlen(kUserDefinedNamePrefix)) == kUserDefinedNamePrefix)
                shown.remove_prefix(std::strlen(kUserDefinedNamePrefix));
            if (ZVExtensions::containsStringIgnoringCase(shown, ssid)) remove = true;
        }
        (remove ? removedProfiles : keptProfiles).push_back(std::move(profile));
    }
    ZVNSLog("Profiles %@", describeItems(profiles));
    ZVNSLog("Identifiers To remove %@", describeItems(identifierItems));
    ZVNSLog("Profiles To remove %@", describeItems(removedProfiles));

    ZVNSLog("Updated Profiles %@", describeItems(keptProfiles));
    eapProfiles_.setValue("Profiles", ZVPropertyList::array(keptProfiles));
    eapBindings_.setValue(macAddress, ZVPropertyList::array(keptBindings));
    ZVNSLog("End");
    ZVNSLog("%@", kSeparatorLine);
}

void ZVAddWlanActionOperationHelper::removeProfilesWithSSID(const std::string& ssid) {
    ZVNSLog("Performing Remove profile on 10.6 for SSID %@", ssid);
    if (ZVUtils::isRunningLionOrGreater()) return;
    ZVNSLog("%@", kSeparatorLine);
    ZVNSLog("Start");
    std::optional<std::string> mac = ZVUtils::wirelessMacAddress();
    if (!mac) return;  // no Wi-Fi interface: no bindings can be filed for it
    removeProfilesWithSSID(ssid, *mac);
    removeProfilesWithSSID(ssid, ZVExtensions::lowercaseString(*mac));
}
