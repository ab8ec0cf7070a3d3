#pragma once
#include <string>
#include <utility>
#include <vector>

namespace peers {

// One request as it reached the peers, byte for byte.
struct PeerRequest {
    std::string time;      // UTC, ISO 8601 with milliseconds
    std::string scheme;    // "http" or "https"
    std::string listener;  // which listener took it: "http", "https", "https-selfsigned", ...
    std::string method;
    std::string path;      // without the query
    std::string target;    // path and query as sent
    std::vector<std::pair<std::string, std::string>> headers;  // in the order received
    std::string body;
    std::string endpoint;  // the endpoint's name; empty when no endpoint has that path
    int requestNumber = 0; // 1 for the endpoint's first request

    std::string header(const std::string& name) const;  // first of that name, any case; "" if none
};

}  // namespace peers
