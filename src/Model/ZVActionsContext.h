#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Keychain.h"

class ZVSSID;

// Keys of a credentials entry, as the documents and reports name them.
inline constexpr char ZVCredentialsLoginKey[] = "login";
inline constexpr char ZVCredentialsPasswordKey[] = "pass";
inline constexpr char ZVCredentialsUserDescriptionKey[] = "userDescription";
inline constexpr char ZVCredentialsIdentityKey[] = "identity";
inline constexpr char ZVCredentialsCommonNameKey[] = "common_name";
inline constexpr char ZVCredentialsSANNameKey[] = "SANName";
inline constexpr char ZVInstalledSWPathKey[] = "installed_software_paths";

// The values of one credentials entry of the document, kept under its UUID. Absent values are
// simply not set. Held in memory only: never written to disk or to the log.
struct ZVCredentialsEntry {
    std::optional<std::string> login;            // "login": typed in the prompt, trimmed
    std::optional<std::string> pass;             // "pass": password or pre-shared key, trimmed
    std::optional<std::string> userDescription;  // "userDescription"
    platform::KeychainIdentityRef identity;      // "identity": the enrolled or reused identity
    std::optional<std::string> commonName;       // "common_name": "" when enrollment gave none
    std::optional<std::string> sanName;          // "SANName": "" when enrollment gave none
};

// The process-wide run-time context: the values that the actions of a run hand to each other.
// It has no logic of its own. The prompt runs on the main thread and operations on their own
// threads, so every access goes through one lock and readers get copies (snapshots), never
// references into the shared maps and lists.
class ZVActionsContext {
public:
    // The one instance, made on first use (safely from any thread) and kept for the process.
    static ZVActionsContext& sharedContext();

    // ---- credentials, by the UUID of their ZVCredentials ----
    // A copy of the entry, or nothing when there is none.
    std::optional<ZVCredentialsEntry> credentialsForUUID(const std::string& uuid) const;
    // Makes an empty entry under the UUID when there is none (the credentials prompt does this).
    void ensureCredentialsForUUID(const std::string& uuid);
    // Changes an existing entry under the lock; false (and nothing made) when there is none.
    bool updateCredentialsForUUID(const std::string& uuid, const std::function<void(ZVCredentialsEntry&)>& change);
    // A copy of the whole map.
    std::map<std::string, ZVCredentialsEntry> credentials() const;
    // "The" entry for readers that have no UUID: the last one in the map's order.
    std::optional<ZVCredentialsEntry> lastCredentialsEntry() const;
    void removeAllCredentials();

    // ---- paths of software installed in this run ("installed_software_paths") ----
    std::vector<std::string> installedSoftwarePaths() const;
    void addInstalledSoftwarePath(const std::string& path);
    void removeAllInstalledSoftwarePaths();

    // ---- the Wi-Fi networks configured successfully in this run (nil until the first) ----
    std::optional<std::vector<std::shared_ptr<ZVSSID>>> validSsids() const;
    void setValidSsids(std::optional<std::vector<std::shared_ptr<ZVSSID>>> ssids);
    // Replaces the list by the previous one followed by `ssids`, in one step.
    void appendValidSsids(const std::vector<std::shared_ptr<ZVSSID>>& ssids);

    // ---- the network joined; nil before a connection and after a failed one ----
    std::optional<std::string> connectedSSID() const;
    void setConnectedSSID(std::optional<std::string> ssid);

    // Empties everything, as at process start (tests start from a clean context).
    void resetForTesting();

private:
    ZVActionsContext() = default;

    mutable std::mutex mutex_;
    std::map<std::string, ZVCredentialsEntry> credentials_;
    std::vector<std::string> installedSWPaths_;
    std::optional<std::vector<std::shared_ptr<ZVSSID>>> validSsids_;
    std::optional<std::string> connectedSSID_;
};
