#include "platform/NotificationCenter.h"

#include <algorithm>

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* center = new NotificationCenter;  // lives past exit for late posts
    return *center;
}

NotificationCenter::ObserverId NotificationCenter::addObserver(const std::string& name, const void* sender,
                                                               Handler handler) {
    std::lock_guard<std::mutex> guard(mutex_);
    ObserverId id = nextId_++;
    observers_.push_back(Observer{id, name, sender, std::make_shared<Handler>(std::move(handler))});
    return id;
}

void NotificationCenter::removeObserver(ObserverId observer) {
    std::shared_ptr<Handler> dropped;  // released outside the lock: it may own the observer
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = std::find_if(observers_.begin(), observers_.end(),
                           [&](const Observer& o) { return o.id == observer; });
    if (it == observers_.end()) return;
    dropped = std::move(it->handler);
    observers_.erase(it);
}

void NotificationCenter::post(const std::string& name, std::shared_ptr<void> object,
                              std::map<std::string, std::string> userInfo) {
    const Notification notification{name, std::move(object), std::move(userInfo)};
    std::vector<ObserverId> matching;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (const Observer& o : observers_)
            if ((o.name.empty() || o.name == name) && (!o.sender || o.sender == notification.object.get()))
                matching.push_back(o.id);
    }
    // Handlers run without the lock (they may add or remove observers); each is looked up again
    // just before its call so one removed by an earlier handler is skipped.
    for (ObserverId id : matching) {
        std::shared_ptr<Handler> handler;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            auto it = std::find_if(observers_.begin(), observers_.end(),
                                   [&](const Observer& o) { return o.id == id; });
            if (it == observers_.end()) continue;
            handler = it->handler;
        }
        (*handler)(notification);
    }
}

}  // namespace platform
