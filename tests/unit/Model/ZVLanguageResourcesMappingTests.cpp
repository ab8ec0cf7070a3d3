/*
 * Checks three static tables that work as a chain: a numeric text ID leads to a resource ID, the
 * reverse table leads back, and the resource ID leads to an optional key for the built-in text.
 * The first test proves that the tables agree as a whole, the second pins chosen rows, and the
 * third pins what must not be found.
 */
#include <gtest/gtest.h>

#include "Model/Localization/ZVLanguageResourcesMapping.h"

using Mapping = ZVLanguageResourcesMapping;

// The round trip through the reverse table shows that no two text IDs share a resource ID, and the
// equal sizes show that the reverse table has no extra rows. A row missing from either other table
// makes at() throw, which fails the test.
TEST(ZVLanguageResourcesMapping, TablesHaveEveryRowAndAgree) {
    const auto& ids = Mapping::languageResourceIDMapping();
    const auto& reverse = Mapping::reverseLanguageResourceIDMapping();
    const auto& keys = Mapping::buildInLocalizationKeysMapping();
    ASSERT_EQ(ids.size(), 173u);
    ASSERT_EQ(reverse.size(), 173u);
    ASSERT_EQ(keys.size(), 173u);

    // Sorts the rows by kind of key: none, equal to the resource ID, or different. The three
    // totals add up to the table size, 64 + 55 + 54 = 173, so moving one row to another kind
    // breaks two of them.
    int none = 0, same = 0, other = 0;
    for (const auto& [textID, resourceID] : ids) {
        EXPECT_EQ(reverse.at(resourceID), textID);
        const auto& key = keys.at(resourceID);
        if (!key) ++none;
        else if (*key == resourceID) ++same;
        else ++other;
    }
    EXPECT_EQ(none, 64);
    EXPECT_EQ(same, 55);
    EXPECT_EQ(other, 54);
}

TEST(ZVLanguageResourcesMapping, SpotRows) {
    struct Row {
        const char* textID;
        const char* resourceID;
        const char* key;  // nullptr: no built-in text
    };
    // The key table need not be one-to-one: text IDs 61 and 62 have different resource IDs but
    // share EnrollingTitle.
    const Row rows[] = {
        {"1", "IDS_URL_CONNECT_SUCCESS", nullptr},
        {"5", "IDS_BOOL_WELCOMESCREEN", "IDS_BOOL_WELCOMESCREEN"},
        {"14", "IDS_NEXT", "NextButtonTitle"},
        {"26", "IDS_BOOL_HIDE_SHOW_PASSWORD", "IDS_BOOL_HIDE_SHOW_PASSWORD"},
        {"27", "IDS_ACTION_MAX_CERTIFICATES_REACHED", nullptr},
        {"29", "IDS_SHOW_USER_DESCRIPTION", "IDS_SHOW_USER_DESCRIPTION"},
        {"61", "IDS_ENROLLING", "EnrollingTitle"},
        {"62", "IDS_ENROLLING_CERTIFICATE", "EnrollingTitle"},
        {"73", "IDS_CONNECTINGTO", nullptr},
        {"75", "IDS_AUTHENTICATINGTO", "AuthenticatingMessageFormat"},
        {"105", "IDS_MESSAGE_USER_CONNECTION_FAILED_CONTINUE", "RetryContinueMessage"},
        {"119", "IDS_MESSAGE_USER_RESTART_SERVICES_FAILED", "RestartingWiredorWiFiServiceFail"},
        {"167", "IDS_ACTION_CUSTOMXML_ERROR", nullptr},
        {"177", "IDS_ENROLL_USER_AUTH_ERROR", "IDS_ENROLL_USER_AUTH_ERROR"},
        {"219", "IDS_MESSAGE_SYSTEM_RESTART_SERVICES_FAILED", "IDS_MESSAGE_SYSTEM_RESTART_SERVICES_FAILED"},
        {"249", "IDS_MENU_ENABLE_ADVANCEDLOGGING", "EnableAdvancedLoggingMenuTitle"},
        {"262", "IDS_SELECT_CONTINUE", "ContinueAfterInstallationTitle"},
        {"272", "IDS_SERVICEPACKS", "IDS_SERVICEPACKS"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.textID);
        EXPECT_EQ(Mapping::languageResourceIDMapping().at(row.textID), row.resourceID);
        const auto& key = Mapping::buildInLocalizationKeysMapping().at(row.resourceID);
        // The null test must come first, because comparing a string with a null pointer is
        // undefined. An entry without a key still has to exist in the table, or at() above would
        // throw.
        if (row.key) EXPECT_EQ(key, row.key);
        else EXPECT_FALSE(key.has_value());
    }
}

TEST(ZVLanguageResourcesMapping, GapsAndErrorOnlyIDsAreAbsent) {
    // Text ids compare as written: no padding, no arithmetic.
    for (const char* textID : {"0", "28", "34", "39", "51", "59", "77", "99", "120", "139", "168", "174", "205",
                               "216", "239", "252", "259", "273", "014", " 14", "14 "})
        EXPECT_EQ(Mapping::languageResourceIDMapping().count(textID), 0u) << textID;
    // A localization key such as NextButtonTitle is not a resource ID, and the lookup is
    // case-sensitive, so ids_next does not find IDS_NEXT.
    for (const char* resourceID : {"IDS_MESSAGE_USER_ADMIN_PASSWORD_FAILED", "IDS_MESSAGE_USER_TLS_CONNECTION_FAILED",
                                   "NextButtonTitle", "ids_next"}) {
        EXPECT_EQ(Mapping::reverseLanguageResourceIDMapping().count(resourceID), 0u) << resourceID;
        EXPECT_EQ(Mapping::buildInLocalizationKeysMapping().count(resourceID), 0u) << resourceID;
    }
}
