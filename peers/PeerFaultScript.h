#pragma once
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "PeerAnswer.h"

namespace peers {

// One scripted change of an endpoint's answer: for its n-th request (1 = the first), or for
// every request when `requestNumber` is absent.
struct PeerFault {
    std::string endpoint;
    std::optional<int> requestNumber;
    PeerAnswer answer;
};

// The faults and answers set for the endpoints: through the in-process API and through
// "peers.json" in the peers' folder, which is read at every request so a person can change it
// while the peers run. The file reads
//     {"answers": {"report": {"status": 202, "contentType": "text/plain", "body": "thanks"}},
//      "faults": [{"endpoint": "report", "request": 2, "status": 500, "body": "<html>..."},
//                 {"endpoint": "reportXML", "delaySeconds": 90},
//                 {"endpoint": "report", "request": 3, "drop": true}]}
// A fault of the API comes before one of the file; the first that matches applies.
class PeerFaultScript {
public:
    explicit PeerFaultScript(std::filesystem::path file) : file_(std::move(file)) {}

    void setAnswer(const std::string& endpoint, const PeerAnswer& answer);
    void addFault(const PeerFault& fault);
    void clear();

    // The endpoint's answer for its request number `n`: `own`, changed by the configured answer
    // (API, then file) and then by the first matching fault.
    PeerAnswer answerFor(const std::string& endpoint, int n, const PeerAnswer& own) const;

    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, PeerAnswer>> answers_;
    std::vector<PeerFault> faults_;
};

}  // namespace peers
