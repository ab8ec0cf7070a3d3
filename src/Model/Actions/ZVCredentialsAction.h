#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Model/Actions/ZVAction.h"

class ZVCredentials;

// Type 23: asks for credentials and enrolls a certificate; one entry per "credentials" element.
class ZVCredentialsAction : public ZVAction {
public:
    // Absent until the first entry is added.
    const std::optional<std::vector<std::shared_ptr<ZVCredentials>>>& credentials() const { return credentials_; }
    void setCredentials(std::optional<std::vector<std::shared_ptr<ZVCredentials>>> v) { credentials_ = std::move(v); }
    void addCredentials(std::shared_ptr<ZVCredentials> entry) {
        if (!credentials_) credentials_.emplace();
        if (entry) credentials_->push_back(std::move(entry));
    }

private:
    std::optional<std::vector<std::shared_ptr<ZVCredentials>>> credentials_;
};
