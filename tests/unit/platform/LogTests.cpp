/*
 * Checks the log's real output by sending standard error to a file and reading that file back. One
 * test has several threads write at once and matches every line against the full prefix; the other
 * follows when batched lines reach the file. The redirect has to be in place before the first line
 * is written, and the file is reopened for each look, so a test can see what has arrived so far.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "SimMacFixture.h"
#include "platform/Log.h"
#include "platform/ProcessInfo.h"

namespace fs = std::filesystem;

namespace {

// Points standard error at a file for the life of the guard, with no sink, as in the application.
class StandardErrorToFile {
public:
    // The duplicate keeps the original standard error open, so that the destructor can put it back
    // after descriptor 2 has been replaced.
    explicit StandardErrorToFile(const fs::path& path) : saved_(::dup(STDERR_FILENO)) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
        platform::Log::setSink({});
    }
    ~StandardErrorToFile() {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }

private:
    int saved_;
};

// A file that cannot be opened gives an empty list, the same as an empty file.
std::vector<std::string> linesOf(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class LogTests : public SimMacFixture {};

TEST_F(LogTests, EveryLineHasTheDateTimeProcessAndThreadPrefixAndStaysWholeAcrossThreads) {
    fs::path file = root() / "stderr.log";
    {
        StandardErrorToFile redirect(file);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([t] {
                for (int i = 0; i < 200; ++i)
                    platform::Log::writeLine("_INFO::", "thread " + std::to_string(t) + " line " + std::to_string(i));
            });
        for (auto& thread : threads) thread.join();
    }
    std::vector<std::string> lines = linesOf(file);
    ASSERT_EQ(lines.size(), 800u);
    // The whole line has to match, so two lines mixed together fail here. The two captured groups
    // are the thread number and that thread's line number.
    const std::regex shape(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )" + platform::ProcessInfo::processName() + R"(\[)" +
                           std::to_string(::getpid()) + R"(:\d+\] _INFO::thread (\d) line (\d+))");
    // Holds the line number expected next from each thread. Threads may interleave freely, but
    // each one must count from 0 to 199 without a gap.
    std::vector<int> next(4, 0);
    for (const auto& line : lines) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, shape)) << line;
        int thread = std::stoi(match[1]);
        EXPECT_EQ(std::stoi(match[2]), next[thread]++) << "lines of one thread keep their order";
    }
}

TEST_F(LogTests, ABatchWritesItsLinesWholeAndInOrderWhenItEnds) {
    fs::path file = root() / "stderr.log";
    StandardErrorToFile redirect(file);
    {
        platform::Log::Batch batch;
        for (int i = 0; i < 3; ++i) platform::Log::writeLine("batched " + std::to_string(i));
        {
            platform::Log::Batch inner;  // batches nest: the outer one decides when lines go out
            platform::Log::writeLine("nested");
        }
        EXPECT_TRUE(linesOf(file).empty()) << "lines are gathered while the batch lives";
        // Another thread is not part of this thread's batch.
        std::thread([] { platform::Log::writeLine("other thread"); }).join();
        EXPECT_EQ(linesOf(file).size(), 1u);
    }
    std::vector<std::string> lines = linesOf(file);
    ASSERT_EQ(lines.size(), 5u);
    // Index 0 is the other thread's line, which went out while the batch was still open, so the
    // batched lines start at index 1.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(lines[1 + i].ends_with("] batched " + std::to_string(i))) << lines[1 + i];
    EXPECT_TRUE(lines[4].ends_with("] nested"));

    // A burst larger than the gathering size goes out in pieces, every line whole.
    {
        platform::Log::Batch batch;
        for (int i = 0; i < 3000; ++i) platform::Log::writeLine(std::string(100, 'x') + std::to_string(i));
    }
    lines = linesOf(file);
    // The file still holds the 5 earlier lines, and the burst adds 3000.
    ASSERT_EQ(lines.size(), 3005u);
    EXPECT_TRUE(lines.back().ends_with(std::string(100, 'x') + "2999"));
}

}  // namespace
