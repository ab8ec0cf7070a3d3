/*
 * Keeps the state of the simulated Mac in one folder, with its settings in machine.json. Every
 * access goes through root(), which picks the folder and fills it with a default Mac when
 * machine.json is missing. Readers parse the file anew on each call and take no lock; changes go
 * through updateMachine, which holds the file lock from reading to writing so that two processes
 * cannot overwrite each other's change. The password helpers work on strings alone and touch no
 * file.
 */
#include "Machine.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "FileWrite.h"
#include "InstalledApplications.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace simmac {
namespace {

std::mutex gCreateMutex;

fs::path defaultRoot() {
    // An empty variable counts as unset here and below. With HOME=/home/u and no XDG_DATA_HOME the
    // folder lies under /home/u/.local/share; without HOME it lies under /tmp.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "tornvale-simmac";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/tmp") / ".local/share/tornvale-simmac";
}

std::string hex(const unsigned char* bytes, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        // High half first: byte 0x3F gives "3f".
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// An exclusive lock on machine.json.lock for the lifetime of the object.
class FileLock {
public:
    explicit FileLock(const fs::path& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // Blocks until the current holder lets go. The lock belongs to this open of the file, so a
        // second FileLock on the same path waits even within one process or thread.
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~FileLock() {
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_UN);
            ::close(fd_);
        }
    }
    // A copy would unlock and close the same descriptor a second time.
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

json readJson(const fs::path& file) {
    std::ifstream in(file);
    // A missing file and unreadable JSON both give an empty object, so callers test for a key
    // before they use it.
    if (!in) return json::object();
    try {
        return json::parse(in);
    } catch (const json::exception&) {
        return json::object();
    }
}

// A state cut short would read back as an empty machine and be written so by the next change:
// the old state stays instead.
void writeJsonAtomically(const fs::path& file, const json& value) {
    // The text is made before replaceFileWhole is entered: if dump throws, as it does on a string
    // that is not valid UTF-8, the file has not been touched.
    replaceFileWhole(file, value.dump(2) + '\n', 0666);
}

void createIfMissing(const fs::path& base) {
    // The mutex orders the threads of this process, the file lock below orders separate processes.
    // The mutex is taken first.
    std::lock_guard<std::mutex> guard(gCreateMutex);
    fs::path file = base / "machine.json";
    if (fs::exists(file)) return;
    // Must come before the lock, whose file is created inside this folder.
    fs::create_directories(base);
    FileLock lock(base / "machine.json.lock");
    // Checked again because another process may have made the machine while this one waited for
    // the lock; going on would replace its settings with the defaults.
    if (fs::exists(file)) return;
    json m = defaultMachine();
    writeJsonAtomically(file, m);
    std::string user = m["loggedInUser"].get<std::string>();
    fs::create_directories(base / "Users" / user / "Desktop");
    fs::create_directories(base / "Users" / user / "Library/Keychains");
    fs::create_directories(base / "Users" / user / "Library/Preferences/ByHost");
    fs::create_directories(base / "Library/Keychains");
    fs::create_directories(base / "Library/Preferences/SystemConfiguration");
    fs::create_directories(base / "Applications");
    // Entries that fromJson cannot turn into an application are skipped and get no bundle folder.
    for (const auto& entry : m["applications"])
        if (auto application = InstalledApplication::fromJson(entry)) makeApplicationBundleFolder(base, *application);
    // Firefox ships its default preferences folder, where administrators drop auto-configuration.
    fs::path firefoxPrefs = base / "Applications/Firefox.app/Contents/Resources/defaults/pref";
    fs::create_directories(firefoxPrefs);
    std::ofstream(firefoxPrefs / "channel-prefs.js") << "pref(\"app.update.channel\", \"release\");\n";
    fs::create_directories(base / "var/log");
}

}  // namespace

fs::path root() {
    // Read on each call, so a process that changes SIMMAC_ROOT moves to another machine with its
    // next call, and that folder is filled if need be.
    const char* env = std::getenv("SIMMAC_ROOT");
    fs::path base = (env && *env) ? fs::path(env) : defaultRoot();
    createIfMissing(base);
    return base;
}

json machine() {
    return readJson(root() / "machine.json");
}

void updateMachine(const std::function<void(json&)>& change) {
    // Called before the lock is taken: making a missing machine takes the same lock file and would
    // wait for ourselves forever.
    fs::path base = root();
    FileLock lock(base / "machine.json.lock");
    json m = readJson(base / "machine.json");
    // Runs with the lock held, so change must not call updateMachine, which would block on its own
    // lock; machine() is fine but still shows the old state. If change throws, nothing is written
    // and the lock is released on the way out.
    change(m);
    writeJsonAtomically(base / "machine.json", m);
}

std::string hashPassword(const std::string& password, const std::string& salt) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // The salt stays readable in front of the digest, because verifyPassword needs it to repeat
    // the hash. It must not contain "$": a salt of "a$b" would be cut back to "a" and no password
    // would match.
    std::string input = salt + password;
    EVP_Digest(input.data(), input.size(), digest, &len, EVP_sha256(), nullptr);
    // SHA-256 gives 32 bytes, so 64 hex digits follow the "$".
    return salt + "$" + hex(digest, len);
}

bool verifyPassword(const std::string& password, const std::string& stored) {
    auto dollar = stored.find('$');
    // A stored value without a "$", the empty string included, matches no password.
    if (dollar == std::string::npos) return false;
    return hashPassword(password, stored.substr(0, dollar)) == stored;
}

json defaultMachine() {
    // Channels 1 to 11 and then the 25 listed ones, 36 in all.
    json channels = json::array();
    for (int c = 1; c <= 11; ++c) channels.push_back(c);
    for (int c : {36, 40, 44, 48, 52, 56, 60, 64, 100, 104, 108, 112, 116, 120, 124, 128, 132, 136, 140, 144, 149,
                  153, 157, 161, 165})
        channels.push_back(c);
    // nlohmann::json turns a list of pairs that start with a string into an object. The lists that
    // must stay arrays are therefore spelled json::array, the empty ones too.
    return json{
        {"os", {{"major", 10}, {"minor", 14}, {"maintenance", 6}, {"build", "18G103"}}},
        {"hardware", {{"uuid", "564D8A1C-3F2B-4E6A-9C1D-7B0E2F4A6C8D"}, {"architecture", "x86_64"}}},
        {"loggedInUser", "alex"},
        {"users",
         json::array({{{"name", "alex"}, {"fullName", "Alex Morgan"}, {"uid", 501},
                       {"groups", json::array({"staff", "everyone", "localaccounts", "admin"})}}})},
        // The administrator's password ("vantrel" on a new machine), stored only as a salted hash.
        {"adminPassword", hashPassword("vantrel", "c2ltbWFj")},
        // "nopasswd": sudo runs without asking; "password": sudo refuses (no terminal to ask on).
        {"sudo", "password"},
        {"network",
         {{"services",
           json::array({{{"id", "8A6E1F3C-2B4D-4C5E-9F70-1A2B3C4D5E6F"},
                         {"userDefinedName", "Wi-Fi"},
                         {"type", "Ethernet"},
                         {"hardware", "AirPort"},
                         {"device", "en0"}},
                        {{"id", "2F4E6A8C-1B3D-4E5F-8A9B-0C1D2E3F4A5B"},
                         {"userDefinedName", "Ethernet"},
                         {"type", "Ethernet"},
                         {"hardware", "Ethernet"},
                         {"device", "en1"}},
                        {{"id", "7C9E1A3B-5D7F-4A2C-8E4B-6D8F0A2C4E6B"},
                         {"userDefinedName", "Bluetooth PAN"},
                         {"type", "Ethernet"},
                         {"hardware", "Ethernet"},
                         {"device", "en3"}}})},
          {"interfaces",
           json::array({{{"bsdName", "en0"}, {"kind", "IEEE80211"}, {"mac", "A4:83:E7:1C:5B:20"},
                         {"ipv4", json::array({"10.0.42.17"})}, {"ipv6", json::array({"fe80::1c5b:20ff:fe00:1"})}},
                        {{"bsdName", "en1"}, {"kind", "Ethernet"}, {"mac", "A4:83:E7:1C:5B:21"},
                         {"ipv4", json::array()}, {"ipv6", json::array()}},
                        {{"bsdName", "en3"}, {"kind", "Ethernet"}, {"mac", "A4:83:E7:1C:5B:23"},
                         {"ipv4", json::array()}, {"ipv6", json::array()}}})}}},
        {"wifi",
         {{"power", true},
          {"phyModes", "802.11 a/b/g/n/ac"},
          {"channels", channels},
          // The Wi-Fi world (see platform/WiFi.h): no network in range until a test or the demo adds one.
          {"networks", json::array()},
          {"dhcp", {{"after", 2}, {"address", "10.0.42.17"}}},
          {"reachability", {{"default", "whenConnected"}}}}},
        {"directory", {{"domain", nullptr}, {"node", nullptr}}},
        // Installed applications (see InstalledApplications.h); each bundle folder is made with the machine.
        {"applications",
         json::array({{{"name", "Safari"}, {"bundleIdentifier", "com.apple.Safari"}, {"path", "/Applications/Safari.app"}},
                      {{"name", "Mail"}, {"bundleIdentifier", "com.apple.mail"}, {"path", "/Applications/Mail.app"}},
                      {{"name", "Firefox"},
                       {"bundleIdentifier", "org.mozilla.firefox"},
                       {"path", "/Applications/Firefox.app"}}})},
        {"defaultBrowser", "/Applications/Safari.app"},
        {"defaultMail", "/Applications/Mail.app"},
        // Date & Time settings: the network time server and whether the clock follows it (systemsetup,
        // ntpq read and change these).
        {"time", {{"networkTimeServer", "time.apple.com"}, {"usingNetworkTime", true}}},
    };
}

std::string loggedInUser() {
    json m = machine();
    // The fallback is the user of the default machine, used when machine.json is unreadable or has
    // no text under this key.
    if (m.contains("loggedInUser") && m["loggedInUser"].is_string()) return m["loggedInUser"].get<std::string>();
    return "alex";
}

fs::path homeDirectory() {
    return root() / "Users" / loggedInUser();
}

fs::path toolsDirectory() {
    const char* env = std::getenv("SIMMAC_TOOLS_DIR");
    // Taken as given: unlike root(), nothing is created here.
    if (env && *env) return fs::path(env);
    return fs::path(SIMMAC_DEFAULT_TOOLS_DIR);
}

}  // namespace simmac
