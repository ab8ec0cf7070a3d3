/*
 * Starts a program with posix_spawn, without a shell, and gathers its exit status and both output
 * streams. The public functions differ only in how they form the path and whether they pass a
 * callback; all end in runProgram(). The calling thread reads the pipes until both close, while
 * the callback, if given, runs on a second thread. A failure to create the pipes or start the
 * program returns the default result, with status -1 and no output.
 */
#include "KeychainToolRun.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

KeychainToolResult runStandInTool(const std::string& tool, const std::vector<std::string>& args,
                                  const std::vector<std::pair<std::string, std::string>>& extraEnvironment) {
    return runTestProgram(std::string(ZV_TOOLS_DIR) + "/" + tool, args, extraEnvironment);
}

namespace {

KeychainToolResult runProgram(const std::string& path, const std::vector<std::string>& args,
                              const std::vector<std::pair<std::string, std::string>>& extraEnvironment,
                              const std::function<void(pid_t)>* inOwnGroupWhileRunning) {
    KeychainToolResult result;
    std::vector<std::string> argv = {path};
    argv.insert(argv.end(), args.begin(), args.end());
    // These pointers refer into the strings of argv, so that vector must not change until the
    // spawn is done; the environment below follows the same rule.
    std::vector<char*> argvPointers;
    for (auto& a : argv) argvPointers.push_back(a.data());
    argvPointers.push_back(nullptr);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        // The "=" is part of the comparison, so an extra PATH replaces "PATH=/bin" but leaves
        // "PATHEXT=x" alone.
        for (const auto& [name, _] : extraEnvironment)
            if (entry.compare(0, name.size() + 1, name + "=") == 0) replaced = true;
        if (!replaced) env.push_back(entry);
    }
    for (const auto& [name, value] : extraEnvironment) env.push_back(name + "=" + value);
    std::vector<char*> envPointers;
    for (auto& e : env) envPointers.push_back(e.data());
    envPointers.push_back(nullptr);

    int outPipe[2], errPipe[2];
    // Close-on-exec keeps the original pipe ends out of the program; the copies made by dup2 on 1
    // and 2 stay open there.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (inOwnGroupWhileRunning) {
        // Group 0 means the child's own process id, set before the program begins.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid = 0;
    int rc = posix_spawn(&pid, path.c_str(), &actions, &attributes, argvPointers.data(), envPointers.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (rc != 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return result;
    }
    std::thread beside;
    if (inOwnGroupWhileRunning) beside = std::thread([pid, &whileRunning = *inOwnGroupWhileRunning] { whileRunning(pid); });
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    // Both pipes are drained together, since a program blocked on a full error pipe would never
    // finish its output. End of file arrives once every write end is closed, including the
    // parent's own copies.
    while (open > 0 && ::poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else {
                ::close(fds[i].fd);
                // poll() skips negative descriptors, so the other pipe can go on alone.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // Joining before waitpid() keeps the process id from being reused while the callback may still
    // signal it.
    if (beside.joinable()) beside.join();
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace

KeychainToolResult runTestProgram(const std::string& path, const std::vector<std::string>& args,
                                  const std::vector<std::pair<std::string, std::string>>& extraEnvironment) {
    return runProgram(path, args, extraEnvironment, nullptr);
}

KeychainToolResult runTestProgramInOwnGroup(const std::string& path, const std::vector<std::string>& args,
                                            const std::vector<std::pair<std::string, std::string>>& extraEnvironment,
                                            const std::function<void(pid_t)>& whileRunning) {
    return runProgram(path, args, extraEnvironment, &whileRunning);
}
