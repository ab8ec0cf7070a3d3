#pragma once
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "PeerRequest.h"

namespace peers {

// Every request the peers received: in memory with its exact bytes (for tests in the same
// process), and as one JSON line each in "requests.jsonl" (time, scheme, method, path, headers,
// body) with its secrets redacted (for tests, and for the person running the demo).
class PeerRecord {
public:
    explicit PeerRecord(std::filesystem::path file) : file_(std::move(file)) {}

    void add(const PeerRequest& request);

    std::vector<PeerRequest> requests() const;
    std::vector<PeerRequest> requestsTo(const std::string& endpoint) const;
    // Waits (up to `limit`) until `count` requests reached the endpoint; true when they did.
    bool waitForRequests(const std::string& endpoint, size_t count, std::chrono::milliseconds limit) const;

    const std::filesystem::path& file() const { return file_; }
    // The line the file keeps for a request.
    static std::string fileLine(const PeerRequest& request);

private:
    std::filesystem::path file_;
    mutable std::mutex mutex_;
    mutable std::condition_variable added_;
    std::vector<PeerRequest> requests_;
};

}  // namespace peers
