#pragma once
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "Model/ZVModelObject.h"

// What a document text or a built-in text supplies for one text id: a text, or a switch when it
// reads "true" or "false" in any letter case.
using ZVResourceValue = std::variant<std::string, bool>;

// "true"/"false" in any letter case (not trimmed) as a switch; any other text as it is.
ZVResourceValue ZVResourceValueFromText(const std::string& text);

// One <string> of a language resource: a text id and its value. Either may be absent; such a
// string is kept in the model but never looked up.
class ZVResourceString : public ZVModelObject {
public:
    ZVResourceString() = default;
    ZVResourceString(std::optional<std::string> ID, std::optional<ZVResourceValue> resourceValue)
        : ID_(std::move(ID)), resourceValue_(std::move(resourceValue)) {}

    static std::shared_ptr<ZVResourceString> resourceStringWithID(std::optional<std::string> ID,
                                                                  std::optional<ZVResourceValue> resourceValue) {
        return std::make_shared<ZVResourceString>(std::move(ID), std::move(resourceValue));
    }

    const std::optional<std::string>& ID() const { return ID_; }
    void setID(std::optional<std::string> ID) { ID_ = std::move(ID); }
    const std::optional<ZVResourceValue>& resourceValue() const { return resourceValue_; }
    void setResourceValue(std::optional<ZVResourceValue> value) { resourceValue_ = std::move(value); }

private:
    std::optional<std::string> ID_;
    std::optional<ZVResourceValue> resourceValue_;
};
