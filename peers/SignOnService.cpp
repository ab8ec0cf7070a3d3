/*
 * Answers an authorization request with an HTML page whose title carries the outcome. The handler
 * decodes and checks the query, merges the in-process settings with those of the server's script
 * file, then either denies or makes a random code. The code goes to the enrollment service before
 * the page that shows it is returned. One mutex guards the in-process settings and the count of
 * codes; the file is read afresh for each request that passes the checks.
 */
#include "SignOnService.h"

#include <openssl/rand.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "EnrollmentService.h"

namespace peers {
namespace {

// Each byte becomes one character, so a code has 26 characters with its "4/" prefix.
constexpr size_t kCodeBytes = 24;

// The -1 for a character that is no hex digit lets queryDecoded test both digits before combining
// them.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A query value as a form decodes it: "+" is a space, "%XX" a byte.
std::string queryDecoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, an "A". A "%" without two hex digits behind it stays as
            // written.
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The first value of each parameter of the request's query.
std::map<std::string, std::string> queryParameters(const std::string& target) {
    std::map<std::string, std::string> parameters;
    size_t question = target.find('?');
    if (question == std::string::npos) return parameters;
    std::string query = target.substr(question + 1);
    size_t start = 0;
    // For "a=1&b=2" start goes 0, 4, 8 and passes the size, 7. A trailing "&" yields one more,
    // empty pair, which the name check drops.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        std::string pair = query.substr(start, end - start);
        size_t equals = pair.find('=');
        // Pairs are split before decoding, so an escaped "%26" or "%3D" stays inside its name or
        // value. Without "=" the whole pair is the name.
        std::string name = queryDecoded(pair.substr(0, equals));
        std::string value = equals == std::string::npos ? "" : queryDecoded(pair.substr(equals + 1));
        if (!name.empty()) parameters.emplace(name, value);
        start = end + 1;
    }
    return parameters;
}

std::string percentEscaped(const std::string& text) {
    std::string out;
    // Unsigned, because isalnum must not get a negative value and "%02X" must print two digits.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

std::string htmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// A one-time code: random bytes as URL-safe text.
std::string newCode() {
    unsigned char bytes[kCodeBytes];
    // An empty result means failure; answerAuthorization turns it into a 500 page.
    if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string code = "4/";
    // 256 is a multiple of 64, so every character is equally likely. Byte 200 gives index 8, "I".
    for (unsigned char byte : bytes) code += kAlphabet[byte % 64];
    return code;
}

PeerAnswer page(int status, const std::string& title, const std::string& text) {
    PeerAnswer answer;
    answer.status = status;
    answer.contentType = "text/html; charset=utf-8";
    answer.body = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + htmlEscaped(title) +
                  "</title></head>\n<body><p>" + htmlEscaped(text) + "</p></body></html>\n";
    return answer;
}

SignOnService::Settings settingsFromScriptFile(const std::filesystem::path& file) {
    SignOnService::Settings settings;
    std::ifstream in(file);
    if (!in) return settings;
    // With exceptions off, malformed JSON gives a discarded value, which fails the object test
    // below and leaves both settings unset.
    nlohmann::json root = nlohmann::json::parse(in, nullptr, false);
    if (!root.is_object() || !root.contains("signOn") || !root["signOn"].is_object()) return settings;
    const auto& signOn = root["signOn"];
    if (signOn.contains("user") && signOn["user"].is_string()) settings.user = signOn["user"].get<std::string>();
    if (signOn.contains("deny") && signOn["deny"].is_boolean()) settings.deny = signOn["deny"].get<bool>();
    return settings;
}

}  // namespace

SignOnService::SignOnService(PeerServer& server, std::shared_ptr<EnrollmentService> enrollment)
    : server_(server), enrollment_(std::move(enrollment)) {}

std::shared_ptr<SignOnService> SignOnService::install(PeerServer& server,
                                                      std::shared_ptr<EnrollmentService> enrollment) {
    std::shared_ptr<SignOnService> service(new SignOnService(server, std::move(enrollment)));
    // The handler's shared pointer keeps the service alive with the endpoint. The service holds
    // the server by reference, so it must not be used after the server is gone.
    server.addEndpoint({kEndpoint, "GET", kPath,
                        [service](const PeerRequest& request) { return service->answerAuthorization(request); }});
    return service;
}

std::string SignOnService::authorizationURL(const std::string& listener) const {
    return server_.baseURL(listener) + kPath;
}

void SignOnService::setUser(std::optional<std::string> login) {
    std::lock_guard<std::mutex> guard(mutex_);
    // nullopt hands the choice back to the script file; an empty string overrides the file and
    // leads to a denial.
    configured_.user = std::move(login);
}

void SignOnService::setDenied(bool deny) {
    std::lock_guard<std::mutex> guard(mutex_);
    configured_.deny = deny;
}

int SignOnService::codesIssued() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return codesIssued_;
}

SignOnService::Settings SignOnService::settings() const {
    // Read before locking, so that file access never holds up the setters.
    Settings file = settingsFromScriptFile(server_.faults().file());
    std::lock_guard<std::mutex> guard(mutex_);
    Settings current = configured_;
    // Each field falls back on its own: a user set in-process can be combined with the file's
    // "deny".
    if (!current.user) current.user = file.user;
    if (!current.deny) current.deny = file.deny;
    return current;
}

PeerAnswer SignOnService::answerAuthorization(const PeerRequest& request) {
    auto parameters = queryParameters(request.target);
    auto value = [&](const char* name) -> std::optional<std::string> {
        auto it = parameters.find(name);
        // An empty parameter counts as missing, so "state=" is answered 400.
        if (it == parameters.end() || it->second.empty()) return std::nullopt;
        return it->second;
    };
    auto state = value("state");
    if (value("response_type") != "code" || !value("client_id") || !state)
        return page(400, "Error invalid_request", "The sign-in request is incomplete.");

    Settings current = settings();
    if (current.deny.value_or(false) || !current.user || current.user->empty())
        return page(200, "Denied error=access_denied&state=" + percentEscaped(*state), "Access was denied.");

    std::string code = newCode();
    if (code.empty()) return page(500, "Error server_error", "No code could be made.");
    // Registered before the page is returned, so the code is already known to the enrollment
    // service when the browser shows it.
    enrollment_->addSignOnCode(*current.user, code);
    {
        std::lock_guard<std::mutex> guard(mutex_);
        ++codesIssued_;
    }
    // The "/" of the code becomes "%2F" here; page() then writes "&" as "&amp;", which the browser
    // turns back.
    return page(200, "Success state=" + percentEscaped(*state) + "&code=" + percentEscaped(code),
                "You are signed in. Return to the application to go on.");
}

}  // namespace peers
