/*
 * Works out the user's languages, first choice first, from the environment unless an override is
 * set. Values pass through normalizeLanguageTag and then addUnique, which drops empty and repeated
 * tags, so a language keeps its earliest place.
 */
#include "platform/Locale.h"

#include <algorithm>
#include <mutex>

#include "platform/ProcessInfo.h"

namespace platform::Locale {
namespace {
std::mutex gMutex;
std::optional<std::vector<std::string>> gOverride;

void addUnique(std::vector<std::string>& list, const std::string& tag) {
    if (!tag.empty() && std::find(list.begin(), list.end(), tag) == list.end()) list.push_back(tag);
}
}  // namespace

std::string normalizeLanguageTag(const std::string& posixLocale) {
    // Cuts off codeset and modifier: "de_DE.UTF-8" becomes "de_DE" here and "de-DE" below.
    std::string tag = posixLocale.substr(0, posixLocale.find_first_of(".@"));
    if (tag == "C" || tag == "POSIX") return {};
    std::replace(tag.begin(), tag.end(), '_', '-');
    return tag;
}

std::vector<std::string> preferredLanguages() {
    {
        std::lock_guard<std::mutex> guard(gMutex);
        // An override holding an empty list still counts and yields no languages.
        if (gOverride) return *gOverride;
    }
    std::vector<std::string> languages;
    if (auto list = ProcessInfo::environmentValue("LANGUAGE")) {
        size_t start = 0;
        while (start <= list->size()) {
            size_t colon = list->find(':', start);
            if (colon == std::string::npos) colon = list->size();
            addUnique(languages, normalizeLanguageTag(list->substr(start, colon - start)));
            start = colon + 1;
        }
    }
    // POSIX order: the first of these that is set decides the messages' language.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        auto value = ProcessInfo::environmentValue(name);
        // A variable set to "" counts as unset, but LC_ALL=C ends the search although it adds no
        // language.
        if (value && !value->empty()) {
            addUnique(languages, normalizeLanguageTag(*value));
            break;
        }
    }
    return languages;
}

void setPreferredLanguagesOverride(std::optional<std::vector<std::string>> languages) {
    std::lock_guard<std::mutex> guard(gMutex);
    gOverride = std::move(languages);
}

}  // namespace platform::Locale
