#include "platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "Machine.h"
#include "platform/Paths.h"
#include "platform/ProcessInfo.h"

namespace fs = std::filesystem;

namespace platform::Process {
namespace {

// Both ends close on exec, so a run started at the same time on another thread never inherits
// them (which would keep our read end from ever seeing its end).
bool makePipe(int fds[2]) {
    return ::pipe2(fds, O_CLOEXEC) == 0;
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Reads both pipes until both have ended, whichever fills first.
void drain(int outFd, int errFd, std::string& out, std::string& err) {
    char buffer[65536];
    while (outFd >= 0 || errFd >= 0) {
        pollfd fds[2];
        int n = 0;
        if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
        if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
        if (::poll(fds, static_cast<nfds_t>(n), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            if (fds[i].revents == 0) continue;
            bool isOut = fds[i].fd == outFd;
            ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                (isOut ? out : err).append(buffer, static_cast<size_t>(got));
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                closeFd(isOut ? outFd : errFd);
            }
        }
    }
    closeFd(outFd);
    closeFd(errFd);
}

int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

void passOn(std::vector<std::string>& env, const char* name) {
    if (auto value = ProcessInfo::environmentValue(name)) env.push_back(std::string(name) + "=" + *value);
}

}  // namespace

std::vector<std::string> environment(bool privileged) {
    std::vector<std::string> env;
    env.push_back("PATH=" + simmac::toolsDirectory().string() + ":/usr/bin:/bin");
    env.push_back("HOME=" + simmac::homeDirectory().string());
    env.push_back("SIMMAC_ROOT=" + simmac::root().string());
    env.push_back("SIMMAC_TOOLS_DIR=" + simmac::toolsDirectory().string());
    env.push_back("USER=" + simmac::loggedInUser());
    env.push_back("LOGNAME=" + simmac::loggedInUser());
    passOn(env, "TMPDIR");
    // The sanitizer builds of the tools read their options from the environment; the options name
    // the file a report goes to, which must not be the tool's standard error.
    passOn(env, "ASAN_OPTIONS");
    passOn(env, "UBSAN_OPTIONS");
    passOn(env, "LSAN_OPTIONS");
    passOn(env, "TSAN_OPTIONS");
    if (privileged) env.push_back("SIMMAC_PRIVILEGED=1");
    return env;
}

std::string resolveProgram(const std::string& program) {
    if (program.empty()) return program;
    fs::path path(program);
    if (path.is_absolute()) {
        fs::path tool = simmac::toolsDirectory() / path.filename();
        std::error_code ec;
        if (!path.filename().empty() && fs::exists(tool, ec)) return tool.string();
        return Paths::resolve(program);
    }
    return program;
}

Result run(const Request& request) {
    Result result;
    std::string program = resolveProgram(request.program);

    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    if (!makePipe(outPipe) || (!request.mergeOutput && !makePipe(errPipe))) {
        result.launchError = errno;
        closeFd(outPipe[0]);
        closeFd(outPipe[1]);
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Nothing is ever written to a run's standard input.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, request.mergeOutput ? outPipe[1] : errPipe[1], STDERR_FILENO);

    std::vector<std::string> argStrings;
    argStrings.push_back(request.program);
    argStrings.insert(argStrings.end(), request.args.begin(), request.args.end());
    std::vector<char*> argv;
    for (auto& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings = environment(request.privileged);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    int spawnError = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    closeFd(outPipe[1]);
    closeFd(errPipe[1]);
    if (spawnError != 0) {
        closeFd(outPipe[0]);
        closeFd(errPipe[0]);
        result.launchError = spawnError;
        return result;
    }
    drain(outPipe[0], errPipe[0], result.output, result.error);
    result.exitStatus = waitFor(pid);
    return result;
}

}  // namespace platform::Process
