#pragma once
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The enrollment service's JSON answer (enroll, renew, pre-authentication, challenge exchange) as
// the credentials operation reads it. "error" and "detailedError" are read as integers (numbers,
// a fraction cut off, or texts that begin with one); a value beyond ±kErrorNumberLimit makes the
// whole answer unreadable, as a body that is not JSON is, so no failure code is made from it.
// So does nesting kMaxNesting levels deep.
struct ZVEnrollmentAnswer {
    static constexpr long kErrorNumberLimit = 1000000;
    static constexpr int kMaxNesting = 64;

    bool readable = false;
    nlohmann::json object;                          // the document; null when unreadable
    std::optional<long> error;                      // "error"
    std::optional<long> detailedError;              // "detailedError"
    std::optional<int> combinedCode;                // error * 100 + detailedError, when both are given
    std::vector<std::string> revokedCertificates;   // the texts of "enrollAttributes"."Revoked-Certificates"
    std::optional<std::string> issuedCertificate;   // the first text of "signedCertificates"

    static ZVEnrollmentAnswer read(const std::string& body);
};
