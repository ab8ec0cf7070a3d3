#include "Requests/ZVEnrollmentAnswer.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

struct ErrorNumber {
    std::optional<long> value;
    bool outOfRange = false;
};

ErrorNumber inRange(long double value) {
    if (!(std::fabs(value) <= ZVEnrollmentAnswer::kErrorNumberLimit)) return {std::nullopt, true};  // also NaN
    return {static_cast<long>(value), false};
}

// The key's value as the platform's integer reading takes it: a number without its fraction, a
// text by the integer it begins with (0 when none); other kinds count as absent.
ErrorNumber errorNumber(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return {};
    if (it->is_number_unsigned()) return inRange(static_cast<long double>(it->get<unsigned long long>()));
    if (it->is_number_integer()) return inRange(static_cast<long double>(it->get<long long>()));
    if (it->is_number_float()) return inRange(std::trunc(static_cast<long double>(it->get<double>())));
    if (it->is_string()) {
        const std::string& text = it->get_ref<const std::string&>();
        errno = 0;
        char* end = nullptr;
        long long value = std::strtoll(text.c_str(), &end, 10);
        if (end == text.c_str()) return {0L, false};
        if (errno == ERANGE) return {std::nullopt, true};
        return inRange(static_cast<long double>(value));
    }
    return {};
}

}  // namespace

ZVEnrollmentAnswer ZVEnrollmentAnswer::read(const std::string& body) {
    ZVEnrollmentAnswer answer;
    // A document nested deeper than any answer of the service is not read: writing it to the log
    // (or freeing it) would recurse once per level.
    bool tooDeep = false;
    auto limitNesting = [&tooDeep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        if ((event == nlohmann::json::parse_event_t::object_start ||
             event == nlohmann::json::parse_event_t::array_start) &&
            depth >= kMaxNesting) {
            tooDeep = true;
            return false;  // skipped, not built
        }
        return true;
    };
    nlohmann::json document = nlohmann::json::parse(body, limitNesting, false);
    if (document.is_discarded() || tooDeep) return answer;
    if (document.is_object()) {
        ErrorNumber error = errorNumber(document, "error");
        ErrorNumber detailed = errorNumber(document, "detailedError");
        if (error.outOfRange || detailed.outOfRange) return answer;
        answer.error = error.value;
        answer.detailedError = detailed.value;
        if (error.value && detailed.value) answer.combinedCode = static_cast<int>(*error.value * 100 + *detailed.value);

        auto attributes = document.find("enrollAttributes");
        if (attributes != document.end() && attributes->is_object()) {
            auto revoked = attributes->find("Revoked-Certificates");
            if (revoked != attributes->end() && revoked->is_array())
                for (const auto& text : *revoked)
                    if (text.is_string()) answer.revokedCertificates.push_back(text.get<std::string>());
        }
        auto issued = document.find("signedCertificates");
        if (issued != document.end() && issued->is_array() && !issued->empty() && issued->front().is_string())
            answer.issuedCertificate = issued->front().get<std::string>();
    }
    answer.readable = true;
    answer.object = std::move(document);
    return answer;
}
