#pragma once
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Utils/ZVError.h"

class ZVCertificatePinning;

// What one exchange with the enrollment service gave.
struct ZVEnrollmentReply {
    bool pinned = false;       // sent by the pinned client
    long status = 0;           // the HTTP status; 0 without an answer
    std::string body;
    std::string contentType;
    ZVErrorPtr error;          // transport failure, or (pinned) an answer the client rejected
    // The body as a readable answer of the service (ZVEnrollmentAnswer), when it is one.
    std::optional<nlohmann::json> object() const;
};

// How the credentials operation's three exchanges (pre-authentication, challenge exchange,
// enroll or renew) reach the enrollment service: a plain JSON POST with this Mac's default trust,
// or, from 10.8 with a pinning in the document and a URL that is not "http:", a client that
// checks the server's whole chain against the pinned certificate or public key while the TLS
// handshake runs, follows no redirect, and rejects answers that are not a 2xx JSON document.
class ZVEnrollmentTransport {
public:
    ZVEnrollmentTransport() = delete;

    static bool usesPinnedClient(const std::string& url, const std::shared_ptr<ZVCertificatePinning>& pinning);

    // Posts the compact JSON text to the URL and waits for the answer.
    static ZVEnrollmentReply post(const std::string& url, const std::string& jsonBody,
                                  const std::shared_ptr<ZVCertificatePinning>& pinning);

    // "Accept-Language" and "User-Agent" of the pinned client.
    static std::string acceptLanguageHeader();
    static std::string userAgentHeader();
};
