/*
 * Exercises ZVLogger in two stages: standard error of the test process is redirected into the
 * run's log file, and the log folder is packed into a zip on the Desktop. The redirect tests
 * change file descriptor 2 itself, so they log inside a scope whose StandardErrorGuard puts the
 * descriptor back before the file is read and checked. The archive tests lay out tools and log
 * files in SetUp, decide the answer to the administrator prompt beforehand, call createHelpFile
 * and read the zip back with minizip to compare entry names and contents.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "Controllers/ZVLogger.h"
#include "SimMacFixture.h"
#include "Utils/ZVExtensions.h"
#include "Utils/ZVUtils.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened yields an empty string, so a caller's search in the text fails as
// an ordinary expectation.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Points standard error somewhere else for the scope and puts the original back afterwards.
class StandardErrorGuard {
public:
    // Without a path the guard only saves the descriptor, and the code inside the scope may
    // redirect it. With a path, output is captured there from the start.
    explicit StandardErrorGuard(const fs::path& capture = {}) {
        // The duplicate keeps the original target open while descriptor 2 is replaced; without it
        // there would be nothing to return to.
        saved_ = ::dup(STDERR_FILENO);
        if (!capture.empty()) {
            int fd = ::open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, STDERR_FILENO);
            ::close(fd);
        }
    }
    // Runs at the end of the scope, also when a failed ASSERT returns early, so later tests get
    // their standard error back.
    ~StandardErrorGuard() {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }

private:
    // Owned duplicate of the original standard error, closed in the destructor once it has been
    // copied back.
    int saved_;
};

// name -> content of every entry of a zip archive.
std::map<std::string, std::string> zipEntries(const fs::path& archive) {
    std::map<std::string, std::string> entries;
    unzFile zip = unzOpen64(archive.c_str());
    // An archive that does not open gives an empty map, which then differs from the expected set
    // of names.
    if (!zip) return entries;
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        char name[512];
        unz_file_info64 info{};
        unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        // Sized from the archive's directory, so one read is asked for the whole entry.
        std::string content(info.uncompressed_size, '\0');
        unzOpenCurrentFile(zip);
        if (!content.empty()) unzReadCurrentFile(zip, content.data(), static_cast<unsigned>(content.size()));
        unzCloseCurrentFile(zip);
        // The key is the entry's full name in the archive; a folder prefix would show up here and
        // break the comparison of flat names.
        entries[name] = content;
    }
    unzClose(zip);
    return entries;
}

class ZVLoggerTest : public SimMacFixture {};

TEST_F(ZVLoggerTest, LogFileReceivesEveryLineOfTheRunIncludingChildProcesses) {
    ZVLogger logger;
    {
        // Has to come before the redirect, because the guard saves whatever descriptor 2 refers to
        // at this moment.
        StandardErrorGuard guard;
        platform::Log::setSink({});  // lines go to standard error, as in the app
        logger.startRedirectingLogs();
        ZVUtils::TVLLOG(MyTNLogLevelInfo, "first line %d", 1);
        ZVNSLog("a line without level");
        // A child process inherits descriptor 2, so its line reaches the file only if the
        // descriptor was redirected and not merely a stream object of this process.
        ASSERT_EQ(std::system("echo 'from a child process' >&2"), 0);
        logger.startRedirectingLogs();  // already open: keeps writing into the same file
        ZVUtils::TVLLOG(MyTNLogLevelError, "after the second start");
    }
    fs::path path = logger.logFilePath();
    EXPECT_EQ(path.filename(), "TORNVALEVANTREL.log");
    EXPECT_EQ(path.parent_path(), fs::path(ZVExtensions::tempLogDirectoryPath()));
    std::string log = readFile(path);
    // Text from before the second start must still be there, which shows that starting again did
    // not truncate the file.
    EXPECT_NE(log.find("_INFO::first line 1"), std::string::npos) << log;
    EXPECT_NE(log.find("a line without level"), std::string::npos);
    EXPECT_NE(log.find("from a child process"), std::string::npos);
    EXPECT_NE(log.find("_ERROR::after the second start"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // 077 masks the group and other permission bits: mode 0600 leaves 0, while 0644 would leave
    // 044 and fail.
    EXPECT_EQ(info.st_mode & 077, 0u) << "the log is readable by others";
}

TEST_F(ZVLoggerTest, LogFileThatCannotBeOpenedLeavesLoggingOnStandardError) {
    ZVLogger logger;
    fs::create_directories(logger.logFilePath());  // a folder where the file should be
    fs::path captured = root() / "stderr.txt";
    {
        // Captures from the start, so both the complaint about the log file and the later line can
        // be found in one place.
        StandardErrorGuard guard(captured);
        logger.startRedirectingLogs();
        platform::Log::setSink({});
        ZVNSLog("still logged");
    }
    std::string text = readFile(captured);
    EXPECT_NE(text.find("Opening log failed"), std::string::npos) << text;
    EXPECT_NE(text.find("still logged"), std::string::npos);
}

// The system report comes from a stand-in that answers only when run as root.
class ZVHelpArchiveTest : public SimMacFixture {
protected:
    void SetUp() override {
        SimMacFixture::SetUp();
        fs::path tools = root() / "test-tools";
        fs::create_directories(tools);
        // Links every tool except the profiler into a private folder. Writing the replacement
        // through a link would change the shared tool instead.
        for (const auto& entry : fs::directory_iterator(ZV_TOOLS_DIR))
            if (entry.path().filename() != "system_profiler")
                fs::create_symlink(fs::read_symlink(entry.path()), tools / entry.path().filename());
        // Without the privileged flag the script prints nothing and still exits with 0, so a
        // missing privilege shows up as an empty report, not as a failed command.
        std::ofstream(tools / "system_profiler")
            << "#!/bin/sh\n[ \"$SIMMAC_PRIVILEGED\" = 1 ] || exit 0\necho 'Hardware Overview:'\necho '  Model Name: "
               "MacBook Pro'\n";
        // A file made by a stream is not executable; the script needs the execute bit to be
        // started.
        fs::permissions(tools / "system_profiler", fs::perms::owner_all);
        ::setenv("SIMMAC_TOOLS_DIR", tools.c_str(), 1);
        fs::create_directories(root() / "var/log");
        std::ofstream(root() / "var/log/system.log") << "kernel: booted\n";
        std::ofstream(root() / "var/log/wifi.log") << "wifi: associated\n";
        std::ofstream(fs::path(ZVExtensions::tempLogDirectoryPath()) / "TORNVALEVANTREL.log") << "run log\n";
    }
};

TEST_F(ZVHelpArchiveTest, ArchiveOnTheDesktopHoldsTheLogFolderFlat) {
    struct Case {
        std::optional<bool> advancedLogging;
        std::set<std::string> entries;
    };
    // An absent preference gives the same entries as one switched on; only an explicit false
    // leaves out the two system logs.
    const Case cases[] = {
        {std::nullopt, {"TORNVALEVANTREL.log", "VT_Help.txt", "Systemlog.log", "wifi.log"}},
        {true, {"TORNVALEVANTREL.log", "VT_Help.txt", "Systemlog.log", "wifi.log"}},
        {false, {"TORNVALEVANTREL.log", "VT_Help.txt"}},
    };
    // Given before the loop because the report is expected in all three cases, advanced logging or
    // not.
    answerAdminPrompt(kAdminPassword);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.advancedLogging ? (*c.advancedLogging ? "on" : "off") : "absent");
        auto& defaults = platform::UserDefaults::standard();
        if (c.advancedLogging)
            defaults.setBool("ZVEnableAdvancedLoggingPreferenceKey", *c.advancedLogging);
        else
            defaults.removeObjectForKey("ZVEnableAdvancedLoggingPreferenceKey");
        // Copies of an earlier help file do not survive into one made without advanced logging.
        for (const char* stale : {"Systemlog.log", "wifi.log"})
            fs::remove(fs::path(ZVExtensions::tempLogDirectoryPath()) / stale);

        ZVErrorPtr error;
        std::optional<std::string> path = ZVLogger().createHelpFile(&error);
        ASSERT_TRUE(path);
        EXPECT_FALSE(error) << error->description();
        fs::path archive = *path;
        EXPECT_EQ(archive.parent_path(), home() / "Desktop");
        // The local time on the 12-hour clock.
        EXPECT_TRUE(std::regex_match(archive.filename().string(),
                                     std::regex(R"(Tornvale_Vantrel_Help_\d{4}-\d\d-\d\d_(0[1-9]|1[0-2]):\d\d:\d\d\.zip)")))
            << archive;
        auto entries = zipEntries(archive);
        std::set<std::string> names;
        for (const auto& [name, content] : entries) names.insert(name);
        // Compares the whole set, so an extra entry fails as much as a missing one.
        EXPECT_EQ(names, c.entries);
        EXPECT_EQ(entries["VT_Help.txt"], "Hardware Overview:\n  Model Name: MacBook Pro\n");
        EXPECT_EQ(entries["TORNVALEVANTREL.log"], "run log\n");
        // Asks first because operator[] would add an empty entry for a name the archive lacks.
        if (names.count("Systemlog.log")) {
            EXPECT_EQ(entries["Systemlog.log"], "kernel: booted\n");
            EXPECT_EQ(entries["wifi.log"], "wifi: associated\n");
        }
        // The file name is exact only to the second, so two turns may produce the same path;
        // removing the archive keeps the turns apart.
        fs::remove(archive);
    }
}

TEST_F(ZVHelpArchiveTest, RefusedAdministratorPasswordMakesNoArchive) {
    // No value stands for a prompt that is not answered with a password.
    answerAdminPrompt(std::nullopt);
    ZVErrorPtr error;
    EXPECT_FALSE(ZVLogger().createHelpFile(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, "Helpfile");
    EXPECT_EQ(error->code, -1);
    EXPECT_EQ(error->info("message"), "create help file failed");
    // Nothing may remain on the Desktop, not even a partly written archive.
    EXPECT_TRUE(fs::is_empty(home() / "Desktop"));
}

}  // namespace
