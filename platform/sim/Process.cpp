#include "platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>

#include "Machine.h"
#include "platform/Paths.h"
#include "platform/ProcessInfo.h"

namespace fs = std::filesystem;

namespace platform::Process {
namespace {

// Beside the stand-in tools; see run.
constexpr char kLauncherProgram[] = "simmac-launch";
// The launcher's status pipe: closed by the program's exec, or the errno of a failed one.
constexpr int kExecStatusFd = 3;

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

// The programs running in process groups of their own, by process id (which is their group's id),
// with what they were started as. A run takes its program out only once the program has exited
// and before reaping it, so a group named here is never one whose id has been reused.
struct Registry {
    std::mutex mutex;
    std::condition_variable ended;
    std::map<pid_t, std::string> running;
    bool closed = false;  // endRunningPrograms was called: no program starts any more
};

Registry& registry() {
    static Registry* shared = new Registry;  // never destroyed: runs may end during the exit
    return *shared;
}

// A shell runs a script file whose name says which step it is; the other arguments are left out.
std::string describe(const Request& request) {
    std::string text = request.program;
    const bool shell = fs::path(request.program).filename() == "sh";
    if (shell && !request.args.empty() && !request.args[0].empty() && request.args[0][0] != '-')
        text += " " + fs::path(request.args[0]).filename().string();
    return text;
}

// Waits until the program has exited, without reaping it: its process id (and group id) stays
// taken until the run has taken it out of the registry.
void waitForExitWithoutReaping(pid_t pid) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
}

void forget(pid_t pid) {
    Registry& r = registry();
    {
        std::lock_guard<std::mutex> guard(r.mutex);
        r.running.erase(pid);
    }
    r.ended.notify_all();
}

// Reaps the program: its exit code, or 128 + the signal that ended it.
void waitFor(pid_t pid, Result& result) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return;
    }
    if (WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.endedBySignal = WTERMSIG(status);
        result.exitStatus = 128 + result.endedBySignal;
    }
}

// The launcher's errno of a failed exec, or 0 once the program runs (the pipe closed on its exec).
int readExecError(int fd) {
    int error = 0;
    std::size_t got = 0;
    while (got < sizeof error) {
        ssize_t n = ::read(fd, reinterpret_cast<char*>(&error) + got, sizeof error - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        got += static_cast<std::size_t>(n);
    }
    return error;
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
    // An installed application without the tools beside it spawns the program itself.
    std::string launcher = (simmac::toolsDirectory() / kLauncherProgram).string();
    const bool throughLauncher = ::access(launcher.c_str(), X_OK) == 0;

    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    int execPipe[2] = {-1, -1};
    auto closeAll = [&] {
        for (int* pipe : {outPipe, errPipe, execPipe}) {
            closeFd(pipe[0]);
            closeFd(pipe[1]);
        }
    };
    if (!makePipe(outPipe) || (!request.mergeOutput && !makePipe(errPipe)) ||
        (throughLauncher && !makePipe(execPipe))) {
        result.launchError = errno;
        closeAll();
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Nothing is ever written to a run's standard input.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, request.mergeOutput ? outPipe[1] : errPipe[1], STDERR_FILENO);
    // Last, once the output pipes have their places; dup2 leaves it open across the launcher's exec.
    if (throughLauncher) posix_spawn_file_actions_adddup2(&actions, execPipe[1], kExecStatusFd);

    // The launcher is given the file to execute, then the program's own argv.
    std::vector<std::string> argStrings;
    if (throughLauncher) {
        argStrings.push_back(launcher);
        argStrings.push_back(program);
    }
    argStrings.push_back(request.program);
    argStrings.insert(argStrings.end(), request.args.begin(), request.args.end());
    std::vector<char*> argv;
    for (auto& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings = environment(request.privileged);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    // The program starts with the default handling of the signals that end it, none blocked,
    // whatever this process ignores or blocks (a shell's background job ignores SIGINT). Until the
    // child is in a group of its own, a signal to the application's group (a terminal's Ctrl-C)
    // reaches it too: the launcher starts with those signals blocked, so such a one stays pending
    // through its exec instead of ending it, and drops it before the program starts.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t endingSignals;
    sigemptyset(&endingSignals);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE}) sigaddset(&endingSignals, signal);
    sigset_t noneBlocked;
    sigemptyset(&noneBlocked);
    posix_spawnattr_setsigdefault(&attributes, &endingSignals);
    posix_spawnattr_setsigmask(&attributes, throughLauncher ? &endingSignals : &noneBlocked);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (request.ownProcessGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    posix_spawnattr_setflags(&attributes, flags);

    const std::string& spawned = throughLauncher ? launcher : program;
    pid_t pid = -1;
    int spawnError = 0;
    Registry& r = registry();
    {
        // Started and noted under one lock: endRunningPrograms either ends it or it never starts.
        std::lock_guard<std::mutex> guard(r.mutex);
        if (r.closed) {
            spawnError = ECANCELED;
        } else {
            spawnError = ::posix_spawn(&pid, spawned.c_str(), &actions, &attributes, argv.data(), envp.data());
            if (spawnError == 0 && request.ownProcessGroup) r.running.emplace(pid, describe(request));
        }
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    closeFd(outPipe[1]);
    closeFd(errPipe[1]);
    closeFd(execPipe[1]);
    if (spawnError != 0) {
        closeAll();
        result.launchError = spawnError;
        return result;
    }
    const int execError = throughLauncher ? readExecError(execPipe[0]) : 0;
    closeFd(execPipe[0]);
    drain(outPipe[0], errPipe[0], result.output, result.error);
    if (request.ownProcessGroup) {
        waitForExitWithoutReaping(pid);
        forget(pid);
    }
    waitFor(pid, result);
    if (execError != 0) {
        result = Result{};
        result.launchError = execError;
    }
    return result;
}

std::vector<std::string> runningPrograms() {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    std::vector<std::string> programs;
    for (const auto& [pid, description] : r.running) programs.push_back(description);
    return programs;
}

std::vector<std::string> endRunningPrograms(std::chrono::milliseconds grace) {
    Registry& r = registry();
    std::unique_lock<std::mutex> lock(r.mutex);
    r.closed = true;
    std::vector<std::string> ended;
    for (const auto& [pid, description] : r.running) {
        ended.push_back(description);
        ::kill(-pid, SIGTERM);
    }
    auto allEnded = [&r] { return r.running.empty(); };
    if (!r.ended.wait_for(lock, grace, allEnded)) {
        for (const auto& [pid, description] : r.running) ::kill(-pid, SIGKILL);
        r.ended.wait_for(lock, grace, allEnded);
    }
    return ended;
}

void endProcessAndProgramsAtOnce(int status, const TellEnded& tellEnded) noexcept {
    Registry& r = registry();
    // Held to the end: a program starts under this lock, so none starts between the kill and the exit.
    r.mutex.lock();
    r.closed = true;
    for (const auto& [pid, description] : r.running) ::kill(-pid, SIGKILL);
    if (tellEnded) {
        for (const auto& [pid, description] : r.running) {
            try {
                tellEnded(description);
            } catch (...) {
                // The process ends all the same.
            }
        }
    }
    // The system call itself: a sanitizer's _exit runs its end-of-process checks, which would
    // count the threads deliberately left in the middle of their work as leaked.
    ::syscall(SYS_exit_group, status);
    ::_exit(status);
}

void allowRunsAgainForTesting() {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    r.closed = false;
}

}  // namespace platform::Process
