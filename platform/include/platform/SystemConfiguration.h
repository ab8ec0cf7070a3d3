#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Authorization.h"

// The system's network configuration, as SystemConfiguration reports it.
namespace platform::SystemConfiguration {

// Keys of a network service dictionary and of its interface entry.
inline constexpr const char* kSCCompInterface = "Interface";
inline constexpr const char* kSCPropNetInterfaceType = "Type";
inline constexpr const char* kSCPropNetInterfaceHardware = "Hardware";
inline constexpr const char* kSCPropNetInterfaceDeviceName = "DeviceName";
inline constexpr const char* kSCPropUserDefinedName = "UserDefinedName";
inline constexpr const char* kSCNetworkInterfaceTypeIEEE80211 = "IEEE80211";

// The preferences' network services (kSCPrefNetworkServices): service id -> service dictionary
// with an "Interface" entry holding Type, Hardware, DeviceName and UserDefinedName, in the order
// the machine lists them. `clientName` names the caller, as the system asks.
nlohmann::ordered_json networkServices(const std::string& clientName);

// Every network interface of the system (SCNetworkInterfaceCopyAll), in the system's order.
struct NetworkInterface {
    std::string bsdName;
    std::string type;  // kSCNetworkInterfaceTypeIEEE80211 for Wi-Fi, "Ethernet" for wired
};
std::vector<NetworkInterface> allNetworkInterfaces();

// ---- The system's network preferences (SCPreferences) -----------------------------------------

// Top-level keys of the preferences and entries of a network service.
inline constexpr const char* kSCPrefNetworkServices = "NetworkServices";
inline constexpr const char* kSCPrefCurrentSet = "CurrentSet";
inline constexpr const char* kSCPrefSets = "Sets";
inline constexpr const char* kSCEntNetProxies = "Proxies";

// Keys of a service's proxies dictionary.
inline constexpr const char* kSCPropNetProxiesHTTPEnable = "HTTPEnable";
inline constexpr const char* kSCPropNetProxiesHTTPProxy = "HTTPProxy";
inline constexpr const char* kSCPropNetProxiesHTTPPort = "HTTPPort";
inline constexpr const char* kSCPropNetProxiesProxyAutoDiscoveryEnable = "ProxyAutoDiscoveryEnable";
inline constexpr const char* kSCPropNetProxiesProxyAutoConfigEnable = "ProxyAutoConfigEnable";
inline constexpr const char* kSCPropNetProxiesProxyAutoConfigURLString = "ProxyAutoConfigURLString";

// Status codes of the preferences calls (SCError).
inline constexpr int kSCStatusOK = 0;
inline constexpr int kSCStatusFailed = 1001;
inline constexpr int kSCStatusInvalidArgument = 1002;
inline constexpr int kSCStatusAccessError = 1003;
inline constexpr int kSCStatusNoKey = 1004;
inline constexpr int kSCStatusLocked = 1006;
inline constexpr int kSCStatusNeedLock = 1007;
inline constexpr int kSCStatusPrefsBusy = 3002;
inline constexpr int kSCStatusStale = 3005;

// The status of the calling thread's last failed preferences call (SCError), and its text
// (SCErrorString: "Permission denied" for kSCStatusAccessError).
int SCError();
std::string SCErrorString(int status);

// A session on the system's network preferences. Values are property-list values as JSON
// (dictionaries keep their order; integers and booleans stay apart). Reads see the file as it was
// when first read in this session (until synchronize); changes stay in the session until
// commitChanges writes them, and take effect once applyChanges is called.
//
// Writing needs root: a session made without an administrator authorization (in a process that
// is not privileged itself) can read, but its lock, commit and apply fail with
// kSCStatusAccessError. A commit fails with kSCStatusStale when the file changed since the
// session read it.
class SCPreferences {
public:
    virtual ~SCPreferences() = default;

    // SCPreferencesCreateWithAuthorization: `name` names the caller; `authorization` may be null.
    static std::shared_ptr<SCPreferences> createWithAuthorization(
        const std::string& name, std::shared_ptr<const platform::Authorization::Ref> authorization);
    // The same for another preferences file of the system, named by its identifier (a file name
    // in /Library/Preferences/SystemConfiguration, e.g. "com.apple.airport.preferences.plist");
    // null for an identifier that is no plain file name.
    static std::shared_ptr<SCPreferences> createWithAuthorization(
        const std::string& name, const std::string& prefsID,
        std::shared_ptr<const platform::Authorization::Ref> authorization);

    // Each call returns false on failure; SCError() then tells why.
    virtual bool lock(bool wait) = 0;
    virtual bool unlock() = 0;
    // nullopt (kSCStatusNoKey) when the key is absent.
    virtual std::optional<nlohmann::ordered_json> getValue(const std::string& key) = 0;
    virtual bool setValue(const std::string& key, const nlohmann::ordered_json& value) = 0;
    virtual bool commitChanges() = 0;
    virtual bool applyChanges() = 0;
    // Forgets what this session read and changed without committing; the next read sees the file.
    virtual void synchronize() = 0;
};

}  // namespace platform::SystemConfiguration
