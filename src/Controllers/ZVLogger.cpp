/*
 * Points standard error at a log file and, on request, packs the folder holding that file into a
 * zip archive. startRedirectingLogs opens the log once and duplicates its descriptor onto standard
 * error, so later log lines land in the folder. createHelpFile runs the system report first, then
 * puts the report and the copied system logs into the same folder, and zips last so that the
 * archive holds them together with the log. The shared state is the folder on disk and the one
 * open descriptor.
 */
#include "Controllers/ZVLogger.h"

#include <fcntl.h>
#include <minizip/zip.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "Utils/CommandLine/ZVAuthorizationManager.h"
#include "Utils/CommandLine/ZVCommandLineScript.h"
#include "Utils/ZVExtensions.h"
#include "Utils/ZVStartupStandardError.h"
#include "Utils/ZVUtils.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kLogFileName = "TORNVALEVANTREL.log";
constexpr const char* kHelpTextName = "VT_Help.txt";
constexpr const char* kAdvancedLoggingKey = "ZVEnableAdvancedLoggingPreferenceKey";

void writeToStandardError(const char* text) {
    ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

std::optional<std::string> readWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    // Inserting an empty buffer sets the fail bit on `out`, not on `in`, so an empty file comes
    // back as an empty string and not as nullopt.
    if (in.bad()) return std::nullopt;
    return out.str();
}

// Writes through a temporary file and a rename, so a reader never sees half a file.
bool writeFileAtomically(const fs::path& path, const std::string& content, std::string* failure) {
    // The temporary file sits beside its target ("wifi.log" is written as "wifi.log.tmp") because
    // a rename cannot cross file systems.
    fs::path tmp = path;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << content;
        // Flushed before the check, since buffered bytes can still fail to reach a full disk. The
        // block then closes the stream before the rename.
        out.flush();
        if (!out) {
            if (failure) *failure = "could not write " + tmp.string();
            std::error_code ec;
            fs::remove(tmp, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) {
        // The message is taken before remove, which overwrites `ec`.
        if (failure) *failure = ec.message();
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

bool isASCII(const std::string& text) {
    // Where char is signed, a byte such as 0xE9 is negative and would pass the comparison without
    // the cast.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Copies one of the system's logs into the log folder; a log that cannot be read is skipped.
void copySystemLog(const std::string& macPath, const fs::path& destination, const char* failureFormat) {
    std::error_code ec;
    // The old copy goes first, so a log that cannot be read this time does not leave an earlier
    // copy for the archive.
    fs::remove(destination, ec);
    auto text = readWholeFile(platform::Paths::resolve(macPath));
    if (!text || text->empty() || !isASCII(*text)) return;
    std::string failure;
    if (!writeFileAtomically(destination, *text, &failure))
        ZVNSLog(failureFormat, ZVMakeError("NSCocoaErrorDomain", 512, {{"message", failure}}));
}

// "yyyy-MM-dd_hh:mm:ss" in local time; hh is the 12-hour clock.
std::string helpArchiveTimeStamp() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%I:%M:%S", &local);
    return stamp;
}

// Writes every entry of the folder into a new zip archive, each stored flat under its file name
// and deflated with the default level.
bool zipFolderFlat(const fs::path& folder, const fs::path& archive) {
    zipFile zip = zipOpen64(archive.c_str(), APPEND_STATUS_CREATE);
    if (!zip) return false;
    bool ok = true;
    std::error_code ec;
    std::vector<fs::path> entries;
    // Subfolders are left out, since entries are stored without a path.
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec)) entries.push_back(entry.path());
    // Directory order is unspecified; sorting gives the archive a stable order of entries.
    std::sort(entries.begin(), entries.end());
    for (const auto& path : entries) {
        auto content = readWholeFile(path);
        if (!content) {
            // One bad file marks the result as failed but does not stop the others from being
            // stored.
            ok = false;
            continue;
        }
        zip_fileinfo info{};
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // Entries carry the time of archiving, not the file's own. The month stays 0 to 11, while
        // the year is given in full: 124 becomes 2024.
        info.tmz_date.tm_sec = static_cast<unsigned>(local.tm_sec);
        info.tmz_date.tm_min = static_cast<unsigned>(local.tm_min);
        info.tmz_date.tm_hour = static_cast<unsigned>(local.tm_hour);
        info.tmz_date.tm_mday = static_cast<unsigned>(local.tm_mday);
        info.tmz_date.tm_mon = static_cast<unsigned>(local.tm_mon);
        info.tmz_date.tm_year = static_cast<unsigned>(local.tm_year + 1900);
        std::string name = path.filename().string();
        if (zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION, content->size() >= 0xffffffffu ? 1 : 0) != ZIP_OK) {
            ok = false;
            continue;
        }
        if (!content->empty() &&
            zipWriteInFileInZip(zip, content->data(), static_cast<unsigned>(content->size())) != ZIP_OK)
            ok = false;
        if (zipCloseFileInZip(zip) != ZIP_OK) ok = false;
    }
    // Closing writes the zip's central directory, so a failure here counts even when every entry
    // was written.
    if (zipClose(zip, nullptr) != ZIP_OK) ok = false;
    return ok;
}

}  // namespace

ZVLogger& ZVLogger::sharedLogger() {
    static ZVLogger* logger = new ZVLogger();  // kept for the whole process, like the log file
    return *logger;
}

void ZVLogger::resetSharedLoggerForTesting() {
    ZVLogger& logger = sharedLogger();
    // Standard error holds its own duplicate, so it goes on writing to the old log until the next
    // startRedirectingLogs.
    if (logger.logFileDescriptor_ >= 0) ::close(logger.logFileDescriptor_);
    logger.logFileDescriptor_ = -1;
    logger.redirectStarted_ = false;
}

ZVLogger::~ZVLogger() {
    if (logFileDescriptor_ >= 0) ::close(logFileDescriptor_);
}

std::string ZVLogger::logFilePath() const {
    return (fs::path(ZVExtensions::tempLogDirectoryPath()) / kLogFileName).string();
}

void ZVLogger::startRedirectingLogs() {
    std::string path = logFilePath();
    if (logFileDescriptor_ < 0) {
        // The log can hold user names and addresses: only the user may read it.
        logFileDescriptor_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (logFileDescriptor_ < 0) {
            writeToStandardError("Opening log failed\n");
            return;
        }
    }
    // What must outlive the log folder still reaches the standard error the user started us with.
    ZVStartupStandardError::keep();
    // dup2 leaves close-on-exec off on the copy, so programs started later inherit the log as
    // their standard error although the original descriptor is closed for them.
    if (::dup2(logFileDescriptor_, STDERR_FILENO) < 0) {
        writeToStandardError("Couldn't redirect stderr\n");
        return;
    }
    redirectStarted_ = true;
}

bool ZVLogger::advancedLoggingEnabled() {
    auto& defaults = platform::UserDefaults::standard();
    return !defaults.hasKey(kAdvancedLoggingKey) || defaults.boolForKey(kAdvancedLoggingKey);
}

std::optional<std::string> ZVLogger::createHelpFile(ZVErrorPtr* error) {
    fs::path logFolder = ZVExtensions::tempLogDirectoryPath();

    ZVCommandLineScript report("system_profiler", ZVAuthorizationManager::authorization());
    report.execute();
    std::optional<std::string> output = report.output();
    if (!output || output->empty()) {
        if (error) *error = ZVMakeError("Helpfile", -1, {{"message", "create help file failed"}});
        return std::nullopt;
    }

    std::error_code ec;
    // Removed before the new report is written, so a failed write cannot leave an earlier report
    // in the archive.
    fs::remove(logFolder / kHelpTextName, ec);

    if (advancedLoggingEnabled()) {
        copySystemLog("/var/log/system.log", logFolder / "Systemlog.log", "Failed save system log %@");
        copySystemLog("/var/log/wifi.log", logFolder / "wifi.log", "Failed save wifi log %@");
    }

    std::string stamp = helpArchiveTimeStamp();
    ZVUtils::TVLLOG(MyTNLogLevelInfo, "help file time stamp %@", stamp);

    std::string failure;
    if (!writeFileAtomically(logFolder / kHelpTextName, *output, &failure)) {
        // A failed report does not stop the archive, so a path can come back together with an
        // error. A zip failure below replaces this error.
        if (error) *error = ZVMakeError("NSCocoaErrorDomain", 512, {{"message", failure}});
    }

    fs::path desktop = fs::path(ZVExtensions::userHomeDirectoryPath()) / "Desktop";
    fs::path archive = desktop / ZVStringWithFormat("Tornvale_Vantrel_Help_%@.zip", stamp);
    if (!zipFolderFlat(logFolder, archive)) {
        if (error) *error = ZVMakeError("Helpfile", -10, {{"message", "failed to create log archive"}});
    }
    return archive.string();
}
