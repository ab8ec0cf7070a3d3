#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <future>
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

TEST_F(ProcessTests, MissingProgramIsALaunchErrorAndNoChildIsLeft) {
    auto missing = run({"/usr/bin/no-such-tool-here", {}});
    EXPECT_NE(missing.launchError, 0);

    run({"/bin/sh", {"-c", "exit 0"}});
    int status = 0;
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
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
