/*
 * Creates the system preferences file on first need and keeps the count of applied changes.
 * systemPreferencesFile returns the path, first writing what initialSystemPreferences builds from
 * the machine's network services if no file exists. From then on the file stands by itself: later
 * changes to those services are not copied into it. The apply count is kept apart from it, in the
 * machine's JSON.
 */
#include "SystemPreferencesFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <mutex>
#include <random>
#include <string>
#include <system_error>

#include "Machine.h"
#include "PropertyList.h"

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace simmac {
namespace {

// Lets one thread of this process at a time create the file; the flock in systemPreferencesFile
// does the same between processes.
std::mutex gMakeMutex;

// Real Macs name their first set with a fresh UUID as well.
std::string newSetIdentifier() {
    std::random_device device;
    std::uniform_int_distribution<int> digit(0, 15);
    static const char* hex = "0123456789ABCDEF";
    std::string id;
    for (int i = 0; i < 32; ++i) {
        // Hyphens before digits 8, 12, 16 and 20 give the 8-4-4-4-12 grouping.
        if (i == 8 || i == 12 || i == 16 || i == 20) id += '-';
        int d = digit(device);
        if (i == 12) d = 4;                // version 4
        // Keeps the two low bits and sets the top ones to 10, so the digit is 8, 9, A or B: 7
        // becomes 8 | 3, which is B.
        if (i == 16) d = 8 | (d & 3);      // variant 10xx
        id += hex[d];
    }
    return id;
}

// A missing field and one that is not a string both read as empty, which the code below treats as
// absent.
std::string stringField(const json& object, const char* key) {
    return object.contains(key) && object[key].is_string() ? object[key].get<std::string>() : std::string();
}

}  // namespace

// Builds one set, "Automatic", that holds all usable services in the machine's order. Without any
// services the result still has the set, with empty lists. Each call makes a new set identifier,
// so two results are never interchangeable.
ordered_json initialSystemPreferences() {
    json m = machine();
    json services = json::array();
    if (m.contains("network") && m["network"].is_object() && m["network"].contains("services") &&
        m["network"]["services"].is_array())
        services = m["network"]["services"];

    const std::string setId = newSetIdentifier();
    ordered_json networkServices = ordered_json::object();
    ordered_json serviceOrder = ordered_json::array();
    ordered_json setServices = ordered_json::object();
    ordered_json setInterfaces = ordered_json::object();
    for (const auto& service : services) {
        if (!service.is_object()) continue;
        const std::string id = stringField(service, "id");
        // The id is the key in the service table, the order and the set, so an entry without one
        // cannot be placed.
        if (id.empty()) continue;
        const std::string name = stringField(service, "userDefinedName");
        ordered_json entry = ordered_json::object();
        entry["DNS"] = ordered_json::object();
        // The double braces matter: a list of pairs becomes an object, while a single pair of
        // strings would become a two-element array.
        entry["IPv4"] = {{"ConfigMethod", "DHCP"}};
        entry["IPv6"] = {{"ConfigMethod", "Automatic"}};
        if (service.value("hasInterface", true)) {
            ordered_json interface = ordered_json::object();
            if (!stringField(service, "device").empty()) interface["DeviceName"] = stringField(service, "device");
            if (!stringField(service, "hardware").empty()) interface["Hardware"] = stringField(service, "hardware");
            if (!stringField(service, "type").empty()) interface["Type"] = stringField(service, "type");
            if (!name.empty()) interface["UserDefinedName"] = name;
            entry["Interface"] = interface;
            // Only an AirPort interface with a device name gets settings of its own in the set,
            // keyed by that device.
            if (stringField(service, "hardware") == "AirPort" && !stringField(service, "device").empty())
                setInterfaces[stringField(service, "device")] = {{"AirPort", {{"JoinMode", "Automatic"}}}};
        }
        entry["Proxies"] = {{"ExceptionsList", ordered_json::array({"*.local", "169.254/16"})}, {"FTPPassive", 1}};
        entry["SMB"] = ordered_json::object();
        if (!name.empty()) entry["UserDefinedName"] = name;
        networkServices[id] = entry;
        serviceOrder.push_back(id);
        // The set refers to the service by path instead of repeating it: id "S1" links to
        // "/NetworkServices/S1".
        setServices[id] = {{"__LINK__", "/NetworkServices/" + id}};
    }

    ordered_json set = ordered_json::object();
    set["Network"] = {{"Global", {{"IPv4", {{"ServiceOrder", serviceOrder}}}}},
                      {"Interface", setInterfaces},
                      {"Service", setServices}};
    set["UserDefinedName"] = "Automatic";

    ordered_json prefs = ordered_json::object();
    // Has to name the same identifier that is the key under "Sets" below.
    prefs["CurrentSet"] = "/Sets/" + setId;
    prefs["NetworkServices"] = networkServices;
    prefs["Sets"] = {{setId, set}};
    return prefs;
}

fs::path systemPreferencesFile() {
    // Without relative_path the absolute Mac path would replace root() in the join.
    fs::path file = root() / fs::path(kSystemPreferencesMacPath).relative_path();
    std::error_code ec;
    // The usual case takes no lock. The file is put in place whole, so one that exists is
    // complete.
    if (fs::exists(file, ec)) return file;
    std::lock_guard<std::mutex> guard(gMakeMutex);
    fs::create_directories(file.parent_path(), ec);
    // Tools and the app may both get here first: the lock makes one of them write it.
    fs::path lockFile = root() / "var/run/preferences.plist.make-lock";
    fs::create_directories(lockFile.parent_path(), ec);
    int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::flock(fd, LOCK_EX);
    // Looked at again under the locks, because another thread or process may have made the file
    // during the wait. Writing it again would bring a new set identifier and lose anything
    // committed since.
    if (!fs::exists(file, ec)) writePropertyListFile(file, initialSystemPreferences());
    if (fd >= 0) {
        ::flock(fd, LOCK_UN);
        ::close(fd);
    }
    // The path is returned even when the file could not be written; a reader then finds no file.
    return file;
}

// Zero when nothing was applied yet or the stored count is not an integer.
int systemPreferencesApplyCount() {
    json m = machine();
    if (!m.contains("systemConfiguration") || !m["systemConfiguration"].is_object()) return 0;
    const json& sc = m["systemConfiguration"];
    return sc.contains("appliedChanges") && sc["appliedChanges"].is_number_integer() ? sc["appliedChanges"].get<int>() : 0;
}

void recordSystemPreferencesApplied(const std::string& sessionName) {
    updateMachine([&](json& m) {
        if (!m.contains("systemConfiguration") || !m["systemConfiguration"].is_object())
            m["systemConfiguration"] = json::object();
        json& sc = m["systemConfiguration"];
        // The old count is read inside the same update that stores the new one. A missing or
        // non-integer count starts from 0, so the first apply stores 1.
        int count = sc.contains("appliedChanges") && sc["appliedChanges"].is_number_integer() ? sc["appliedChanges"].get<int>() : 0;
        sc["appliedChanges"] = count + 1;
        sc["lastAppliedBy"] = sessionName;
    });
}

}  // namespace simmac
