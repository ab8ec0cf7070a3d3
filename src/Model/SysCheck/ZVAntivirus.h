#pragma once
#include <string>
#include <vector>

#include "Model/ZVModelObject.h"

// The accepted antivirus products of a check: every product name and every application
// identifier of one "Antiviruses" element, in document order. An empty list and an absent one
// mean the same to every reader, so both are an empty vector here.
class ZVAntivirus : public ZVModelObject {
public:
    const std::vector<std::string>& antivirusName() const { return antivirusName_; }
    void setAntivirusName(std::vector<std::string> v) { antivirusName_ = std::move(v); }
    void addAntivirusName(std::string name) { antivirusName_.push_back(std::move(name)); }
    // The application identifiers the check looks for.
    const std::vector<std::string>& packageName() const { return packageName_; }
    void setPackageName(std::vector<std::string> v) { packageName_ = std::move(v); }
    void addPackageName(std::string name) { packageName_.push_back(std::move(name)); }

private:
    std::vector<std::string> antivirusName_;
    std::vector<std::string> packageName_;
};
