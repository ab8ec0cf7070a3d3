/*
 * Gathers facts about the machine and its network from shell commands, the system configuration
 * and the platform layer. The build text and the Wi-Fi interface name are cached behind one mutex;
 * the radio band is kept in the user defaults instead. The service lookups fetch the service list
 * anew on each call and read it through interfaceValue. The Wi-Fi address methods first find the
 * interface name, then ask for that interface, so without Wi-Fi they stop early with nil.
 */
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "Utils/CommandLine/ZVCommandLineScript.h"
#include "Utils/ZVExtensions.h"
#include "Utils/ZVUtils.h"
#include "platform/LaunchServices.h"
#include "platform/Network.h"
#include "platform/Paths.h"
#include "platform/ProcessInfo.h"
#include "platform/SystemConfiguration.h"
#include "platform/UserDefaults.h"

namespace SC = platform::SystemConfiguration;

namespace {

constexpr const char* kDeviceRadioBandKey = "deviceRadioBand";

// Process-lifetime caches. The app reads them from several threads, so they sit behind a lock.
std::mutex gCacheMutex;
std::optional<std::string> gWirelessInterfaceName;
std::optional<std::string> gOSBuildVersion;

// Splits as the system's componentsSeparatedByString does: empty pieces are kept.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
    // "a::b" split at ":" gives "a", "" and "b", and an empty text gives one empty piece, so the
    // result is never empty. The separator must not be empty, or start would not move on and the
    // loop would not end.
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

// The number at the start of a text after white space, 0 when there is none (intValue's rule).
long leadingInteger(const std::string& text) {
    // " 36" gives 36: strtol skips the blank left over from splitting a list at its commas, and
    // stops at the first character that is not a digit.
    return std::strtol(text.c_str(), nullptr, 10);
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
    for (const auto& item : list)
        if (item == value) return true;
    return false;
}

std::optional<std::string> runUserScript(const std::string& script) {
    ZVCommandLineScript runner(script, nullptr);
    runner.execute();
    return runner.output();
}

// The one line of system_profiler's Wi-Fi report that the grep pattern picks, split after its ":".
std::string profilerValue(const std::string& pattern) {
    // The pattern goes into the shell command as it is, between double quotes, so callers must
    // pass plain fixed words. Only the piece between the first and second colon is returned; a
    // missing line or colon gives an empty text.
    auto output = runUserScript("system_profiler SPAirPortDataType | grep \"" + pattern + "\"");
    if (!output || output->empty()) return {};
    auto pieces = split(*output, ":");
    return pieces.size() >= 2 ? pieces[1] : std::string();
}

std::optional<std::string> interfaceValue(const nlohmann::ordered_json& service, const std::string& key) {
    // The order of the checks matters: reading a missing key of a const JSON object is undefined,
    // and get throws on a value that is not a string. Anything unexpected becomes nil, so callers
    // can compare the result directly.
    if (!service.is_object() || !service.contains(SC::kSCCompInterface)) return std::nullopt;
    const auto& interface = service[SC::kSCCompInterface];
    if (!interface.is_object() || !interface.contains(key) || !interface[key].is_string()) return std::nullopt;
    return interface[key].get<std::string>();
}

}  // namespace

std::optional<std::string> ZVUtils::runningOSBuildVersion() {
    {
        // The lock covers only the look at the cache and, further down, the store. It is not held
        // while the command runs, so other threads are not kept waiting; two threads may both ask
        // the first time, and the later one stores its answer over the first.
        std::lock_guard<std::mutex> guard(gCacheMutex);
        if (gOSBuildVersion) return gOSBuildVersion->empty() ? std::nullopt : gOSBuildVersion;
    }
    // sysctl prints "kern.osversion: 18G103"; the second field cut at the blank is the build, and
    // the trim takes off the line end.
    auto output = runUserScript("sysctl kern.osversion | cut -d ' ' -f 2");
    if (!output) return std::nullopt;
    std::string build = ZVExtensions::trimmedWhitespace(*output);
    // A directory-service hiccup is not an answer: ask again next time.
    if (build.find("DS Error") != std::string::npos) return std::nullopt;
    std::lock_guard<std::mutex> guard(gCacheMutex);
    gOSBuildVersion = build;
    return build.empty() ? std::nullopt : std::optional<std::string>(build);
}

std::optional<std::string> ZVUtils::runningDeviceIdentifier() {
    return platform::Network::platformUUID();
}

std::string ZVUtils::runningDevice() {
    return platform::ProcessInfo::machineArchitecture() == "x86_64" ? "64-bit" : "32-bit";
}

bool ZVUtils::doesDeviceSupport5ghz(const std::vector<std::string>& phyModes,
                                    const std::vector<std::string>& supportedChannels) {
    // Both signs are needed: mode "a" or "ac", and a channel number above 11. Modes "a" and "n"
    // with channels "1" and "36" give true; the same modes with an empty channel list give false.
    if (phyModes.empty() || !(contains(phyModes, "a") || contains(phyModes, "ac"))) return false;
    for (const auto& channel : supportedChannels)
        if (leadingInteger(channel) > 11) return true;
    return false;
}

bool ZVUtils::doesDeviceSupport2Dot4ghz(const std::vector<std::string>& phyModes,
                                        const std::vector<std::string>& /*supportedChannels*/) {
    // The modes alone decide here; the channel list is not looked at.
    return !phyModes.empty() && (contains(phyModes, "b") || contains(phyModes, "g") || contains(phyModes, "n"));
}

std::optional<std::string> ZVUtils::runningDeviceSupportedWirelessBand() {
    auto& defaults = platform::UserDefaults::standard();
    // A stored band ends the call before any command runs, so the slow system report is read only
    // while the default is missing or empty.
    if (auto stored = defaults.stringForKey(kDeviceRadioBandKey); stored && !stored->empty()) return stored;

    // " 802.11 a/b/g/n/ac\n": the third space-separated piece holds the modes.
    std::vector<std::string> modes;
    // The value begins with a blank, so the first piece is empty, "802.11" is the second and the
    // modes are the third. With fewer pieces the list stays empty and both band checks answer
    // false.
    auto modeWords = split(profilerValue("Supported PHY Modes"), " ");
    if (modeWords.size() >= 3) modes = split(modeWords[2], "/");
    std::vector<std::string> channels;
    std::string channelText = profilerValue("Supported Channels");
    if (!channelText.empty()) channels = split(channelText, ",");

    bool fiveGHz = doesDeviceSupport5ghz(modes, channels);
    bool twoGHz = doesDeviceSupport2Dot4ghz(modes, channels);
    std::optional<std::string> band;
    if (fiveGHz && twoGHz)
        band = "dual-band";
    else if (twoGHz)
        band = "2.4ghz";
    else if (fiveGHz)
        band = "5ghz";

    // Without a band the key is removed, so nothing stale stays behind and the next call measures
    // again.
    if (band)
        defaults.setString(kDeviceRadioBandKey, *band);
    else
        defaults.removeObjectForKey(kDeviceRadioBandKey);
    defaults.synchronize();
    return band;
}

nlohmann::ordered_json ZVUtils::networkDicts() {
    return SC::networkServices("Tornvale");
}

std::vector<std::string> ZVUtils::allAdapters() {
    std::vector<std::string> adapters;
    // Held in a local so that the entries stay alive while the loop refers to them.
    const nlohmann::ordered_json services = networkDicts();
    for (const auto& service : services) {
        // A service without an interface type yields nil, which differs from "Ethernet", so it is
        // passed over too. An Ethernet service without a device name is left out of the list.
        if (interfaceValue(service, SC::kSCPropNetInterfaceType) != "Ethernet") continue;
        if (auto device = interfaceValue(service, SC::kSCPropNetInterfaceDeviceName)) adapters.push_back(*device);
    }
    return adapters;
}

std::optional<std::string> ZVUtils::propertyWithName(const std::string& name, const std::string& deviceName) {
    return propertyWithName(name, SC::kSCPropNetInterfaceDeviceName, deviceName);
}

std::optional<std::string> ZVUtils::propertyWithName(const std::string& name, const std::string& matchKey,
                                                     const std::string& matchValue) {
    const nlohmann::ordered_json services = networkDicts();
    for (const auto& service : services) {
        // The first match ends the search even when it has no value under name: the answer is then
        // nil, and later services are not tried.
        if (interfaceValue(service, matchKey) == matchValue) return interfaceValue(service, name);
    }
    return std::nullopt;
}

std::optional<std::string> ZVUtils::wirelessInterfaceName() {
    {
        std::lock_guard<std::mutex> guard(gCacheMutex);
        // Only a found name is stored, so while there is no Wi-Fi interface each call lists the
        // interfaces again and can notice one that appears later.
        if (gWirelessInterfaceName) return gWirelessInterfaceName;
    }
    std::optional<std::string> found;
    for (const auto& interface : SC::allNetworkInterfaces())
        if (interface.type == SC::kSCNetworkInterfaceTypeIEEE80211 && !interface.bsdName.empty())
            found = interface.bsdName;
    if (found) {
        std::lock_guard<std::mutex> guard(gCacheMutex);
        gWirelessInterfaceName = found;
    }
    return found;
}

std::optional<std::vector<uint8_t>> ZVUtils::macAddressForInterfaceWithName(const std::string& bsdName) {
    return platform::Network::macAddress(bsdName);
}

std::optional<std::string> ZVUtils::macAddressStringForMacAddress(const std::optional<std::vector<uint8_t>>& bytes) {
    // The size check keeps the six index reads below in range. Each byte takes two upper-case
    // digits, so 10 becomes "0A".
    if (!bytes || bytes->size() != 6) return std::nullopt;
    const auto& b = *bytes;
    return ZVStringWithFormat("%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
}

std::optional<std::string> ZVUtils::macAddressStringForInterfaceName(const std::string& bsdName) {
    return macAddressStringForMacAddress(macAddressForInterfaceWithName(bsdName));
}

std::optional<std::string> ZVUtils::wirelessMacAddress() {
    auto name = wirelessInterfaceName();
    if (!name) return std::nullopt;
    return macAddressStringForInterfaceName(*name);
}

std::optional<std::string> ZVUtils::ipAddressForInterfaceWithName(const std::string& bsdName) {
    // Entries of the same interface in another family, or without an address, are passed over.
    for (const auto& entry : platform::Network::interfaceAddresses())
        if (entry.name == bsdName && entry.family == platform::Network::AddressFamily::IPv4 && entry.address)
            return entry.address;
    return std::nullopt;
}

std::optional<std::string> ZVUtils::wirelessInerfaceIpAddress() {
    auto name = wirelessInterfaceName();
    if (!name) return std::nullopt;
    return ipAddressForInterfaceWithName(*name);
}

std::string ZVUtils::pathForEAPOLClient() {
    static const char* kContentsPath =
        "/System/Library/SystemConfiguration/EAPOLController.bundle/Contents/Resources/eapolclient";
    static const char* kFlatPath = "/System/Library/SystemConfiguration/EAPOLController.bundle/Resources/eapolclient";
    std::error_code ec;
    // The check looks at the resolved path, but the plain macOS path is returned, so a caller that
    // opens the file must resolve it itself. The flat path is the fallback and is not checked.
    // With the error code, exists reports a failure as false instead of throwing.
    if (std::filesystem::exists(platform::Paths::resolve(kContentsPath), ec)) return kContentsPath;
    return kFlatPath;
}

std::optional<std::string> ZVUtils::defaultMailingApplication() {
    auto application = platform::LaunchServices::applicationForURL("mailto:");
    if (!application) TVLLOG(MyTNLogLevelError, "Can not get default mailing application");
    return application;
}

void ZVUtils::resetCachesForTesting() {
    // Both caches go under one lock. The stored radio band is not touched, as it lives in the user
    // defaults.
    std::lock_guard<std::mutex> guard(gCacheMutex);
    gWirelessInterfaceName.reset();
    gOSBuildVersion.reset();
}
