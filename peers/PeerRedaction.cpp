/*
 * Replaces secret values by matching names, in JSON trees, in "name=value" pairs and in headers.
 * JSON keys and pairs are checked against one process-wide set of lower-case names that
 * addSecretName() extends, while headers have a fixed list of their own. redactedBody() chooses
 * between the JSON walk and the pair scan, and redactedTarget() uses the same pair scan for
 * queries.
 */
#include "PeerRedaction.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace peers {
namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// bytes above 127 would be where char is signed.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::mutex gNamesMutex;
// Callers must hold gNamesMutex for as long as they use the returned reference. Entries must be
// lower case, since lookups lower the name first.
std::set<std::string>& names() {
    static std::set<std::string> secretNames = {"password", "pass", "passwd", "passphrase", "psk",
                                                "presharedkey", "pre-shared-key", "authcode", "signoncode",
                                                "code", "challenge", "challenges", "secret", "pkcs12pass"};
    return secretNames;
}

// "a=1&b=2" with the secret fields' values replaced.
std::string redactedPairs(const std::string& text) {
    std::string out;
    size_t start = 0;
    // The bound is <= so that an empty last pair still gets its turn: "pin=1&" yields "pin=1",
    // then "&", then an empty pair at start 6, and comes out unchanged. "user=a&password=x"
    // becomes "user=a&password=<redacted>".
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        std::string pair = text.substr(start, end - start);
        size_t equals = pair.find('=');
        if (equals != std::string::npos && PeerRedaction::isSecretName(pair.substr(0, equals)))
            pair = pair.substr(0, equals + 1) + PeerRedaction::kRedacted;
        out += pair;
        if (end == text.size()) break;
        out += '&';
        start = end + 1;
    }
    return out;
}

}  // namespace

void PeerRedaction::addSecretName(const std::string& name) {
    std::lock_guard<std::mutex> guard(gNamesMutex);
    names().insert(lower(name));
}

bool PeerRedaction::isSecretName(const std::string& name) {
    std::lock_guard<std::mutex> guard(gNamesMutex);
    return names().count(lower(name)) != 0;
}

// Names added with addSecretName() have no effect here.
bool PeerRedaction::isSecretHeader(const std::string& name) {
    std::string key = lower(name);
    return key == "authorization" || key == "proxy-authorization" || key == "cookie" || key == "set-cookie";
}

// Works in place. An object or array under a secret name is replaced whole, not descended into:
// {"challenge":{"n":1}} becomes {"challenge":"<redacted>"}.
void PeerRedaction::redactJson(nlohmann::ordered_json& value) {
    if (value.is_object()) {
        for (auto& [key, child] : value.items()) {
            // Only texts are secrets: a numeric "code" of an event stays readable.
            if (isSecretName(key) && !child.is_number() && !child.is_boolean() && !child.is_null())
                child = kRedacted;
            else
                redactJson(child);
        }
    } else if (value.is_array()) {
        for (auto& child : value) redactJson(child);
    }
}

std::string PeerRedaction::redactedBody(const std::string& body, const std::string& contentType) {
    if (body.empty()) return body;
    // With exceptions off, a parse failure gives a discarded value instead of throwing. JSON is
    // tried first whatever the content type says, and a bare scalar such as 123 falls through to
    // the checks below. A JSON body is written out again, so its original spacing is lost.
    nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(body, nullptr, false);
    if (!parsed.is_discarded() && (parsed.is_object() || parsed.is_array())) {
        redactJson(parsed);
        return parsed.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    }
    if (lower(contentType).find("application/x-www-form-urlencoded") != std::string::npos &&
        body.find('=') != std::string::npos && body.find('{') == std::string::npos && body.find('<') == std::string::npos)
        return redactedPairs(body);
    return body;
}

std::string PeerRedaction::redactedTarget(const std::string& target) {
    size_t question = target.find('?');
    if (question == std::string::npos) return target;
    return target.substr(0, question + 1) + redactedPairs(target.substr(question + 1));
}

}  // namespace peers
