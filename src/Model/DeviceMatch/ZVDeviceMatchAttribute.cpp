/*
 * Turns the texts of a device match into integer codes and evaluates one test from them.
 * checkMatching() picks a comparison by operator code, fetches the fact by attribute code and
 * applies the comparison to the stored value. Texts are compared exactly and with case.
 */
#include "Model/DeviceMatch/ZVDeviceMatchAttribute.h"

#include "Utils/ZVUtils.h"

int32_t ZVDeviceMatchAttribute::attributeWithString(const std::optional<std::string>& text) {
    if (text == "buildModel") return 0;
    if (text == "buildVersion") return 1;
    if (text == "wirelessRadioType") return 2;
    return -1;
}

int32_t ZVDeviceMatchAttribute::operatorWithString(const std::optional<std::string>& text) {
    if (text == "NOTEQ") return 1;
    if (text == "SUB") return 2;
    if (text == "GT") return 3;
    if (text == "LT") return 4;
    if (text == "REGEXP") return 5;
    return 0;  // "EQ" and anything unrecognised
}

ZVDeviceMatchAttribute::Comparison ZVDeviceMatchAttribute::selectorForOperator(int32_t matchOperator) {
    switch (matchOperator) {
        case 1:
            return [](const std::string& fact, const std::optional<std::string>& value) {
                // A missing value counts as different from the fact, so this operator holds
                // without one, while the others fail.
                return !value || fact != *value;
            };
        case 2:
            return [](const std::string& fact, const std::optional<std::string>& value) {
                return value && ZVDeviceMatching::containsValue(fact, *value);
            };
        default:
            return [](const std::string& fact, const std::optional<std::string>& value) {
                return value && fact == *value;
            };
    }
}

std::optional<std::string> ZVDeviceMatchAttribute::desiredValueForAttribute(int32_t attr) {
    switch (attr) {
        case 0:
            // A fixed text: "EQ" holds for "Mac OS X" and fails for "macOS".
            return std::string("Mac OS X");
        case 1:
            return ZVUtils::runningOSVersionString();
        case 2:
            return ZVUtils::runningDeviceSupportedWirelessBand();
        default:
            return std::nullopt;
    }
}

bool ZVDeviceMatchAttribute::checkMatching() const {
    Comparison compare = selectorForOperator(matchOperator_);
    std::optional<std::string> fact = desiredValueForAttribute(attr_);
    // Decided before the operator is applied, so an unknown attribute (-1) passes even with
    // "NOTEQ".
    if (!fact) return true;
    return compare(*fact, value_);
}

namespace ZVDeviceMatching {

bool containsValue(std::string_view text, std::string_view value) {
    // find() reports an empty text at position 0, hence the separate test.
    return !value.empty() && text.find(value) != std::string_view::npos;
}

}  // namespace ZVDeviceMatching
