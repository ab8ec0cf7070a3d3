/*
 * Collects challenge records as JSON objects in the order they are added and encodes the whole
 * list as one Base64 text.
 */
#include "Requests/ZVTLSChallenge.h"

#include "Utils/ZVBase64.h"
#include "Utils/ZVUtils.h"

std::shared_ptr<ZVTLSChallenge> ZVTLSChallenge::challenge() {
    return std::make_shared<ZVTLSChallenge>();
}

void ZVTLSChallenge::addChallengeRecordWithType(int type, const std::optional<std::string>& value,
                                                const std::optional<nlohmann::ordered_json>& extraInfo) {
    if (!value) {
        ZVNSLog("WARNING: TLS Challenge add record nil value. Type %d extra info %@", type,
                extraInfo ? extraInfo->dump() : std::string("(null)"));
        return;
    }
    // nlohmann reads this list of string-keyed pairs as an object, and the ordered type keeps
    // "type" and "value" ahead of the extra keys.
    nlohmann::ordered_json record = {{"type", type}, {"value", *value}};
    // Extra info that is not an object is ignored; a key named "type" or "value" in it replaces
    // the one set above.
    if (extraInfo && extraInfo->is_object())
        for (const auto& [key, item] : extraInfo->items()) record[key] = item;
    records_.push_back(std::move(record));
}

void ZVTLSChallenge::addChallengeRecordWithType(int type, const std::optional<std::string>& value) {
    if (!value) {
        ZVNSLog("WARNING: TLS Challenge add record nil value");
        return;
    }
    addChallengeRecordWithType(type, value, std::nullopt);
}

std::optional<std::string> ZVTLSChallenge::base64EncodedData() const {
    // Without records the caller gets nothing rather than an encoded "[]".
    if (records_.empty()) return std::nullopt;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& record : records_) list.push_back(record);
    return ZVBase64::encode(list.dump());
}
