#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "SimMacFixture.h"
#include "platform/Process.h"

namespace fs = std::filesystem;

namespace {

const std::string kProbe = std::string(ZV_BINARY_DIR) + "/zv-sanitizer-probe";

// The folder of the log_path that every test's environment gives the sanitizers
// ("<build>/sanitizer-reports").
std::optional<fs::path> reportsFolder() {
    for (const char* variable : {"UBSAN_OPTIONS", "TSAN_OPTIONS", "ASAN_OPTIONS"}) {
        const char* options = std::getenv(variable);
        if (!options) continue;
        std::string text = options;
        size_t at = text.find("log_path=");
        if (at == std::string::npos) continue;
        std::string path = text.substr(at + 9, text.find(':', at) - at - 9);
        return fs::path(path).parent_path();
    }
    return std::nullopt;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// A report raised in a process a test started, whose standard error is the application's log
// (which the fixture deletes), lands in the reports folder whose reports fail the test run.
class SanitizerReportTests : public SimMacFixture {};

TEST_F(SanitizerReportTests, ReportOfAStartedProcessLandsInTheReportsFolderNotInTheAppLog) {
    std::string built = platform::Process::run({kProbe, {"--built-with"}}).output;
    built.erase(built.find_last_not_of("\n") + 1);
    std::optional<fs::path> folder = reportsFolder();
    if (built.empty() || !folder) GTEST_SKIP() << "only in a sanitizer build";

    struct Kind {
        const char* name;
        const char* sanitizer;
        const char* report;
    } kinds[] = {
        {"undefined", "undefined", "runtime error: signed integer overflow"},
        {"address", "address", "heap-buffer-overflow"},
        {"thread", "thread", "data race"},
    };
    for (const auto& kind : kinds) {
        if (built.find(kind.sanitizer) == std::string::npos) continue;
        SCOPED_TRACE(kind.name);
        auto run = platform::Process::run({kProbe, {kind.name}});
        EXPECT_NE(run.exitStatus, 0) << "the report stops the process";
        const std::string pid = run.output.substr(0, run.output.find('\n'));
        ASSERT_FALSE(pid.empty());
        std::vector<fs::path> reports;
        for (const auto& entry : fs::directory_iterator(*folder))
            if (entry.path().extension() == "." + pid) reports.push_back(entry.path());
        ASSERT_EQ(reports.size(), 1u) << "no report of process " << pid << " in " << *folder;
        EXPECT_NE(readFile(reports[0]).find(kind.report), std::string::npos) << readFile(reports[0]);
        // The probe's own log (its temporary folder is named after its process id).
        std::vector<fs::path> logs;
        for (const auto& entry : fs::recursive_directory_iterator(home() / ("ZelvaneTemp" + pid)))
            if (entry.path().filename() == "TORNVALEVANTREL.log") logs.push_back(entry.path());
        ASSERT_EQ(logs.size(), 1u) << "the probe sends its standard error into its log";
        EXPECT_EQ(readFile(logs[0]).find(kind.report), std::string::npos) << "the report went into the log";
        // Planted on purpose: left there it would count as a finding of the run.
        fs::remove(reports[0]);
    }
}
