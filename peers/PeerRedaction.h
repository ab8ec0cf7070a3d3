#pragma once
#include <set>
#include <string>

#include <nlohmann/json.hpp>

namespace peers {

// What the file record keeps of a request that carries secrets: passwords, pre-shared keys,
// sign-on codes and challenge values are replaced by "<redacted>", wherever they stand in a JSON
// body (at any depth), in a form body or query, and in credential headers.
class PeerRedaction {
public:
    static constexpr const char* kRedacted = "<redacted>";

    // Names of JSON keys, form fields and query parameters whose values are secrets (compared
    // without regard to case). Services add their own names.
    static void addSecretName(const std::string& name);
    static bool isSecretName(const std::string& name);
    static bool isSecretHeader(const std::string& name);

    // The body as the record keeps it: JSON with its secrets replaced, a form body likewise, any
    // other body unchanged.
    static std::string redactedBody(const std::string& body, const std::string& contentType);
    // "/p?a=1&password=x" -> "/p?a=1&password=<redacted>"
    static std::string redactedTarget(const std::string& target);
    static void redactJson(nlohmann::ordered_json& value);
};

}  // namespace peers
