/*
 * Decides between switch and text by the parser's error, because a result of false is itself a
 * valid switch.
 */
#include "Model/LanguageCustomization/ZVResourceString.h"

#include "Utils/ZVExtensions.h"

ZVResourceValue ZVResourceValueFromText(const std::string& text) {
    ZVErrorPtr notABoolean;
    bool value = ZVExtensions::parsedBoolValueError(text, &notABoolean);
    if (notABoolean) return text;
    return value;
}
