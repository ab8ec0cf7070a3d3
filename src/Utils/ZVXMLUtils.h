#pragma once
#include <memory>
#include <optional>
#include <string>

#include "Utils/ZVXMLElement.h"

// Appends to `element` a child named `name` whose text is `text`; appends nothing when the text
// is absent, so values that are not known simply leave their element out of a report.
void ZVAddChildElement(ZVXMLElement& element, const std::string& name, const std::optional<std::string>& text);
void ZVAddChildElement(const std::shared_ptr<ZVXMLElement>& element, const std::string& name,
                       const std::optional<std::string>& text);
