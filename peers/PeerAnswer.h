#pragma once
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace peers {

// What an endpoint answers, or what a scripted fault changes about it: each field that is set
// replaces the endpoint's own. `location` is sent as the "Location" header (with a 3xx status, a
// redirect); `delaySeconds` waits before answering (a delay longer than the client's time-out
// makes it give up); `drop` closes the connection without any answer.
struct PeerAnswer {
    std::optional<int> status;
    std::optional<std::string> contentType;
    std::optional<std::string> body;
    std::optional<std::string> location;
    std::optional<double> delaySeconds;
    bool drop = false;

    // Fields present in `over` replace ours.
    PeerAnswer overriddenBy(const PeerAnswer& over) const;

    // {"status": 500, "contentType": "text/html", "body": "...", "location": "http://...",
    //  "delaySeconds": 90, "drop": true};
    // wrong types are ignored.
    static PeerAnswer fromJson(const nlohmann::json& object);
    nlohmann::json toJson() const;
};

}  // namespace peers
