/*
 * Loads the document's replacement texts into one map per level and answers lookups from them,
 * with the built-in strings as the last resort. Loading fills a new Resources object and swaps it
 * in under the mutex; readers take a shared pointer and search without the lock, so a reload never
 * alters a set in use. A lookup translates the resource ID to a text ID, then walks the preferred
 * languages and, within each, the levels from action to document. The typed getters accept only a
 * text or only a switch and otherwise log a warning.
 */
#include "Model/Localization/ZVLanguageResourceManager.h"

#include "Model/Actions/ZVAction.h"
#include "Model/Localization/ZVBundleStrings.h"
#include "Model/Localization/ZVLanguageResourcesMapping.h"
#include "Utils/ZVUtils.h"
#include "Model/ZVCloudConfig.h"
#include "Model/ZVConfiguration.h"
#include "platform/Locale.h"

ZVLanguageResourceManager& ZVLanguageResourceManager::sharedManager() {
    static ZVLanguageResourceManager manager;
    return manager;
}

void ZVLanguageResourceManager::loadResourcesFromCloudConfig(const std::shared_ptr<ZVCloudConfig>& cloudConfig) {
    std::shared_ptr<ZVLanguageCustomization> document, configuration;
    std::vector<std::pair<std::string, std::shared_ptr<ZVLanguageCustomization>>> actions;
    // A null configuration leaves all inputs empty but still reaches loadResources, so the texts
    // of an earlier document are dropped and lookups fall to the built-in ones.
    if (cloudConfig) {
        document = cloudConfig->languageCustomization();
        if (const auto& deviceConfiguration = cloudConfig->deviceConfigurations()) {
            configuration = deviceConfiguration->languageCustomization();
            for (const auto& action : deviceConfiguration->actions())
                if (action && action->languageCustomization())
                    actions.emplace_back(action->identifier(), action->languageCustomization());
        }
    }
    loadResources(document, configuration, actions);
}

void ZVLanguageResourceManager::loadResources(
    const std::shared_ptr<ZVLanguageCustomization>& document,
    const std::shared_ptr<ZVLanguageCustomization>& configuration,
    const std::vector<std::pair<std::string, std::shared_ptr<ZVLanguageCustomization>>>& actions) {
    // Filled before the lock is taken, because device matches are evaluated on the way; readers
    // keep using the previous set meanwhile.
    auto loaded = std::make_shared<Resources>();
    loadCustomization(document, loaded->globalResources);
    loadCustomization(configuration, loaded->configurationResources);
    for (const auto& [identifier, customization] : actions) {
        if (!customization) continue;
        ResourceMap map;
        loadCustomization(customization, map);
        // Replaces rather than merges: if two actions share an identifier, the later one's texts
        // stand alone.
        loaded->actionResources[identifier] = std::move(map);
    }
    std::lock_guard lock(mutex_);
    // The previous set is freed once the last reader lets go of it.
    resources_ = std::move(loaded);
}

void ZVLanguageResourceManager::loadCustomization(const std::shared_ptr<ZVLanguageCustomization>& customization,
                                                  ResourceMap& map) {
    if (!customization) return;
    const auto& resources = customization->resources();
    // Backwards, so that for one locale and text id the resource standing first has the last word.
    for (auto it = resources.rbegin(); it != resources.rend(); ++it) {
        const std::shared_ptr<ZVLanguageResource>& resource = *it;
        // Device conditions are evaluated here, at load time; a condition that changes later has
        // no effect until the next load.
        if (!resource || !resource->checkMatching()) continue;
        for (const std::string& locale : resource->locales()) {
            auto& texts = map[locale];
            for (const auto& string : resource->strings()) {
                if (!string || !string->ID() || !string->resourceValue()) continue;
                // Each write overwrites. If the first and second resource both give "title" for
                // "en", the second is written first and the first then replaces it. Inside one
                // resource the strings run forwards, so there the last duplicate wins.
                texts[*string->ID()] = *string->resourceValue();
            }
        }
    }
}

// Only the pointer is copied under the lock; the copy keeps the set alive for as long as the
// caller searches it.
std::shared_ptr<const ZVLanguageResourceManager::Resources> ZVLanguageResourceManager::resources() const {
    std::lock_guard lock(mutex_);
    return resources_;
}

// ---- languages ----

std::string ZVLanguageResourceManager::currentLanguageRegion() {
    // Asked for on each call and not cached here, so lookups follow the platform's current answer
    // without a reload.
    std::vector<std::string> preferred = platform::Locale::preferredLanguages();
    if (preferred.empty() || preferred.front().empty()) return fallbackLanguage();
    return preferred.front();
}

std::string ZVLanguageResourceManager::currentLanguage() {
    std::string region = currentLanguageRegion();
    // "de-CH" gives "de" and "zh-Hans-CN" gives "zh"; a name without a dash stays whole.
    return region.substr(0, region.find('-'));
}

std::string ZVLanguageResourceManager::fallbackLanguage() {
    return "en";
}

std::vector<std::string> ZVLanguageResourceManager::prefferedLanguages() {
    // Runs from narrow to broad: "de-CH" gives "de-CH", "de", "en". Repeats are left in, so a user
    // with "en" gets it three times, which costs extra searches but doesn't change the result.
    return {currentLanguageRegion(), currentLanguage(), fallbackLanguage()};
}

// ---- lookup ----

std::optional<std::string> ZVLanguageResourceManager::identifierMappedToCloudConf(const std::string& resourceID) {
    // An unmapped ID gives nullopt, which valueForID passes on, so the typed getters end in their
    // warning and empty result.
    const auto& reverse = ZVLanguageResourcesMapping::reverseLanguageResourceIDMapping();
    auto it = reverse.find(resourceID);
    if (it == reverse.end()) return std::nullopt;
    return it->second;
}

// Locales are compared exactly, including letter case: texts for "de-AT" don't serve "de-CH".
// Trying broader languages is the caller's task.
std::optional<ZVResourceValue> ZVLanguageResourceManager::retrieveValueFromResourceMap(const ResourceMap& map,
                                                                                       const std::string& language,
                                                                                       const std::string& textID) {
    auto texts = map.find(language);
    if (texts == map.end()) return std::nullopt;
    auto value = texts->second.find(textID);
    if (value == texts->second.end()) return std::nullopt;
    return value->second;
}

std::optional<ZVResourceValue> ZVLanguageResourceManager::valueForID(const std::optional<std::string>& textID) const {
    return valueForID(textID, std::nullopt);
}

std::optional<ZVResourceValue> ZVLanguageResourceManager::valueForID(
    const std::optional<std::string>& textID, const std::optional<std::string>& actionIdentifier) const {
    if (!textID) return std::nullopt;
    // Holding this pointer for the whole search keeps actionMap valid, since it points into the
    // same set.
    if (std::shared_ptr<const Resources> loaded = resources()) {
        const ResourceMap* actionMap = nullptr;
        // An identifier without loaded texts leaves actionMap null, and the search goes on with
        // the configuration and document levels.
        if (actionIdentifier) {
            auto it = loaded->actionResources.find(*actionIdentifier);
            if (it != loaded->actionResources.end()) actionMap = &it->second;
        }
        // Languages first: a device-configuration text in the user's exact language beats an
        // action's text in a broader one.
        for (const std::string& language : prefferedLanguages()) {
            if (actionMap)
                if (auto value = retrieveValueFromResourceMap(*actionMap, language, *textID)) return value;
            if (auto value = retrieveValueFromResourceMap(loaded->configurationResources, language, *textID)) return value;
            if (auto value = retrieveValueFromResourceMap(loaded->globalResources, language, *textID)) return value;
        }
    }
    // Reached only after all levels have failed in all preferred languages. For a German user, an
    // English text in the document therefore beats the built-in German one.
    return builtInValueWithID(textID);
}

std::optional<ZVResourceValue> ZVLanguageResourceManager::builtInValueWithID(const std::optional<std::string>& textID) {
    if (!textID) return std::nullopt;
    // Two mappings are chained: text ID to resource ID, then resource ID to strings key. A gap at
    // either step, or an empty key, means there is no built-in value.
    const auto& resourceIDs = ZVLanguageResourcesMapping::languageResourceIDMapping();
    auto resourceID = resourceIDs.find(*textID);
    if (resourceID == resourceIDs.end()) return std::nullopt;
    const auto& keys = ZVLanguageResourcesMapping::buildInLocalizationKeysMapping();
    auto key = keys.find(resourceID->second);
    if (key == keys.end() || !key->second || key->second->empty()) return std::nullopt;

    // The region is already cut off here, so a user with "de-CH" gets the "de" folder and then
    // "en"; a "de-CH" folder is not consulted.
    for (const std::string& language : {currentLanguage(), fallbackLanguage()}) {
        if (!ZVBundleStrings::hasLocalization(language)) continue;
        std::optional<std::string> text =
            ZVBundleStrings::stringForKey(*key->second, ZVBundleStrings::ZVDefaultStringsTable, language);
        // Both tables of one language are tried before moving on to English.
        if (!text) text = ZVBundleStrings::stringForKey(*key->second, ZVBundleStrings::ZVErrorStringsTable, language);
        // An empty entry counts as missing, which lets the fallback language answer. A built-in
        // entry reading "true" becomes a switch.
        if (text && !text->empty()) return ZVResourceValueFromText(*text);
    }
    return std::nullopt;
}

std::optional<std::string> ZVLanguageResourceManager::textForIDWithActionIdentifier(
    const std::string& resourceID, const std::optional<std::string>& actionIdentifier) const {
    std::optional<std::string> textID = identifierMappedToCloudConf(resourceID);
    std::optional<ZVResourceValue> value = valueForID(textID, actionIdentifier);
    if (value)
        if (const std::string* text = std::get_if<std::string>(&*value)) return *text;
    // Reached for an unmapped ID, for a missing value and for a switch. A built-in text that
    // consists only of "true" therefore yields no text here.
    ZVUtils::TVLLOG(MyTNLogLevelWarning, "Value for ID %@ is NOT A STRING. STRING IS EXPECTED", textID);
    return std::nullopt;
}

bool ZVLanguageResourceManager::boolForIDWithActionIdentifier(const std::string& resourceID,
                                                              const std::optional<std::string>& actionIdentifier) const {
    std::optional<std::string> textID = identifierMappedToCloudConf(resourceID);
    std::optional<ZVResourceValue> value = valueForID(textID, actionIdentifier);
    if (value)
        if (const bool* flag = std::get_if<bool>(&*value)) return *flag;
    // A result of false can mean a switch that is off or no switch at all; only the warning tells
    // them apart. A value kept as text, such as "yes", ends here too.
    ZVUtils::TVLLOG(MyTNLogLevelWarning, "Value for ID %@ is NOT A NUMBER. NUMBER IS EXPECTED", textID);
    return false;
}

std::string ZVLanguageResourceManager::shownText(const std::string& resourceID) {
    // A missing text becomes an empty string, so the result can be shown directly; the lookup has
    // logged the warning by then.
    return sharedManager().textForID(resourceID).value_or("");
}

std::optional<std::string> ZVLanguageResourceManager::textForID(const std::string& resourceID) const {
    return textForIDWithActionIdentifier(resourceID, std::nullopt);
}

bool ZVLanguageResourceManager::boolForID(const std::string& resourceID) const {
    return boolForIDWithActionIdentifier(resourceID, std::nullopt);
}

std::optional<std::string> ZVLanguageResourceManager::textForID(const std::string& resourceID,
                                                                const std::shared_ptr<ZVAction>& action) const {
    // A null action searches without the action level, exactly like the overload that takes no
    // action.
    return textForIDWithActionIdentifier(resourceID, action ? std::optional(action->identifier()) : std::nullopt);
}

bool ZVLanguageResourceManager::boolForID(const std::string& resourceID, const std::shared_ptr<ZVAction>& action) const {
    return boolForIDWithActionIdentifier(resourceID, action ? std::optional(action->identifier()) : std::nullopt);
}
