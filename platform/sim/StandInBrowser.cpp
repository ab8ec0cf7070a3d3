/*
 * Lets a separate browser program play chosen applications of the simulated Mac. The list of
 * played application paths lives in the machine's JSON: useStandInBrowser adds to it,
 * isStandInBrowser looks a path up, and openInStandInBrowser starts the program only for a listed
 * path. The started process is left to run by itself, with a detached thread to collect its exit.
 */
#include "StandInBrowser.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <thread>
#include <vector>

#include "Machine.h"
#include "platform/Process.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace simmac {
namespace {

constexpr char kKey[] = "standInBrowsers";

// Stops at one character, so "/" itself is kept.
std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The installed application's name wins; otherwise the name comes from the path,
// "/Applications/Foo.app/" giving "Foo".
std::string applicationName(const std::string& applicationPath) {
    if (auto application = installedApplicationAtPath(applicationPath)) return application->name;
    std::string name = fs::path(withoutTrailingSlash(applicationPath)).filename().string();
    if (name.size() > 4 && name.ends_with(".app")) name.resize(name.size() - 4);
    return name;
}

}  // namespace

// Both sides lose their trailing slashes before comparing, so "/Applications/Foo.app/" matches an
// entry without one. A missing or malformed list means no.
bool isStandInBrowser(const std::string& applicationPath) {
    json m = machine();
    if (!m.contains(kKey) || !m[kKey].is_array()) return false;
    const std::string wanted = withoutTrailingSlash(applicationPath);
    for (const auto& entry : m[kKey])
        if (entry.is_string() && withoutTrailingSlash(entry.get<std::string>()) == wanted) return true;
    return false;
}

// Calling this again for the same application does not list it twice, but makes it the default
// browser again.
void useStandInBrowser(const InstalledApplication& application) {
    if (!installedApplicationAtPath(application.path)) addInstalledApplication(application);
    updateMachine([&](json& m) {
        if (!m.contains(kKey) || !m[kKey].is_array()) m[kKey] = json::array();
        bool listed = false;
        for (const auto& entry : m[kKey]) listed = listed || (entry.is_string() && entry == application.path);
        if (!listed) m[kKey].push_back(application.path);
        m["defaultBrowser"] = application.path;
    });
}

bool openInStandInBrowser(const std::string& applicationPath, const std::string& url) {
    if (url.empty() || !isStandInBrowser(applicationPath)) return false;
    const std::string program = (toolsDirectory() / kStandInBrowserProgram).string();

    // By convention "--" ends the options, so a URL beginning with a dash is not taken for one.
    std::vector<std::string> argStrings{program, "--application", applicationName(applicationPath), "--", url};
    std::vector<char*> argv;
    // argv and envp hold pointers into argStrings and envStrings, which must stay unchanged until
    // posix_spawn returns.
    for (auto& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings = platform::Process::environment(false);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    // The browser is another application: nothing of the app's standard streams.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int spawnError = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawnError != 0) return false;
    // Nobody waits for the browser; this thread only reaps it when it ends.
    std::thread([pid] {
        int status = 0;
        // Retried after a signal; giving up there would leave the ended browser as a zombie.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}  // namespace simmac
