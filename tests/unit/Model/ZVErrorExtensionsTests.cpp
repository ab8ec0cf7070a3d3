/*
 * Checks which text belongs to an error code for each audience: the user, the XML report, the
 * connector, the question whether to continue, and the system. The texts come from the localized
 * "Error" table, from built-in texts and from texts that a document supplies. The message tables
 * are built at the first lookup and then kept, so document texts have to be loaded before a test
 * asks for its first description.
 */
#include <gtest/gtest.h>

#include "Model/Localization/ZVTextFormat.h"
#include "ZVLanguageResourceTestSupport.h"

using namespace ZVExtensions;

namespace {

// The domain is the same for every error here, so differences in the results come from the code
// and the info alone.
ZVError errorWithCode(long code, std::map<std::string, std::string> info = {}) {
    return ZVError{"TestDomain", code, std::move(info)};
}

}  // namespace

class ZVErrorExtensionsTests : public ZVTextsFixture {
protected:
    // Document texts for the user's language, loaded before the tables are first built.
    void loadDocumentTexts(std::initializer_list<ZVTextPair> texts) {
        ZVLanguageResourceManager::sharedManager().loadResources(makeCustomization({makeResource({"en"}, texts)}), nullptr, {});
    }
};

// The two lookups number their messages independently: codes 1 and 2 give swapped texts, and 6 has
// its own text in the XML lookup alone. A code unknown to a lookup gives "Setup failed.", whereas
// a known code whose text is missing gives the key. Placeholders such as %d come back unfilled.
TEST_F(ZVErrorExtensionsTests, UserTextsByCodeThroughTheErrorTable) {
    struct Case {
        long code;
        const char* user;     // userErrorDescription
        const char* userXML;  // userErrorDescriptionXML
    };
    const Case cases[] = {
        {1, "Internal error.", "Setup failed."},
        {2, "Setup failed.", "Internal error."},
        {3, "Setup failed.", "Setup failed."},
        {6, "Setup failed.", "Enrollment failed."},
        {10, "NAC verification failed.", "Setup failed."},
        {201, "Wrong user name or password (%d)", "Setup failed."},
        {1201, "Failed: %@ (%@)", "Setup failed."},
        // Keys the fixture's "Error" table lacks come back as they are.
        {20, "Setup failed.", "IDS_MESSAGE_USER_TLS_CONNECTION_FAILED"},
        {2306, "IDS_MESSAGE_USER_ADMIN_PASSWORD_FAILED", "Setup failed."},
        {0x100000001L, "Internal error.", "Setup failed."},  // the code is read as 32 bits
        {999, "Setup failed.", "Setup failed."},
    };
    for (const Case& c : cases) {
        // Both expectations below may fail for the same row, and the trace adds the code to either
        // message.
        SCOPED_TRACE(c.code);
        EXPECT_EQ(userErrorDescription(errorWithCode(c.code)), c.user);
        EXPECT_EQ(userErrorDescriptionXML(errorWithCode(c.code)), c.userXML);
    }
    // This code gets the general enrollment sentence with the number already inserted, unlike 201,
    // which still carries its %d.
    EXPECT_EQ(userErrorDescription(errorWithCode(441)),
              "Failed to enroll for certificate.\r\n Enrollment failed due to an internal error, please contact your "
              "Administrator.(441)");
}

TEST_F(ZVErrorExtensionsTests, ConnectorTextIsFilledWithTheCodeOnly) {
    // Mirrors the two steps a caller takes: fetch the connector text, which may hold an integer
    // placeholder, then replace that with the code. For 201, "(%d)" becomes "(201)".
    auto filled = [](long code) {
        return ZVTextFormat::fillingIntegerPlaceholder(userErrorDescriptionConnector(errorWithCode(code)), code);
    };
    const std::string enrollmentFailed =
        "Failed to enroll for certificate.\r\n Enrollment failed due to an internal error, please contact your "
        "Administrator.";
    EXPECT_EQ(filled(201), "Wrong user name or password (201)");
    EXPECT_EQ(filled(300), enrollmentFailed + "(300)");
    // No document text for the limit (and no built-in one): the default sentence.
    EXPECT_EQ(filled(310), enrollmentFailed + "(310)");
}

TEST_F(ZVErrorExtensionsTests, DocumentLimitTextIsNeverUsedAsAFormat) {
    // Text 27 replaces the default sentence for code 310. Its %s, %n and %@ must come out as
    // written, and just the %ld that the lookup appends is filled. Handing such a text to a
    // printf-style function would make it read, or for %n write through, arguments that do not
    // exist.
    loadDocumentTexts({{"27", "Limit %s%n %@"}});
    EXPECT_EQ(userErrorDescriptionConnector(errorWithCode(310)), "Limit %s%n %@(%ld)");
    EXPECT_EQ(ZVTextFormat::fillingIntegerPlaceholder(userErrorDescriptionConnector(errorWithCode(310)), 310),
              "Limit %s%n %@(310)");
}

TEST_F(ZVErrorExtensionsTests, ContinueQuestions) {
    // Document text 31 answers code 800. A result of nullopt means that there is no question to
    // ask, either because the text is missing, as for 801, or because the code has none, as for 3.
    loadDocumentTexts({{"31", "Plug in the adapter"}});
    EXPECT_EQ(continueUserErrorDescription(errorWithCode(800)), "Plug in the adapter");  // document text
    EXPECT_EQ(continueUserErrorDescription(errorWithCode(802)), "Antivirus missing.");   // built-in text
    EXPECT_EQ(continueUserErrorDescription(errorWithCode(801)), std::nullopt);           // no text anywhere
    EXPECT_EQ(continueUserErrorDescription(errorWithCode(2304)), "Retry or continue?");
    EXPECT_EQ(continueUserErrorDescription(errorWithCode(3)), std::nullopt);
}

TEST_F(ZVErrorExtensionsTests, TextsFromTheLookupAreFixedWhenTheTablesAreFirstBuilt) {
    // This lookup looks redundant but is the point of the test: it builds the tables while no
    // document text is loaded, so the absence is kept until resetErrorMessageTables.
    EXPECT_EQ(continueUserErrorDescription(errorWithCode(800)), std::nullopt);
    loadDocumentTexts({{"31", "too late"}});
    EXPECT_EQ(continueUserErrorDescription(errorWithCode(800)), std::nullopt);
    resetErrorMessageTables();
    EXPECT_EQ(continueUserErrorDescription(errorWithCode(800)), "too late");
}

TEST_F(ZVErrorExtensionsTests, TheErrorTableFollowsTheApplicationsLanguage) {
    // Austrian German has to find the German texts although the region differs.
    setLanguages({"de-AT", "en"});
    EXPECT_EQ(userErrorDescription(errorWithCode(3)), "Einrichtung fehlgeschlagen.");
    // Missing in German: the key, not the English text (one table per localization).
    EXPECT_EQ(userErrorDescription(errorWithCode(1)), "IDS_MESSAGE_USER_INTERNAL_ERROR");
    // There are no French texts, so the English ones are used as a whole.
    setLanguages({"fr"});
    EXPECT_EQ(userErrorDescription(errorWithCode(3)), "Setup failed.");
}

// The plain system text is the error's message, with "Unknown Error" when it is missing or empty.
// The XML variant selects its text by the second argument and not by the error's own code, which
// stays 1 in the three XML calls below.
TEST_F(ZVErrorExtensionsTests, SystemTexts) {
    EXPECT_EQ(systemErrorDescription(errorWithCode(5, {{"message", "Scan failed"}})), "Scan failed");
    EXPECT_EQ(systemErrorDescription(errorWithCode(5, {{"message", ""}})), "Unknown Error");
    EXPECT_EQ(systemErrorDescription(errorWithCode(5)), "Unknown Error");

    // The table's placeholders take the action and the message, which are inserted as they are.
    ZVError error = errorWithCode(1, {{"action", "join %n"}, {"message", "no %@ here"}});
    // The inserted action holds %n and the message %@. Both must survive, so inserted text is not
    // searched for placeholders again.
    EXPECT_EQ(systemErrorDescriptionXML(error, 4), "Failed: join %n (no %@ here)");
    EXPECT_EQ(systemErrorDescriptionXML(error, 5), "IDS_MESSAGE_USER_CONNECTION_TIMED_OUT");
    EXPECT_EQ(systemErrorDescriptionXML(error, 42), "Setup failed.");
}

TEST_F(ZVErrorExtensionsTests, LogErrorWritesOneLineWithoutALevel) {
    logError(errorWithCode(7, {{"message", "boom"}}));
    ASSERT_EQ(logLines().size(), 1u);
    // Levels are written as "_ERROR::" or "_WARNING::", and neither the domain nor the message
    // used here has an underscore, so finding none shows that the line has no level.
    EXPECT_EQ(logLines()[0].find("_"), std::string::npos);
    EXPECT_NE(logLines()[0].find("TestDomain"), std::string::npos);
    EXPECT_NE(logLines()[0].find("boom"), std::string::npos);
}
