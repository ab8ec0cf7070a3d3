/*
 * Puts a test into a fixed language environment and builds customizations without parsing a
 * document. Setup redirects the bundle tables and the preferred languages first, then loads a null
 * cloud configuration and resets the error tables, so whatever those last steps look up comes from
 * the fixture. These settings go through static calls and a shared manager, so they would outlast
 * a test unless teardown reset them.
 */
#pragma once
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Model/LanguageCustomization/ZVLanguageCustomization.h"
#include "Model/Localization/ZVBundleStrings.h"
#include "Model/Localization/ZVErrorExtensions.h"
#include "Model/Localization/ZVLanguageResourceManager.h"
#include "SimMacFixture.h"
#include "platform/Locale.h"

// A simulated Mac whose application ships the small tables of tests/fixtures/texts (English and
// German), a user who prefers `languages`, and a text lookup without document texts.
class ZVTextsFixture : public SimMacFixture {
protected:
    void SetUp() override {
        SimMacFixture::SetUp();
        ZVBundleStrings::setResourcesDirectoryOverride(std::string(ZV_SOURCE_DIR) + "/tests/fixtures/texts/Resources");
        setLanguages({"en-US"});
        ZVLanguageResourceManager::sharedManager().loadResourcesFromCloudConfig(nullptr);
        ZVExtensions::resetErrorMessageTables();
    }
    // Runs roughly in reverse of setup. The base class goes last, so the simulated Mac still
    // exists while the language state is being reset.
    void TearDown() override {
        ZVExtensions::resetErrorMessageTables();
        ZVLanguageResourceManager::sharedManager().loadResourcesFromCloudConfig(nullptr);
        ZVBundleStrings::setResourcesDirectoryOverride(std::nullopt);
        SimMacFixture::TearDown();
    }

    static void setLanguages(std::vector<std::string> languages) {
        platform::Locale::setPreferredLanguagesOverride(std::move(languages));
    }

    // Counts log lines, not occurrences: a line with the text twice adds one. Both the warning
    // marker and the text must stand in the same line, and the match is case-sensitive.
    int warningsContaining(const std::string& text) const {
        int count = 0;
        for (const std::string& line : logLines())
            if (line.find("_WARNING::") != std::string::npos && line.find(text) != std::string::npos) ++count;
        return count;
    }
};

// Builders for customizations made in code.
using ZVTextPair = std::pair<std::string, ZVResourceValue>;

// Locales and texts are added in the order written, so a test can list an ID twice and the later
// one arrives last.
inline std::shared_ptr<ZVLanguageResource> makeResource(std::initializer_list<std::string> locales,
                                                        std::initializer_list<ZVTextPair> texts) {
    auto resource = std::make_shared<ZVLanguageResource>();
    for (const std::string& locale : locales) resource->addLocale(locale);
    for (const auto& [id, value] : texts) resource->addResourceString(ZVResourceString::resourceStringWithID(id, value));
    return resource;
}

inline std::shared_ptr<ZVLanguageCustomization> makeCustomization(
    std::initializer_list<std::shared_ptr<ZVLanguageResource>> resources) {
    auto customization = std::make_shared<ZVLanguageCustomization>();
    for (const auto& resource : resources) customization->addResource(resource);
    return customization;
}
