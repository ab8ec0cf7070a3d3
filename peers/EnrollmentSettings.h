#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace peers {

// What the enrollment service knows: its users, the directory's machine accounts, the answers
// scripted per request and the certificates it lists as revoked. Set through the in-process API
// and through the "enrollment" object of "peers.json":
//     {"enrollment": {
//        "domain": "tornvale.test",
//        "users": [{"login": "alice", "password": "...", "psk": "...", "signOnCode": "...",
//                   "validityDays": 365, "domain": "corp.example"}],
//        "machines": [{"name": "MAC01", "password": "..."}],
//        "errors": [{"type": "enroll", "request": 1, "error": 4, "detailedError": 1}],
//        "revoked": ["<Base64 of a certificate's SHA-1>"]}}
struct EnrollmentSettings {
    // One user: the login the app sends as "identity", and the secrets that may stand in its
    // type-0 challenge record. The browser sign-on code arrives without a login; it names the
    // user by itself. A pre-shared key is accepted with the login, or alone when no login came.
    struct User {
        std::string login;
        std::optional<std::string> password;
        std::optional<std::string> preSharedKey;
        std::optional<std::string> signOnCode;
        // Lifetime of the certificates issued to this user, from now (may be negative or a
        // fraction, so reuse and renewal by remaining validity can be tried).
        double validityDays = 365;
        // Domain of the user principal name "<login>@<domain>"; the service's when absent.
        std::optional<std::string> domain;
    };

    // A machine account of the directory: "computerIdentity" as the app sends it (without "$").
    struct Machine {
        std::string name;
        std::string password;
    };

    // The answer {"error": error, "detailedError": detailedError} for the n-th request of a type
    // ("enroll", "renew", "challengeRequest" or "preAuth"), every one of that type when
    // `request` is absent; "detailedError" is left out when absent.
    struct ScriptedError {
        std::string type;
        std::optional<int> request;
        int error = 0;
        std::optional<int> detailedError;
    };

    std::optional<std::string> domain;
    std::vector<User> users;
    std::vector<Machine> machines;
    std::vector<ScriptedError> errors;
    std::vector<std::string> revoked;  // Base64 SHA-1 digests

    // The "enrollment" object of the peers' script file; entries of a wrong form are skipped and
    // a missing or broken file gives empty settings.
    static EnrollmentSettings fromJson(const nlohmann::json& enrollment);
    static EnrollmentSettings fromScriptFile(const std::filesystem::path& file);

    // Ours first, then `later`'s: a lookup takes the first match.
    EnrollmentSettings followedBy(const EnrollmentSettings& later) const;

    const User* userWithLogin(const std::string& login) const;
    const Machine* machineNamed(const std::string& name) const;
    std::string domainOf(const User& user) const;
};

}  // namespace peers
