#pragma once
#include <optional>
#include <string>

#include "Utils/ZVError.h"

// The run's log file and the help archive. At launch standard error (where every log line goes)
// is pointed at "TORNVALEVANTREL.log" in the run's log folder; on request the log folder, a
// system report and (with advanced logging) copies of the system's logs are packed into a zip
// archive on the user's Desktop.
class ZVLogger {
public:
    static ZVLogger& sharedLogger();

    ZVLogger() = default;
    ZVLogger(const ZVLogger&) = delete;
    ZVLogger& operator=(const ZVLogger&) = delete;
    ~ZVLogger();

    // The log folder joined with "TORNVALEVANTREL.log".
    std::string logFilePath() const;

    // Makes standard error write into the log file. Done once: later calls find the file open.
    void startRedirectingLogs();

    // Builds the help archive and returns its path, or nothing when no archive was made (the
    // system report gave no output). The error, when any, goes to *error (may be null). Slow:
    // runs the system report as root. Call it off the main thread.
    std::optional<std::string> createHelpFile(ZVErrorPtr* error);

    // The shared logger forgets its log file (closing it), so the next test's launch opens its own.
    static void resetSharedLoggerForTesting();

    // Whether advanced logging is on: the user default absent or true.
    static bool advancedLoggingEnabled();

private:
    int logFileDescriptor_ = -1;
    bool redirectStarted_ = false;
};
