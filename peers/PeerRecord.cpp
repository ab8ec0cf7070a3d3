/*
 * Turns each received request into one redacted JSON line on disk and one unredacted copy in
 * memory, both written by add(). A single mutex guards the file append and the vector, and the
 * queries return copies, so callers never hold references into shared state. add() signals a
 * condition variable that waitForRequests() sleeps on, which lets a test block until traffic
 * arrives.
 */
#include "PeerRecord.h"

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "PeerRedaction.h"

namespace peers {

std::string PeerRecord::fileLine(const PeerRequest& request) {
    nlohmann::ordered_json line = nlohmann::ordered_json::object();
    line["time"] = request.time;
    line["scheme"] = request.scheme;
    line["listener"] = request.listener;
    line["method"] = request.method;
    line["path"] = request.path;
    line["target"] = PeerRedaction::redactedTarget(request.target);
    line["endpoint"] = request.endpoint;
    line["requestNumber"] = request.requestNumber;
    // An array of [name, value] pairs rather than an object, so a header sent twice keeps both
    // entries.
    nlohmann::ordered_json headers = nlohmann::ordered_json::array();
    for (const auto& [name, value] : request.headers)
        headers.push_back({name, PeerRedaction::isSecretHeader(name) ? std::string(PeerRedaction::kRedacted) : value});
    line["headers"] = std::move(headers);
    line["body"] = PeerRedaction::redactedBody(request.body, request.header("Content-Type"));
    // dump() escapes newlines inside strings, which keeps the record to one line. The replace
    // handler substitutes invalid UTF-8 in a binary body, where the default handler would throw.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void PeerRecord::add(const PeerRequest& request) {
    std::string line = fileLine(request) + "\n";
    std::lock_guard<std::mutex> guard(mutex_);
    // One write per line under the lock: lines of concurrent requests never interleave.
    int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ssize_t written = ::write(fd, line.data(), line.size());
        (void)written;
        ::close(fd);
    }
    // Memory is updated after the file, so a waiter woken by the notification looks at the file
    // after the write was tried. A file that cannot be opened does not keep the request out of
    // memory.
    requests_.push_back(request);
    added_.notify_all();
}

std::vector<PeerRequest> PeerRecord::requests() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return requests_;
}

std::vector<PeerRequest> PeerRecord::requestsTo(const std::string& endpoint) const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<PeerRequest> matching;
    for (const auto& request : requests_)
        if (request.endpoint == endpoint) matching.push_back(request);
    return matching;
}

bool PeerRecord::waitForRequests(const std::string& endpoint, size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate recounts under the lock on every wake-up, so requests that came before the
    // call count too, and a count of 0 returns true at once.
    return added_.wait_for(lock, limit, [&] {
        size_t n = 0;
        for (const auto& request : requests_)
            if (request.endpoint == endpoint) ++n;
        return n >= count;
    });
}

}  // namespace peers
