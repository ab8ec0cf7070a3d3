#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Model/ZVModelObject.h"

// One test of a device match: compares a fact of this computer with a text of the document.
class ZVDeviceMatchAttribute : public ZVModelObject {
public:
    // Attribute codes: 0 "buildModel", 1 "buildVersion", 2 "wirelessRadioType", -1 anything else.
    static int32_t attributeWithString(const std::optional<std::string>& text);
    // Operator codes: "EQ" 0, "NOTEQ" 1, "SUB" 2, "GT" 3, "LT" 4, "REGEXP" 5, anything else 0.
    static int32_t operatorWithString(const std::optional<std::string>& text);

    // The comparison of fact F with value V an operator code stands for. "GT", "LT" and "REGEXP"
    // compare for equality, exactly as "EQ" does.
    using Comparison = std::function<bool(const std::string& fact, const std::optional<std::string>& value)>;
    static Comparison selectorForOperator(int32_t matchOperator);

    // The fact of this computer for an attribute code, read anew on every call; absent when there
    // is none (unknown attribute, no known Wi-Fi band).
    static std::optional<std::string> desiredValueForAttribute(int32_t attr);

    // Holds when there is no fact, else when the comparison of the fact with `value` holds.
    bool checkMatching() const;

    int32_t attr() const { return attr_; }
    void setAttr(int32_t v) { attr_ = v; }
    int32_t matchOperator() const { return matchOperator_; }
    void setMatchOperator(int32_t v) { matchOperator_ = v; }
    const std::optional<std::string>& value() const { return value_; }
    void setValue(std::optional<std::string> v) { value_ = std::move(v); }

private:
    int32_t attr_ = 0;
    int32_t matchOperator_ = 0;
    std::optional<std::string> value_;
};

// The comparison behind "SUB": whether `value` occurs in `text` (literal, with case). An empty
// value is not contained.
namespace ZVDeviceMatching {
bool containsValue(std::string_view text, std::string_view value);
}
