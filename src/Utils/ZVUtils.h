#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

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
void ZVNSLogFormat(std::string_view format, std::span<const ZVFormatArg> args);

// System facts and the logging call. Never instantiated.
class ZVUtils {
public:
    ZVUtils() = delete;

    // Writes one line "LEVEL::message" through the system log call. No level threshold.
    template <typename... Args>
    static void TVLLOG(int level, std::string_view format, const Args&... args) {
        logFormat(level, format, ZVMakeFormatArgs(args...));
    }
    // The message is composed in a buffer of the calling thread, reused from line to line.
    static void logFormat(int level, std::string_view format, std::span<const ZVFormatArg> args);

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

    // ---- machine and network facts ----
    // The OS build text ("18G103") through sysctl, cached for the process once a real answer came.
    static std::optional<std::string> runningOSBuildVersion();
    // The hardware UUID, or nil.
    static std::optional<std::string> runningDeviceIdentifier();
    // "64-bit" on an x86_64 machine, else "32-bit".
    static std::string runningDevice();
    // "dual-band", "2.4ghz", "5ghz" or nil; kept in the user default "deviceRadioBand" across runs.
    static std::optional<std::string> runningDeviceSupportedWirelessBand();
    static bool doesDeviceSupport5ghz(const std::vector<std::string>& phyModes,
                                      const std::vector<std::string>& supportedChannels);
    static bool doesDeviceSupport2Dot4ghz(const std::vector<std::string>& phyModes,
                                          const std::vector<std::string>& supportedChannels);
    // The network services: service id -> dictionary with its "Interface" entry.
    static nlohmann::ordered_json networkDicts();
    // BSD names of every service whose interface type is "Ethernet" (Wi-Fi included).
    static std::vector<std::string> allAdapters();
    // The interface entry's value under `name` of the service whose device is `deviceName`.
    static std::optional<std::string> propertyWithName(const std::string& name, const std::string& deviceName);
    // The general form: the first service whose interface entry has `matchValue` under `matchKey`.
    static std::optional<std::string> propertyWithName(const std::string& name, const std::string& matchKey,
                                                       const std::string& matchValue);
    // BSD name of the Wi-Fi interface (the last one when several), cached once found; nil without Wi-Fi.
    static std::optional<std::string> wirelessInterfaceName();
    static std::optional<std::vector<uint8_t>> macAddressForInterfaceWithName(const std::string& bsdName);
    // "%02X:%02X:%02X:%02X:%02X:%02X" of exactly six bytes, else nil.
    static std::optional<std::string> macAddressStringForMacAddress(const std::optional<std::vector<uint8_t>>& bytes);
    static std::optional<std::string> macAddressStringForInterfaceName(const std::string& bsdName);
    // Nil on a Mac without Wi-Fi (never another interface's address).
    static std::optional<std::string> wirelessMacAddress();
    // The interface's first IPv4 address, dotted, or nil.
    static std::optional<std::string> ipAddressForInterfaceWithName(const std::string& bsdName);
    static std::optional<std::string> wirelessInerfaceIpAddress();
    // The system's 802.1X client tool (a macOS path).
    static std::string pathForEAPOLClient();
    // The application that handles "mailto:", or nil.
    static std::optional<std::string> defaultMailingApplication();

    // Forgets the process-lifetime caches (Wi-Fi interface name, OS build text) so tests start clean.
    static void resetCachesForTesting();

    // Compares two texts as the system's numeric comparison does: runs of digits compare as
    // numbers ("10.10" is later than "10.7"). Returns -1, 0 or 1.
    static int numericCompare(std::string_view a, std::string_view b);
};

template <typename... Args>
void ZVNSLog(std::string_view format, const Args&... args) {
    ZVNSLogFormat(format, ZVMakeFormatArgs(args...));
}
