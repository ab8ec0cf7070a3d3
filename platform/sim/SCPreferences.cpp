// The SCPreferences session over the machine's preferences.plist.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "Machine.h"
#include "PropertyList.h"
#include "SystemPreferencesFile.h"
#include "platform/SystemConfiguration.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace platform::SystemConfiguration {
namespace {

// The last failure on this thread. Success does not reset it, so it means something only right
// after a call that failed.
thread_local int tLastError = kSCStatusOK;

constexpr const char* kPreferencesDirectory = "/Library/Preferences/SystemConfiguration";

bool fail(int status) {
    tLastError = status;
    return false;
}

// A process started with the run's authorization is root already.
bool privilegedProcess() {
    const char* p = std::getenv("SIMMAC_PRIVILEGED");
    return p && std::string(p) == "1";
}

// A file that cannot be opened reads as empty, so load() and stale() see no difference between
// missing and empty.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One session: the file is read at the first getValue or setValue, edited in memory and written by
// commitChanges. The raw bytes last read are kept to notice writes by others. If two sessions load
// the file and the first commits a change, the second's commit fails as stale until it calls
// synchronize, which drops its edits.
class SimSCPreferences final : public SCPreferences {
public:
    // An empty identifier is the network preferences (preferences.plist); another names a file of
    // its own beside it, as the system keeps com.apple.airport.preferences.plist.
    SimSCPreferences(std::string name, std::string prefsID, std::shared_ptr<const Authorization::Ref> authorization)
        : name_(std::move(name)), prefsID_(std::move(prefsID)), authorization_(std::move(authorization)) {}
    ~SimSCPreferences() override { releaseFileLock(); }

    bool lock(bool wait) override {
        if (!authorized()) return fail(kSCStatusAccessError);
        // Another flock would use a new descriptor and conflict with the one already held, so with
        // `wait` the session would block on itself.
        if (lockFd_ >= 0) return fail(kSCStatusLocked);
        if (int status = takeFileLock(wait); status != kSCStatusOK) return fail(status);
        // Compared only once the lock is held; earlier, another session could still write between
        // the check and the lock. A session that has loaded nothing cannot be stale.
        if (stale()) {
            releaseFileLock();
            return fail(kSCStatusStale);
        }
        return true;
    }

    bool unlock() override {
        if (lockFd_ < 0) return fail(kSCStatusNeedLock);
        releaseFileLock();
        return true;
    }

    // Reads this session's copy: its own uncommitted values are seen, later writes by others are
    // not.
    std::optional<ordered_json> getValue(const std::string& key) override {
        load();
        if (!prefs_.contains(key)) {
            fail(kSCStatusNoKey);
            return std::nullopt;
        }
        return prefs_[key];
    }

    bool setValue(const std::string& key, const ordered_json& value) override {
        if (key.empty() || value.is_null()) return fail(kSCStatusInvalidArgument);
        // Loading has to come before the edit; a later load would overwrite it, and without any
        // load a commit would drop the file's other keys.
        load();
        prefs_[key] = value;
        changed_ = true;
        return true;
    }

    bool commitChanges() override {
        if (!authorized()) return fail(kSCStatusAccessError);
        // Without a lock of its own the commit takes one, waiting as needed, and gives it back at
        // the end. A lock taken through lock() stays held.
        const bool implicitLock = lockFd_ < 0;
        if (implicitLock) {
            if (int status = takeFileLock(true); status != kSCStatusOK) return fail(status);
        }
        int status = kSCStatusOK;
        // Tested before changed_, so a stale session fails even when it has nothing to write.
        if (stale()) {
            status = kSCStatusStale;
        } else if (changed_) {
            const fs::path target = file();
            if (simmac::writePropertyListFile(target, prefs_)) {
                // Reads back what was just written so that the session's own commit does not make
                // it stale for the next one.
                loadedBytes_ = readAll(target);
                changed_ = false;
            } else {
                // changed_ stays true here, so a later commit tries the write again.
                status = kSCStatusFailed;
            }
        }
        if (implicitLock) releaseFileLock();
        return status == kSCStatusOK ? true : fail(status);
    }

    // Only records the apply under the session's name; it does not commit pending edits.
    bool applyChanges() override {
        if (!authorized()) return fail(kSCStatusAccessError);
        simmac::recordSystemPreferencesApplied(name_);
        return true;
    }

    // Discards uncommitted edits and makes the next getValue or setValue read the file again. A
    // held lock is kept.
    void synchronize() override {
        loaded_ = false;
        changed_ = false;
        loadedBytes_.clear();
        prefs_ = ordered_json::object();
    }

private:
    fs::path file() const {
        if (prefsID_.empty()) return simmac::systemPreferencesFile();
        // relative_path strips the leading slash; joining an absolute path would replace root()
        // altogether.
        return simmac::root() / fs::path(kPreferencesDirectory).relative_path() / prefsID_;
    }

    bool authorized() const { return authorization_ != nullptr || privilegedProcess(); }

    void load() {
        if (loaded_) return;
        loadedBytes_ = readAll(file());
        auto value = simmac::propertyListFromBytes(loadedBytes_);
        // A damaged file reads as empty preferences, as the system treats it.
        prefs_ = value && value->is_object() ? *value : ordered_json::object();
        loaded_ = true;
    }

    // The file changed under this session since it was read.
    bool stale() const { return loaded_ && readAll(file()) != loadedBytes_; }

    // The lock sits on a file of its own because a commit puts a new file in place of the
    // preferences, and a lock on the old one would not stop those opening the new one.
    int takeFileLock(bool wait) {
        fs::path lockFile = simmac::root() / "var/run" / ((prefsID_.empty() ? "preferences.plist" : prefsID_) + ".lock");
        std::error_code ec;
        fs::create_directories(lockFile.parent_path(), ec);
        int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return kSCStatusFailed;
        if (::flock(fd, wait ? LOCK_EX : (LOCK_EX | LOCK_NB)) != 0) {
            // Saved first because close may change errno.
            int saved = errno;
            ::close(fd);
            return saved == EWOULDBLOCK ? kSCStatusPrefsBusy : kSCStatusFailed;
        }
        lockFd_ = fd;
        return kSCStatusOK;
    }

    void releaseFileLock() {
        if (lockFd_ < 0) return;
        ::flock(lockFd_, LOCK_UN);
        ::close(lockFd_);
        lockFd_ = -1;
    }

    std::string name_;
    std::string prefsID_;
    std::shared_ptr<const Authorization::Ref> authorization_;
    bool loaded_ = false;
    bool changed_ = false;
    // The file's exact bytes at the last load or commit, which stale() compares with the file.
    std::string loadedBytes_;
    ordered_json prefs_ = ordered_json::object();
    int lockFd_ = -1;
};

}  // namespace

std::shared_ptr<SCPreferences> SCPreferences::createWithAuthorization(
    const std::string& name, std::shared_ptr<const Authorization::Ref> authorization) {
    return std::make_shared<SimSCPreferences>(name, std::string(), std::move(authorization));
}

// Gives nullptr for an unusable identifier, without setting SCError.
std::shared_ptr<SCPreferences> SCPreferences::createWithAuthorization(
    const std::string& name, const std::string& prefsID, std::shared_ptr<const Authorization::Ref> authorization) {
    // An identifier is a file name in the preferences folder, never a path.
    if (prefsID.empty() || prefsID.find('/') != std::string::npos || prefsID == "." || prefsID == "..") return nullptr;
    return std::make_shared<SimSCPreferences>(name, prefsID, std::move(authorization));
}

int SCError() {
    return tLastError;
}

std::string SCErrorString(int status) {
    switch (status) {
        case kSCStatusOK: return "Success!";
        case kSCStatusFailed: return "Failed!";
        case kSCStatusInvalidArgument: return "Invalid argument";
        case kSCStatusAccessError: return "Permission denied";
        case kSCStatusNoKey: return "No such key";
        case kSCStatusLocked: return "Lock already held";
        case kSCStatusNeedLock: return "Lock required for this operation";
        case kSCStatusPrefsBusy: return "Preferences update currently in progress";
        case kSCStatusStale: return "Write attempted on stale version of object";
        default: return "Unknown error";
    }
}

}  // namespace platform::SystemConfiguration
