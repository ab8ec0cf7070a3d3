#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// One posted notification. `object` is the sender (may be null); the receiver knows its type
// from the notification's name, so `objectAs<T>()` is a plain cast.
struct Notification {
    std::string name;
    std::shared_ptr<void> object;
    std::map<std::string, std::string> userInfo;

    template <typename T>
    std::shared_ptr<T> objectAs() const {
        return std::static_pointer_cast<T>(object);
    }
};

// Observers by name and sender. A notification is delivered synchronously on the posting
// thread, to the observers registered when it was posted, in the order they registered.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;
    using ObserverId = std::uint64_t;

    // The process-wide centre.
    static NotificationCenter& defaultCenter();

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // An empty `name` matches every name; a null `sender` matches every sender.
    ObserverId addObserver(const std::string& name, const void* sender, Handler handler);
    // After this returns, the observer is not called again by deliveries that start later, and
    // one in progress on another thread skips it unless it has already begun the call.
    void removeObserver(ObserverId observer);

    void post(const std::string& name, std::shared_ptr<void> object = nullptr,
              std::map<std::string, std::string> userInfo = {});

private:
    struct Observer {
        ObserverId id;
        std::string name;
        const void* sender;
        std::shared_ptr<Handler> handler;
    };
    std::mutex mutex_;
    std::vector<Observer> observers_;
    ObserverId nextId_ = 1;
};

}  // namespace platform
