/*
 * Layers partial answers over each other and converts them to and from JSON. An unset field means
 * "no opinion" throughout: merging keeps the value below it, and toJson leaves it out, so what is
 * written reads back the same.
 */
#include "PeerAnswer.h"

namespace peers {

PeerAnswer PeerAnswer::overriddenBy(const PeerAnswer& over) const {
    PeerAnswer merged = *this;
    if (over.status) merged.status = over.status;
    if (over.contentType) merged.contentType = over.contentType;
    if (over.body) merged.body = over.body;
    if (over.location) merged.location = over.location;
    if (over.delaySeconds) merged.delaySeconds = over.delaySeconds;
    // `drop` is a plain bool and has no unset state, so it can only be switched on: an `over` with
    // false leaves a drop already scripted in place.
    merged.drop = merged.drop || over.drop;
    return merged;
}

PeerAnswer PeerAnswer::fromJson(const nlohmann::json& object) {
    PeerAnswer answer;
    if (!object.is_object()) return answer;
    // Each field is checked by itself, so a status written as "500" is skipped while a good body
    // beside it still counts.
    if (auto it = object.find("status"); it != object.end() && it->is_number_integer()) answer.status = it->get<int>();
    if (auto it = object.find("contentType"); it != object.end() && it->is_string())
        answer.contentType = it->get<std::string>();
    if (auto it = object.find("body"); it != object.end() && it->is_string()) answer.body = it->get<std::string>();
    if (auto it = object.find("location"); it != object.end() && it->is_string())
        answer.location = it->get<std::string>();
    if (auto it = object.find("delaySeconds"); it != object.end() && it->is_number())
        answer.delaySeconds = it->get<double>();
    if (auto it = object.find("drop"); it != object.end() && it->is_boolean()) answer.drop = it->get<bool>();
    return answer;
}

nlohmann::json PeerAnswer::toJson() const {
    nlohmann::json object = nlohmann::json::object();
    if (status) object["status"] = *status;
    if (contentType) object["contentType"] = *contentType;
    if (body) object["body"] = *body;
    if (location) object["location"] = *location;
    if (delaySeconds) object["delaySeconds"] = *delaySeconds;
    if (drop) object["drop"] = true;
    return object;
}

}  // namespace peers
