#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Model/ZVModelObject.h"

// What the user is told and offered after a failed system check.
class ZVRemediationActionSysCheck : public ZVModelObject {
public:
    // The type of every "remediationAction", in document order; a 1 among them makes the
    // antivirus report due.
    const std::vector<std::int32_t>& type() const { return type_; }
    void setType(std::vector<std::int32_t> v) { type_ = std::move(v); }
    void addRemediationActionType(std::int32_t type) { type_.push_back(type); }
    const std::optional<std::string>& url() const { return url_; }
    void setUrl(std::optional<std::string> v) { url_ = std::move(v); }
    const std::optional<std::string>& message() const { return message_; }
    void setMessage(std::optional<std::string> v) { message_ = std::move(v); }

private:
    std::vector<std::int32_t> type_;
    std::optional<std::string> url_;
    std::optional<std::string> message_;
};
