#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "SimMacFixture.h"
#include "platform/Process.h"
#include "platform/ProcessInfo.h"

#include <filesystem>

using platform::Process::Request;
using platform::Process::run;

class ProcessTests : public SimMacFixture {
protected:
    void TearDown() override {
        platform::Process::allowRunsAgainForTesting();
        SimMacFixture::TearDown();
    }
};

TEST_F(ProcessTests, LargeOutputOnBothStreamsComesBackWhole) {
    // Far more than a pipe holds, on both streams at once: reading one stream to its end before
    // the other would hang here.
    auto result = run({"/bin/sh",
                       {"-c", "head -c 600000 /dev/zero | tr '\\0' a; head -c 400000 /dev/zero | tr '\\0' b >&2; "
                              "head -c 1000 /dev/zero | tr '\\0' c"}});
    ASSERT_EQ(result.launchError, 0);
    EXPECT_EQ(result.output.size(), 601000u);
    EXPECT_EQ(result.output.back(), 'c');
    EXPECT_EQ(result.error, std::string(400000, 'b'));
}

TEST_F(ProcessTests, MergedOutputKeepsBothStreamsInOneText) {
    auto result = run({"/bin/sh", {"-c", "echo out; echo err >&2; exit 3"}, false, true});
    EXPECT_EQ(result.output, "out\nerr\n");
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.exitStatus, 3);
}

TEST_F(ProcessTests, RunsWithTheSimulatedMacsEnvironment) {
    auto plain = run({"/bin/sh", {"-c", "echo \"$PATH|$HOME|$SIMMAC_ROOT|${SIMMAC_PRIVILEGED-unset}\""}});
    std::string tools = ZV_TOOLS_DIR;
    EXPECT_EQ(plain.output, tools + ":/usr/bin:/bin|" + home().string() + "|" + root().string() + "|unset\n");

    auto privileged = run({"/bin/sh", {"-c", "echo $SIMMAC_PRIVILEGED"}, true});
    EXPECT_EQ(privileged.output, "1\n");
}

TEST_F(ProcessTests, MacProgramPathsRunTheStandInTools) {
    editMachine([](nlohmann::json& m) { m["os"]["build"] = "17G65"; });
    auto result = run({"/usr/sbin/sysctl", {"kern.osversion"}});
    EXPECT_EQ(result.output, "kern.osversion: 17G65\n");
    ASSERT_EQ(toolCalls().size(), 1u);
    EXPECT_EQ(toolCalls()[0]["argv"], nlohmann::json({"sysctl", "kern.osversion"}));
}

// Through the launcher beside the tools, and directly where there is none (an installed app).
TEST_F(ProcessTests, ProgramThatCannotStartIsALaunchErrorWithItsErrnoAndNoChildIsLeft) {
    const std::filesystem::path notExecutable = root() / "plain.txt";
    std::ofstream(notExecutable) << "echo never\n";
    struct Case {
        std::string program;
        int launchError;
    };
    for (const std::string& tools : {std::string(ZV_TOOLS_DIR), (root() / "no-tools").string()}) {
        SCOPED_TRACE(tools);
        ::setenv("SIMMAC_TOOLS_DIR", tools.c_str(), 1);
        for (const Case& c : {Case{"/usr/bin/no-such-tool-here", ENOENT}, Case{notExecutable.string(), EACCES}}) {
            SCOPED_TRACE(c.program);
            auto result = run({c.program, {}});
            EXPECT_EQ(result.launchError, c.launchError);
            EXPECT_EQ(result.exitStatus, -1);
            int status = 0;
            EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
            EXPECT_EQ(errno, ECHILD);
        }
        EXPECT_TRUE(platform::Process::runningPrograms().empty());
        EXPECT_EQ(run({"/bin/sh", {"-c", "echo ran"}}).output, "ran\n");
    }
    ::setenv("SIMMAC_TOOLS_DIR", ZV_TOOLS_DIR, 1);
}

TEST_F(ProcessTests, ProgramStartsWithNoSignalBlockedAndNoDescriptorOfTheLaunch) {
    // Not through a shell, which clears its signal mask itself.
    EXPECT_EQ(run({"/bin/grep", {"^SigBlk", "/proc/self/status"}}).output, "SigBlk:\t0000000000000000\n");
    EXPECT_EQ(run({"/bin/sh", {"-c", "[ -e /dev/fd/3 ] && echo fd 3 open; echo ran"}}).output, "ran\n");
}

TEST_F(ProcessTests, SignalThatEndedTheProgramIsReported) {
    struct Case {
        const char* script;
        int endedBySignal;
        int exitStatus;
    };
    for (const Case& c : {Case{"kill -TERM $$", SIGTERM, 128 + SIGTERM}, Case{"exit 143", 0, 143},
                          Case{"exit 0", 0, 0}}) {
        SCOPED_TRACE(c.script);
        auto result = run({"/bin/sh", {"-c", c.script}});
        EXPECT_EQ(result.endedBySignal, c.endedBySignal);
        EXPECT_EQ(result.exitStatus, c.exitStatus);
    }
}

// What a spawned child has when a terminal's Ctrl-C reaches the application's group before the
// child is in a group of its own: SIGINT pending (pending signals survive exec).
struct PendingInterruptRun {
    std::string output;
    int status = 0;
};
PendingInterruptRun execWithInterruptPending(const std::vector<std::string>& args, bool unblockBeforeExec) {
    int channel[2];
    if (::pipe(channel) != 0) return {};
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(channel[1], STDOUT_FILENO);
        ::signal(SIGINT, SIG_DFL);
        sigset_t interrupt;
        sigemptyset(&interrupt);
        sigaddset(&interrupt, SIGINT);
        ::sigprocmask(SIG_BLOCK, &interrupt, nullptr);
        ::kill(::getpid(), SIGINT);
        // As a spawn that clears the mask before its exec does.
        if (unblockBeforeExec) ::sigprocmask(SIG_UNBLOCK, &interrupt, nullptr);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(channel[1]);
    PendingInterruptRun result;
    char buffer[256];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) result.output.append(buffer, got);
    ::close(channel[0]);
    ::waitpid(child, &result.status, 0);
    return result;
}

TEST_F(ProcessTests, LauncherDropsAnInterruptPendingWhenItStartsAndTheProgramRuns) {
    const std::string launcher = std::string(ZV_TOOLS_DIR) + "/simmac-launch";
    auto launched = execWithInterruptPending({launcher, "/bin/sh", "sh", "-c", "echo ran to its end"}, false);
    EXPECT_EQ(launched.output, "ran to its end\n");
    EXPECT_TRUE(WIFEXITED(launched.status) && WEXITSTATUS(launched.status) == 0) << launched.status;

    // Started directly, the same program never runs: the interrupt ends it once unblocked.
    auto direct = execWithInterruptPending({"/bin/sh", "-c", "echo ran to its end"}, true);
    EXPECT_EQ(direct.output, "");
    EXPECT_TRUE(WIFSIGNALED(direct.status) && WTERMSIG(direct.status) == SIGINT) << direct.status;
}

TEST_F(ProcessTests, ProcessNameIsTheWholeExecutableName) {
    // The kernel's own name is cut at 15 characters; the temporary folder is named after this one.
    std::string executable = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    ASSERT_GT(executable.size(), 15u);
    EXPECT_EQ(platform::ProcessInfo::processName(), executable);
}

TEST_F(ProcessTests, SystemProfilerWithoutDataTypeGivesTheFullReport) {
    auto report = run({"/usr/sbin/system_profiler", {}, true});
    EXPECT_NE(report.output.find("Hardware UUID: 564D8A1C-3F2B-4E6A-9C1D-7B0E2F4A6C8D"), std::string::npos);
    EXPECT_NE(report.output.find("System Version: macOS 10.14.6 (18G103)"), std::string::npos);
    EXPECT_NE(report.output.find("BSD Device Name: en0"), std::string::npos);
}

TEST_F(ProcessTests, EndingTheRunningProgramsEndsTheirWholeGroupsAndRefusesLaterRuns) {
    // A script that ignores SIGTERM, as does the child it waits for: only SIGKILL ends them.
    const std::filesystem::path script = root() / "stubborn.sh";
    const std::filesystem::path pids = root() / "stubborn.pids";
    std::ofstream(script) << "trap '' TERM\nsleep 120 &\necho $$ $! > '" << pids.string() << "'\nwait\n";
    auto running = std::async(std::launch::async, [&] {
        return run({"/bin/sh", {script.string(), "--password=secret"}});
    });
    pid_t shell = 0, child = 0;
    for (int i = 0; i < 6000 && !(std::ifstream(pids) >> shell >> child); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GT(child, 0);
    // Only the program and its script's name: other arguments can hold a password.
    EXPECT_EQ(platform::Process::runningPrograms(), std::vector<std::string>{"/bin/sh stubborn.sh"});

    EXPECT_EQ(platform::Process::endRunningPrograms(std::chrono::milliseconds(200)),
              std::vector<std::string>{"/bin/sh stubborn.sh"});
    ASSERT_EQ(running.wait_for(std::chrono::minutes(1)), std::future_status::ready);
    EXPECT_EQ(running.get().exitStatus, 128 + SIGKILL);
    EXPECT_TRUE(platform::Process::runningPrograms().empty());
    // Its child went with it (killed with the group, it is gone or a zombie left to init; it may
    // take a moment to get there once its output has closed).
    auto childGone = [child] {
        std::string state;
        std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
        std::getline(stat, state);
        return state.empty() || state.find(") Z") != std::string::npos || state.find(") X") != std::string::npos;
    };
    for (int i = 0; i < 3000 && !childGone(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(childGone());

    EXPECT_EQ(run({"/bin/sh", {"-c", "exit 0"}}).launchError, ECANCELED);
}

// A process ends itself at once while four threads keep starting programs. The process that started
// it adopts what outlives it (a subreaper), so a program that finds its parent is no longer that
// process was neither killed nor prevented from starting, and says so.
TEST_F(ProcessTests, EndingTheProcessAtOnceLeavesNoProgramRunningWhileOthersKeepStarting) {
    const std::filesystem::path quick = root() / "quick.sh";
    const std::filesystem::path sleeper = root() / "sleeper.sh";
    const std::filesystem::path survivors = root() / "survivors";
    const std::filesystem::path told = root() / "told";
    std::ofstream(quick) << "read -r _ _ _ parent _ < /proc/$$/stat\n"
                         << "[ \"$parent\" = \"$1\" ] || echo $$ >> '" << survivors.string() << "'\n";
    std::ofstream(sleeper) << "exec sleep 30\n";

    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        std::filesystem::remove(told);
        pid_t adopter = ::fork();
        ASSERT_GE(adopter, 0);
        if (adopter == 0) {
            ::prctl(PR_SET_CHILD_SUBREAPER, 1);
            pid_t app = ::fork();
            if (app == 0) {
                ::alarm(60);  // a deadlock ends in a failure, not a hang
                const std::string self = std::to_string(::getpid());
                std::atomic<int> quickRuns{0};
                std::thread([&] { run({"/bin/sh", {sleeper.string()}}); }).detach();
                for (int i = 0; i < 4; ++i) {
                    std::thread([&] {
                        for (;;) {
                            run({"/bin/sh", {quick.string(), self}});
                            ++quickRuns;
                        }
                    }).detach();
                }
                auto sleeperRuns = [] {
                    auto running = platform::Process::runningPrograms();
                    return std::find(running.begin(), running.end(), "/bin/sh sleeper.sh") != running.end();
                };
                while (quickRuns < 10 + 10 * round || !sleeperRuns())
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                platform::Process::endProcessAndProgramsAtOnce(
                    7, [&](const std::string& program) { std::ofstream(told, std::ios::app) << program << "\n"; });
            }
            int status = 0;
            ::waitpid(app, &status, 0);
            // Everything that outlived it, down to the last, before the verdict.
            while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
            }
            ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(adopter, &status, 0), adopter);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 7);

        std::ifstream toldFile(told);
        std::vector<std::string> named;
        for (std::string line; std::getline(toldFile, line);) named.push_back(line);
        EXPECT_EQ(std::count(named.begin(), named.end(), "/bin/sh sleeper.sh"), 1);
        const auto quickOnes = std::count(named.begin(), named.end(), "/bin/sh quick.sh");
        EXPECT_LE(quickOnes, 4);
        EXPECT_EQ(named.size(), static_cast<std::size_t>(quickOnes + 1));
    }
    std::ifstream outlived(survivors);
    std::stringstream pids;
    pids << outlived.rdbuf();
    EXPECT_EQ(pids.str(), "") << "programs that outlived the process";
}

// A terminal's Ctrl-C again and again to the application's group while it starts programs: none
// of them is ended by it, even one caught before it was in a group of its own.
TEST_F(ProcessTests, InterruptsToTheApplicationsGroupEndNoProgramItStarts) {
    pid_t app = ::fork();
    ASSERT_GE(app, 0);
    if (app == 0) {
        ::setpgid(0, 0);
        ::alarm(60);
        struct sigaction quitting {};
        quitting.sa_handler = [](int) {};
        quitting.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &quitting, nullptr);
        std::atomic<bool> done{false};
        std::thread terminal([&] {
            while (!done) {
                ::kill(0, SIGINT);
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });
        int failed = 0;
        for (int i = 0; i < 300; ++i)
            if (run({"/bin/sh", {"-c", "exit 0"}}).exitStatus != 0) ++failed;
        done = true;
        terminal.join();
        ::_exit(failed > 100 ? 100 : failed);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(app, &status, 0), app);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "runs that failed, ended by an interrupt meant for the application";
}
