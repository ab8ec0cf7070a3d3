/*
 * Loads the two shipped English tables, Localizable and Error, from the source tree and holds them
 * against what the code expects of them. SetUp loads both for each test, and text() looks a key up
 * in Localizable first and in Error second. An edit to a .strings file can therefore fail here
 * without any change to the code.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "Model/Localization/ZVLanguageResourcesMapping.h"
#include "Model/Localization/ZVStringsTable.h"

// The English tables the application ships: complete, well-formed, and shaped as their callers
// expect.
class ZVBuiltInStringsTables : public ::testing::Test {
protected:
    static ZVStringsTable loaded(const char* table) {
        std::string error;
        // ZV_SOURCE_DIR has to come from the build as a string. The checks after the load are not
        // fatal: a table that cannot be loaded is reported and replaced by an empty one, so the
        // test goes on and names the missing keys too.
        auto strings = ZVStringsTable::load(std::string(ZV_SOURCE_DIR) + "/resources/en.lproj/" + table + ".strings", &error);
        EXPECT_TRUE(strings.has_value()) << table;
        EXPECT_EQ(error, "") << table;
        return strings.value_or(ZVStringsTable());
    }

    void SetUp() override {
        localizable = loaded("Localizable");
        error = loaded("Error");
    }

    std::string text(const std::string& key) const {
        return localizable.value(key).value_or(error.value(key).value_or(""));
    }

    ZVStringsTable localizable, error;
};

TEST_F(ZVBuiltInStringsTables, HoldEveryKeyOnceAndNonEmpty) {
    // This key is put in by hand, so it is tested whether or not the mapping names it. The set
    // also folds resource IDs that share a key into one check.
    std::set<std::string> keys{"ObtainingIpAddressMessage"};
    for (const auto& [resourceID, key] : ZVLanguageResourcesMapping::buildInLocalizationKeysMapping())
        if (key) keys.insert(*key);
    for (const std::string& key : keys) {
        // The two flags add up to 0 for a missing key, 1 for a key in one table and 2 for a key in
        // both. In the last case text() would let the Localizable entry hide the other.
        int found = localizable.value(key).has_value() + error.value(key).has_value();
        EXPECT_EQ(found, 1) << key;
        EXPECT_NE(text(key), "") << key;
    }
    EXPECT_TRUE(localizable.value("ObtainingIpAddressMessage").has_value());
}

// The error texts read the "Error" table directly, by resource ID.
TEST_F(ZVBuiltInStringsTables, ErrorTableHoldsTheErrorTextKeys) {
    for (const char* key :
         {"IDS_MESSAGE_USER_INTERNAL_ERROR", "IDS_MESSAGE_USER_CONFIGURATION_FAILED", "IDS_ENROLL_USER_AUTH_ERROR",
          "IDS_MESSAGE_USER_AUTHENTICATION_FAILED", "IDS_MESSAGE_USER_CONNECTION_FAILED",
          "IDS_MESSAGE_USER_CONNECTION_TIMED_OUT", "IDS_MESSAGE_USER_CONNECTION_FAILED_OTHER",
          "IDS_MESSAGE_USER_CONNECTION_FAILED_IP", "IDS_MESSAGE_USER_MISSING_ENROLLMENT_API",
          "IDS_MESSAGE_USER_CONNECTION_FAILED_CONTINUE", "IDS_MESSAGE_USER_ADMIN_PASSWORD_FAILED",
          "IDS_ACTION_ENROLL_ERROR", "IDS_MESSAGE_USER_SYSCHECK_FAILED", "IDS_MESSAGE_USER_TLS_CONNECTION_FAILED"})
        EXPECT_NE(error.value(key).value_or(""), "") << key;
}

TEST_F(ZVBuiltInStringsTables, ButtonTitlesDiffer) {
    // The wizard tells presses apart by the button's title.
    std::set<std::string> titles;
    for (const char* key : {"NextButtonTitle", "CancelButtonTitle", "Continue", "RetryButtonTitle", "Skip", "DoneButtonTitle"})
        titles.insert(text(key));
    // A set holds equal strings once, so two buttons with the same title would leave 5.
    EXPECT_EQ(titles.size(), 6u);
}

TEST_F(ZVBuiltInStringsTables, SwitchesReadTrueOrFalse) {
    for (const char* key : {"IDS_BOOL_WELCOMESCREEN", "IDS_BOOL_HIDE_REENTER_PASSWORD", "IDS_BOOL_HIDE_DOMAIN",
                            "IDS_BOOL_HIDE_SHOW_PASSWORD", "IDS_SHOW_USER_DESCRIPTION"}) {
        std::string value = text(key);
        // The match is exact: "True" or "true " fails, and so does a missing key, which text()
        // turns into an empty string.
        EXPECT_TRUE(value == "true" || value == "false") << key << " = " << value;
    }
}

// Only the signing-in status is filled (with the network name); every other text is shown as it
// is, so a "%" in it would reach the user raw.
TEST_F(ZVBuiltInStringsTables, PlaceholdersMatchTheirCallers) {
    for (const ZVStringsTable* table : {&localizable, &error}) {
        for (const auto& [key, value] : table->entries()) {
            auto percents = std::count(value.begin(), value.end(), '%');
            if (key == "AuthenticatingMessageFormat") {
                // One percent sign together with one "%@" means that the sign belongs to the
                // placeholder. A text such as "%@ 100%" would count 2 and fail.
                EXPECT_EQ(percents, 1);
                EXPECT_NE(value.find("%@"), std::string::npos);
            } else {
                EXPECT_EQ(percents, 0) << key;
            }
        }
    }
}
