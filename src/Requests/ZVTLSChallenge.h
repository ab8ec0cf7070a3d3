#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The challenge records of an enrollment request: the user's secret (type 0) and the proofs of
// possession of earlier client certificates (type 1). Sent Base64-encoded as "challenge"; the
// records hold secrets, so nothing here is ever logged.
class ZVTLSChallenge {
public:
    static std::shared_ptr<ZVTLSChallenge> challenge();

    // A missing value adds nothing (a warning line names the type, never a value).
    void addChallengeRecordWithType(int type, const std::optional<std::string>& value,
                                    const std::optional<nlohmann::ordered_json>& extraInfo);
    void addChallengeRecordWithType(int type, const std::optional<std::string>& value);

    // The records as a compact JSON array, Base64-encoded (CR LF every 64 characters); nil when
    // no record was added.
    std::optional<std::string> base64EncodedData() const;

    const std::vector<nlohmann::ordered_json>& records() const { return records_; }

private:
    std::vector<nlohmann::ordered_json> records_;
};
