/*
 * Stores what the actions of a run hand to each other: credentials by UUID, installed paths,
 * configured networks and the joined network. Every method except sharedContext holds the one
 * mutex for its whole body, and the readers return copies. Two separate calls are not atomic
 * together, so a read followed by a write belongs in updateCredentialsForUUID or appendValidSsids.
 * An entry has to exist, through ensureCredentialsForUUID, before updateCredentialsForUUID can
 * change it.
 */
#include "Model/ZVActionsContext.h"

ZVActionsContext& ZVActionsContext::sharedContext() {
    static ZVActionsContext* context = new ZVActionsContext();  // never released, like the process's other singletons
    return *context;
}

std::optional<ZVCredentialsEntry> ZVActionsContext::credentialsForUUID(const std::string& uuid) const {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = credentials_.find(uuid);
    if (it == credentials_.end()) return std::nullopt;
    return it->second;
}

void ZVActionsContext::ensureCredentialsForUUID(const std::string& uuid) {
    std::lock_guard<std::mutex> guard(mutex_);
    // try_emplace leaves an existing entry as it is, so a repeated call does not wipe a login or
    // identity already stored.
    credentials_.try_emplace(uuid);
}

bool ZVActionsContext::updateCredentialsForUUID(const std::string& uuid,
                                                const std::function<void(ZVCredentialsEntry&)>& change) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = credentials_.find(uuid);
    if (it == credentials_.end()) return false;
    // The callback runs with the non-recursive mutex held, so it must not call back into this
    // context; it should only edit the entry it is given.
    change(it->second);
    return true;
}

std::map<std::string, ZVCredentialsEntry> ZVActionsContext::credentials() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return credentials_;
}

std::optional<ZVCredentialsEntry> ZVActionsContext::lastCredentialsEntry() const {
    std::lock_guard<std::mutex> guard(mutex_);
    if (credentials_.empty()) return std::nullopt;
    // The map is sorted by UUID text, so this is the greatest key and not the newest entry: with
    // "B2" added first and "A1" second, "B2" is returned.
    return credentials_.rbegin()->second;
}

void ZVActionsContext::removeAllCredentials() {
    std::lock_guard<std::mutex> guard(mutex_);
    credentials_.clear();
}

std::vector<std::string> ZVActionsContext::installedSoftwarePaths() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return installedSWPaths_;
}

void ZVActionsContext::addInstalledSoftwarePath(const std::string& path) {
    std::lock_guard<std::mutex> guard(mutex_);
    installedSWPaths_.push_back(path);
}

void ZVActionsContext::removeAllInstalledSoftwarePaths() {
    std::lock_guard<std::mutex> guard(mutex_);
    installedSWPaths_.clear();
}

std::optional<std::vector<std::shared_ptr<ZVSSID>>> ZVActionsContext::validSsids() const {
    std::lock_guard<std::mutex> guard(mutex_);
    // Copies the list but not the networks: the ZVSSID objects stay shared with other holders, and
    // this lock does not guard their fields.
    return validSsids_;
}

void ZVActionsContext::setValidSsids(std::optional<std::vector<std::shared_ptr<ZVSSID>>> ssids) {
    std::lock_guard<std::mutex> guard(mutex_);
    validSsids_ = std::move(ssids);
}

void ZVActionsContext::appendValidSsids(const std::vector<std::shared_ptr<ZVSSID>>& ssids) {
    std::lock_guard<std::mutex> guard(mutex_);
    // A nil list counts as empty here, and the result is always set: appending an empty list to
    // nil leaves an empty list, no longer nil.
    std::vector<std::shared_ptr<ZVSSID>> combined = validSsids_.value_or(std::vector<std::shared_ptr<ZVSSID>>{});
    combined.insert(combined.end(), ssids.begin(), ssids.end());
    validSsids_ = std::move(combined);
}

std::optional<std::string> ZVActionsContext::connectedSSID() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return connectedSSID_;
}

void ZVActionsContext::setConnectedSSID(std::optional<std::string> ssid) {
    std::lock_guard<std::mutex> guard(mutex_);
    connectedSSID_ = std::move(ssid);
}

void ZVActionsContext::resetForTesting() {
    std::lock_guard<std::mutex> guard(mutex_);
    credentials_.clear();
    installedSWPaths_.clear();
    validSsids_.reset();
    connectedSSID_.reset();
}
