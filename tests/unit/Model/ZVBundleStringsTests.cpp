/*
 * Checks which language the texts are taken from and what a lookup gives when a key, a table or
 * part of a table is missing. Each test sets its own languages or resources folder where it needs
 * them, and the damaged-table test also reads the log to see how the fault was reported.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "ZVLanguageResourceTestSupport.h"

class ZVBundleStringsTests : public ZVTextsFixture {};

TEST_F(ZVBundleStringsTests, CurrentLocalizationIsTheFirstPreferredLanguageShipped) {
    struct Case {
        std::vector<std::string> preferred;
        const char* expected;
    };
    // "de-CH" is served by the plain "de" folder. "fr" is passed over for the next language in the
    // list, and when the list runs out the answer is "en".
    const Case cases[] = {
        {{"de-CH", "en"}, "de"},
        {{"fr", "de"}, "de"},
        {{"fr"}, "en"},
        {{}, "en"},
        {{"../de"}, "en"},  // a language never reaches outside the resources folder
    };
    for (const Case& c : cases) {
        setLanguages(c.preferred);
        EXPECT_EQ(ZVBundleStrings::currentLocalization(), c.expected);
    }
}

TEST_F(ZVBundleStringsTests, LocalizedStringFallsBackToTheKey) {
    EXPECT_EQ(ZVBundleStrings::localizedString("ObtainingIpAddressMessage"), "Getting an address");
    EXPECT_EQ(ZVBundleStrings::localizedString("NoSuchKey"), "NoSuchKey");
    EXPECT_EQ(ZVBundleStrings::localizedString("NoSuchKey", "NoSuchTable"), "NoSuchKey");
}

TEST_F(ZVBundleStringsTests, ADamagedTableServesWhatPrecedesTheFaultAndSaysSo) {
    std::filesystem::path resources = root() / "Resources";
    std::filesystem::create_directories(resources / "en.lproj");
    // The second entry has no closing quote. The first is complete by then and stays usable, while
    // "Broken" is answered with its own key, like a key that does not exist.
    std::ofstream(resources / "en.lproj" / "Localizable.strings") << "\"NextButtonTitle\" = \"Go\";\n\"Broken\" = \"x\n";
    ZVBundleStrings::setResourcesDirectoryOverride(resources);

    EXPECT_EQ(ZVLanguageResourceManager::sharedManager().textForID("IDS_NEXT"), "Go");
    EXPECT_EQ(ZVBundleStrings::localizedString("Broken"), "Broken");
    int damaged = 0;
    for (const std::string& line : logLines())
        if (line.find("_ERROR::Strings table") != std::string::npos && line.find("line 2") != std::string::npos) ++damaged;
    EXPECT_EQ(damaged, 1);  // said once, not at every lookup
}
