#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Utils/ZVFormat.h"

// Log levels of the one logging call. Note the order: 2 is error, 3 is warning.
enum MyTNLogLevel : int {
    MyTNLogLevelDebug = 0,
    MyTNLogLevelInfo = 1,
    MyTNLogLevelError = 2,
    MyTNLogLevelWarning = 3,
};

std::string NSStringFromMyTNLogLevel(int level);

// The system log call without a level name: the line lands in the same log as TVLLOG's.
template <typename... Args>
void ZVNSLog(std::string_view format, const Args&... args);
void ZVNSLogLine(const std::string& message);

// System facts and the logging call. Never instantiated.
class ZVUtils {
public:
    ZVUtils() = delete;

    // Writes one line "LEVEL::message" through the system log call. No level threshold.
    template <typename... Args>
    static void TVLLOG(int level, std::string_view format, const Args&... args) {
        log(level, ZVStringWithFormat(format, args...));
    }
    static void log(int level, const std::string& message);

    // ---- OS version ----
    static int osMajorVersion();
    static int osMinorVersion();
    static int osMaintenanceVersion();
    static std::string runningOSVersionString();      // "%d.%d"
    static std::string runningOSFullVersionString();  // "%d.%d.%d"
    static std::optional<std::string> runningOSBuildModel();  // release name, nil outside the table
    static bool isRunningLeopard();
    static bool isRunningLionOrGreater();
    static bool isRunningMountainLionOrGreater();
    static bool isRunningSierraOrGreater();
    static bool isRunningHighSierraOrGreater();

    // ---- files and commands ----
    // Removes every entry of the home folder whose name contains "ZelvaneTemp" (this run's
    // temporary folder and earlier runs' leftovers). Always true.
    static bool removeTempFolder();
    // Runs the program as the user with one pipe for standard output and error; returns all it
    // printed. No exit status, no error, no time limit.
    static std::string runCommand(const std::string& path, const std::vector<std::string>& args);
    // True when the logged-in user is in the group "admin" (asked on every call).
    static bool isAdminUser();

    // Forgets the process-lifetime caches (Wi-Fi interface name, OS build text) so tests start clean.
    static void resetCachesForTesting();

    // Compares two texts as the system's numeric comparison does: runs of digits compare as
    // numbers ("10.10" is later than "10.7"). Returns -1, 0 or 1.
    static int numericCompare(std::string_view a, std::string_view b);
};

template <typename... Args>
void ZVNSLog(std::string_view format, const Args&... args) {
    ZVNSLogLine(ZVStringWithFormat(format, args...));
}
