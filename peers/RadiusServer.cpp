/*
 * Prepares a private FreeRADIUS configuration by copying the system's and rewriting it as text,
 * then runs the server as a child process. start() works in a fixed order: check the installation,
 * copy, rewrite paths, listeners, certificates and users, spawn, then poll the captured output for
 * the ready message. The folder, process id and authentication port it sets are what stop() and
 * worldEntry() rely on. stop() also serves as the clean-up when the server does not get ready in
 * time.
 */
#include "RadiusServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

extern char** environ;

namespace {

constexpr const char* kSystemConfiguration = "/etc/freeradius/3.0";

// Searches fixed directories and not PATH. The full path is needed because posix_spawn() does no
// search. Empty when no executable file is found.
std::string programPath(const char* name) {
    for (const char* dir : {"/usr/sbin/", "/usr/bin/", "/sbin/"}) {
        std::string path = std::string(dir) + name;
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return std::string();
}

// A port nobody holds now, for UDP on loopback.
int freeUdpPort() {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port on bind, and getsockname() then reads which one it
    // was. The function returns 0 when a step fails.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text) {
    std::error_code ec;
    fs::remove(path, ec);  // a symbolic link into the system's folder is replaced, not written through
    std::ofstream(path, std::ios::trunc) << text;
}

// Every listener on loopback with a port of its own; IPv6 listeners go (loopback IPv4 serves).
std::string loopbackListeners(const std::string& site, int* firstPort) {
    std::string out;
    std::istringstream in(site);
    std::string line;
    std::vector<std::string> block;
    int depth = 0;
    bool inListen = false;
    bool ipv6 = false;
    auto flush = [&] {
        if (!ipv6)
            for (const auto& l : block) out += l + "\n";
        block.clear();
    };
    static const std::regex listenStart(R"(^\s*listen\s*\{)");
    while (std::getline(in, line)) {
        // Matching and brace counting use the line without its comment, so commented-out settings
        // and braces in comments have no effect. When find() returns npos, substr() keeps the
        // whole line.
        std::string trimmed = line.substr(0, line.find('#'));
        if (!inListen && std::regex_search(trimmed, listenStart)) {
            inListen = true;
            ipv6 = false;
            // Nested sections raise the depth: "listen {" gives 1, "limit {" 2, its "}" 1 again,
            // and the last "}" 0, which ends the block.
            depth = 0;
        }
        if (!inListen) {
            out += line + "\n";
            continue;
        }
        if (std::regex_search(trimmed, std::regex(R"(^\s*ipv6addr\s*=)"))) ipv6 = true;
        if (std::regex_search(trimmed, std::regex(R"(^\s*ipaddr\s*=)"))) line = "\tipaddr = 127.0.0.1";
        if (std::regex_search(trimmed, std::regex(R"(^\s*port\s*=)"))) {
            int port = freeUdpPort();
            if (firstPort && *firstPort == 0 && !ipv6) *firstPort = port;
            line = "\tport = " + std::to_string(port);
        }
        // Counts the braces of the text as read, since line may have been replaced above.
        for (char c : trimmed) depth += c == '{' ? 1 : c == '}' ? -1 : 0;
        block.push_back(line);
        if (depth == 0) {
            flush();
            inListen = false;
        }
    }
    return out;
}

}  // namespace

namespace peers {

// Sets `why` on success too, to an empty string. With only eapol_test missing it reads "not
// installed: eapol_test (scripts/setup installs them)".
bool RadiusServer::available(std::string* why) {
    std::string missing;
    if (programPath("freeradius").empty()) missing += "freeradius ";
    if (programPath("eapol_test").empty()) missing += "eapol_test ";
    if (!fs::exists(kSystemConfiguration)) missing += kSystemConfiguration;
    if (why) *why = missing.empty() ? std::string() : "not installed: " + missing + "(scripts/setup installs them)";
    return missing.empty();
}

bool RadiusServer::start(const fs::path& folder, const Options& options, std::string* problem) {
    if (!available(problem)) return false;
    folder_ = folder;
    fs::create_directories(folder_);
    fs::path raddb = folder_ / "raddb";
    // Without an overwrite option, fs::copy() fails on files that exist, so the copy left by an
    // earlier run goes first.
    fs::remove_all(raddb);
    // Links are copied as links, so a relative one points inside the copy and an absolute one
    // still into the system's folder.
    fs::copy(kSystemConfiguration, raddb, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::create_directories(folder_ / "run");
    fs::create_directories(folder_ / "log");

    // Runs as whoever starts it.
    std::string conf = readFile(raddb / "radiusd.conf");
    // Puts "#" between the indentation and the word, so "\n\tuser = x" becomes "\n\t#user = x".
    conf = std::regex_replace(conf, std::regex(R"((\n\s*)(user|group)(\s*=))"), "$1#$2$3");
    conf = std::regex_replace(conf, std::regex(R"(\n(\s*)run_dir\s*=[^\n]*)"), "\n$1run_dir = " + (folder_ / "run").string());
    conf = std::regex_replace(conf, std::regex(R"(\n(\s*)logdir\s*=[^\n]*)"), "\n$1logdir = " + (folder_ / "log").string());
    writeFile(raddb / "radiusd.conf", conf);

    // Has to be 0 here, because loopbackListeners() fills it only while it is 0; a port from an
    // earlier start would otherwise stay.
    authPort_ = 0;
    writeFile(raddb / "sites-enabled/default", loopbackListeners(readFile(raddb / "sites-enabled/default"), &authPort_));
    writeFile(raddb / "sites-enabled/inner-tunnel",
              loopbackListeners(readFile(raddb / "sites-enabled/inner-tunnel"), nullptr));
    if (fs::exists(raddb / "sites-enabled/control-socket")) fs::remove(raddb / "sites-enabled/control-socket");

    fs::path certs = folder_ / "certs";
    fs::create_directories(certs);
    writeFile(certs / "ca.pem", options.caPem);
    writeFile(certs / "server.pem", options.serverCertPem);
    writeFile(certs / "server.key", options.serverKeyPem);
    fs::permissions(certs / "server.key", fs::perms::owner_read | fs::perms::owner_write);
    std::string eap = readFile(raddb / "mods-enabled/eap");
    // Rewrites every line that sets the key and keeps its indentation. Only white space may stand
    // between the line start and the key, so commented-out lines stay as they are, and a key that
    // is absent is not added.
    auto setting = [&](const char* key, const std::string& value) {
        eap = std::regex_replace(eap, std::regex(std::string(R"(\n(\s*))") + key + R"(\s*=[^\n]*)"),
                                 "\n$1" + std::string(key) + " = " + value);
    };
    setting("private_key_file", (certs / "server.key").string());
    setting("certificate_file", (certs / "server.pem").string());
    setting("ca_file", (certs / "ca.pem").string());
    setting("ca_path", certs.string());
    eap = std::regex_replace(eap, std::regex(R"(\n(\s*)private_key_password\s*=[^\n]*)"), "\n$1#private_key_password");
    writeFile(raddb / "mods-enabled/eap", eap);

    std::string users;
    for (const auto& [user, password] : options.users)
        users += "\"" + user + "\" Cleartext-Password := \"" + password + "\"\n\n";
    // The given users go ahead of the entries already in the file. readFile() has finished before
    // writeFile() removes the file, so the old text is not lost.
    writeFile(raddb / "mods-config/files/authorize", users + readFile(raddb / "mods-config/files/authorize"));

    std::string program = programPath("freeradius");
    // -X keeps the server in the foreground with its log on standard output, so pid_ remains the
    // server itself and the output file receives the ready message.
    std::vector<std::string> args = {program, "-X", "-d", raddb.string()};
    std::vector<char*> argv;
    // argv points into the strings of args, which must stay unchanged until the spawn. The list
    // ends with a null pointer.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    fs::path output = folder_ / "freeradius.out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Follows the opening of descriptor 1, so that errors land in the same output file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The server gets the default signal mask, whatever its starter blocks (a program waiting for
    // its stop signals blocks them), so that SIGTERM stops it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    int spawned = posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        pid_ = -1;
        if (problem) *problem = "freeradius could not be started";
        return false;
    }
    // Readiness of a real server: a short real wait (it is up in well under a second).
    for (int i = 0; i < 300; ++i) {
        std::string text = readFile(output);
        if (text.find("Ready to process requests") != std::string::npos) return true;
        int status = 0;
        // WNOHANG only checks whether the child has ended. If it has, it is reaped here, and pid_
        // is reset so that stop() does not signal a number the system may give to another process.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            if (problem) *problem = "freeradius stopped:\n" + text;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The output is read before stop(), which removes the folder it lies in.
    if (problem) *problem = "freeradius did not get ready:\n" + readFile(output);
    stop();
    return false;
}

void RadiusServer::stop() {
    // The guard matters, since kill() with -1 would signal every process this user may signal.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        // Waits until the child has exited, so it leaves no zombie and no longer uses the folder
        // removed below. A wait interrupted by a signal is repeated.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    std::error_code ec;
    // Setting SIMMAC_KEEP to any value leaves the folder in place for inspection. An empty folder_
    // means nothing was started or it was already stopped, so repeated calls do nothing.
    if (!folder_.empty() && !std::getenv("SIMMAC_KEEP")) fs::remove_all(folder_, ec);
    folder_.clear();
}

RadiusServer::~RadiusServer() {
    stop();
}

// The port is the one found by the latest start(), and 0 before any, so call this after start()
// has succeeded.
nlohmann::json RadiusServer::worldEntry(const fs::path& supplicantCAFile, const std::string& eapMethod) const {
    return {{"host", "127.0.0.1"},
            {"port", authPort_},
            {"secret", kSecret},
            {"caFile", supplicantCAFile.string()},
            {"eapMethod", eapMethod}};
}

}  // namespace peers
