#pragma once
#include <optional>
#include <string>
#include <vector>

namespace platform::Locale {

// The user's preferred languages, most preferred first, as language tags ("de-CH", "fr", "en-US").
// Read from LANGUAGE (a colon-separated list), then the first of LC_ALL, LC_MESSAGES, LANG that is
// set; "C" and "POSIX" name no language. Empty when none is known: callers use their own fallback.
std::vector<std::string> preferredLanguages();

// "de_CH.UTF-8@euro" -> "de-CH"; "" for "C", "POSIX" or an empty text.
std::string normalizeLanguageTag(const std::string& posixLocale);

// Tests fix the list; nullopt returns to the environment.
void setPreferredLanguagesOverride(std::optional<std::vector<std::string>> languages);

}  // namespace platform::Locale
