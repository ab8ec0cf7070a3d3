#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Model/LanguageCustomization/ZVLanguageCustomization.h"
#include "Model/LanguageCustomization/ZVResourceString.h"

class ZVAction;
class ZVCloudConfig;

// The one source of user-visible texts and text switches, asked for by IDS_ resource ID. The
// document's customizations answer first (an action's own, then the device configuration's, then
// the document's, for each of the user's languages in turn); the built-in strings tables answer
// last. Nothing is cached: every call searches anew.
class ZVLanguageResourceManager {
public:
    // locale -> (text id -> value)
    using ResourceMap = std::map<std::string, std::map<std::string, ZVResourceValue>>;

    ZVLanguageResourceManager() = default;
    ZVLanguageResourceManager(const ZVLanguageResourceManager&) = delete;
    ZVLanguageResourceManager& operator=(const ZVLanguageResourceManager&) = delete;

    // The instance the application uses, made on first use and kept for the process.
    static ZVLanguageResourceManager& sharedManager();

    // Replaces all customizations with those of `cloudConfig` (null: none, built-in texts only).
    void loadResourcesFromCloudConfig(const std::shared_ptr<ZVCloudConfig>& cloudConfig);
    // The same from the three levels directly; `actions` pairs an action identifier with its
    // customization, in document order.
    void loadResources(const std::shared_ptr<ZVLanguageCustomization>& document,
                       const std::shared_ptr<ZVLanguageCustomization>& configuration,
                       const std::vector<std::pair<std::string, std::shared_ptr<ZVLanguageCustomization>>>& actions);

    // The text for the user's language, or nullopt (with one warning line) when none results or
    // the value found is a switch.
    std::optional<std::string> textForID(const std::string& resourceID) const;
    std::optional<std::string> textForID(const std::string& resourceID, const std::shared_ptr<ZVAction>& action) const;
    // The shared manager's text as a title or label shows it: empty when there is none.
    static std::string shownText(const std::string& resourceID);
    // The switch for the user's language; false (with one warning line) when none is found or the
    // value found is a text.
    bool boolForID(const std::string& resourceID) const;
    bool boolForID(const std::string& resourceID, const std::shared_ptr<ZVAction>& action) const;

    // ---- the steps of a lookup ----
    // Resource ID -> text id; nullopt for a resource ID the document cannot name.
    static std::optional<std::string> identifierMappedToCloudConf(const std::string& resourceID);
    // Text id -> value: customizations (with the action's first when given), then built-in.
    std::optional<ZVResourceValue> valueForID(const std::optional<std::string>& textID) const;
    std::optional<ZVResourceValue> valueForID(const std::optional<std::string>& textID,
                                              const std::optional<std::string>& actionIdentifier) const;
    // Text id -> built-in value, from the language folders of [currentLanguage, "en"].
    static std::optional<ZVResourceValue> builtInValueWithID(const std::optional<std::string>& textID);
    // Adds one customization into one map; the resource that stands first in the document wins.
    static void loadCustomization(const std::shared_ptr<ZVLanguageCustomization>& customization, ResourceMap& map);

    // ---- the user's languages ----
    static std::string currentLanguageRegion();  // first preferred language ("en-US"), "en" when none
    static std::string currentLanguage();        // the same cut before its first "-" ("en")
    static std::string fallbackLanguage();       // "en"
    static std::vector<std::string> prefferedLanguages();  // the three above, repeats kept

private:
    struct Resources {
        ResourceMap globalResources;
        ResourceMap configurationResources;
        std::map<std::string, ResourceMap> actionResources;
    };

    static std::optional<ZVResourceValue> retrieveValueFromResourceMap(const ResourceMap& map, const std::string& language,
                                                                       const std::string& textID);
    std::optional<std::string> textForIDWithActionIdentifier(const std::string& resourceID,
                                                             const std::optional<std::string>& actionIdentifier) const;
    bool boolForIDWithActionIdentifier(const std::string& resourceID,
                                       const std::optional<std::string>& actionIdentifier) const;
    std::shared_ptr<const Resources> resources() const;

    // Replaced whole on load and only read afterwards; the lock guards the pointer swap so a
    // lookup on an operation thread never sees a half-made set.
    mutable std::mutex mutex_;
    std::shared_ptr<const Resources> resources_;
};
