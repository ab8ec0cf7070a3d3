/*
 * Composes log lines, and answers which system version is running. Both logging calls format into
 * one buffer per thread and pass it to the platform log; only logFormat adds a level head. The
 * version checks build a "major.minor" text and hand it to numericCompare, since plain text order
 * would put "10.10" before "10.7".
 */
#include "Utils/ZVUtils.h"

#include <map>

#include "platform/Log.h"
#include "platform/OSVersion.h"

namespace {

// The calling thread's buffer for composing a log message, emptied for each message and reused
// from message to message (nothing that runs while a message is composed logs). A rare very long
// message does not keep its size for the rest of the thread's life.
std::string& messageBuffer() {
    // The reference stays good until the next call on the same thread, which empties the buffer.
    // Swapping with a new string gives the memory back once the capacity is above 65536 bytes;
    // clear alone would keep it.
    thread_local std::string buffer;
    if (buffer.capacity() > 64 * 1024) std::string().swap(buffer);
    buffer.clear();
    return buffer;
}

// The level's name with the two colons that follow it in every line.
std::string_view levelHead(int level) {
    switch (level) {
        case MyTNLogLevelDebug:
            return "_DEBUG::";
        case MyTNLogLevelInfo:
            return "_INFO::";
        case MyTNLogLevelError:
            return "_ERROR::";
        case MyTNLogLevelWarning:
            return "_WARNING::";
        default:
            return "::";
    }
}

}  // namespace

std::string NSStringFromMyTNLogLevel(int level) {
    std::string_view head = levelHead(level);
    // Cuts the two colons off: "_INFO::" gives "_INFO", and an unknown level gives an empty text.
    // Every head has at least two characters, so the subtraction cannot wrap round.
    return std::string(head.substr(0, head.size() - 2));
}

void ZVUtils::logFormat(int level, std::string_view format, std::span<const ZVFormatArg> args) {
    std::string& message = messageBuffer();
    ZVAppendFormatArgs(message, format, args);
    platform::Log::writeLine(levelHead(level), message);
}

void ZVNSLogFormat(std::string_view format, std::span<const ZVFormatArg> args) {
    std::string& message = messageBuffer();
    ZVAppendFormatArgs(message, format, args);
    platform::Log::writeLine(message);
}

int ZVUtils::osMajorVersion() {
    return platform::OSVersion::current().major;
}

int ZVUtils::osMinorVersion() {
    return platform::OSVersion::current().minor;
}

int ZVUtils::osMaintenanceVersion() {
    return platform::OSVersion::current().maintenance;
}

std::string ZVUtils::runningOSVersionString() {
    platform::OSVersion v = platform::OSVersion::current();
    return ZVStringWithFormat("%d.%d", v.major, v.minor);
}

std::string ZVUtils::runningOSFullVersionString() {
    platform::OSVersion v = platform::OSVersion::current();
    return ZVStringWithFormat("%d.%d.%d", v.major, v.minor, v.maintenance);
}

std::optional<std::string> ZVUtils::runningOSBuildModel() {
    static const std::map<std::string, std::string> names = {
        {"10.5", "Leopard"},  {"10.6", "Snow Leopard"}, {"10.7", "Lion"},       {"10.8", "Mountain Lion"},
        {"10.9", "Mavericks"}, {"10.10", "Yosemite"},   {"10.11", "El Capitan"}, {"10.12", "Sierra"},
        {"10.13", "High Sierra"}, {"10.14", "Mojave"},
    };
    // The key is the two-part version, so 10.14.6 is looked up as "10.14".
    auto it = names.find(runningOSVersionString());
    if (it == names.end()) return std::nullopt;
    return it->second;
}

int ZVUtils::numericCompare(std::string_view a, std::string_view b) {
    // Walks both texts together. For "10.10" and "10.7" the runs "10" and the dots are equal, then
    // "10" meets "7" and the longer run wins, giving 1.
    size_t i = 0, j = 0;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            size_t si = i, sj = j;
            while (i < a.size() && digit(a[i])) ++i;
            while (j < b.size() && digit(b[j])) ++j;
            std::string_view na = a.substr(si, i - si), nb = b.substr(sj, j - sj);
            while (na.size() > 1 && na.front() == '0') na.remove_prefix(1);
            while (nb.size() > 1 && nb.front() == '0') nb.remove_prefix(1);
            // With leading zeros gone, the longer run is the larger number, and runs of equal
            // length compare as text. Nothing is turned into an integer, so a run of any length
            // cannot overflow. "07" and "7" count as equal.
            if (na.size() != nb.size()) return na.size() < nb.size() ? -1 : 1;
            if (int c = na.compare(nb); c != 0) return c < 0 ? -1 : 1;
            continue;
        }
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    // One text ended while all before it was equal: the one with something left is later, so
    // "10.7.1" comes after "10.7".
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

bool ZVUtils::isRunningLeopard() {
    // The text holds no maintenance number, so every 10.5.x matches.
    return numericCompare(runningOSVersionString(), "10.5") == 0;
}

bool ZVUtils::isRunningLionOrGreater() {
    return numericCompare(runningOSVersionString(), "10.7") >= 0;
}

bool ZVUtils::isRunningMountainLionOrGreater() {
    return numericCompare(runningOSVersionString(), "10.8") >= 0;
}

bool ZVUtils::isRunningSierraOrGreater() {
    return numericCompare(runningOSVersionString(), "10.12") >= 0;
}

bool ZVUtils::isRunningHighSierraOrGreater() {
    return numericCompare(runningOSVersionString(), "10.13") >= 0;
}
