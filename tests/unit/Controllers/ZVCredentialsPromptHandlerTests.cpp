/*
 * Drives the credentials prompt without a user: the tests type into its fields, press Next and
 * look at the controls, the focus and what was stored. A prompt is made from Entry values turned
 * into a ZVCredentialsAction, and a Next writes its answers to the shared ZVActionsContext under
 * one fixed UUID, where stored() reads them. Because that context outlives a prompt, it has to be
 * reset between independent cases. The later tests add the device report sent on Next and a run of
 * the whole wizard through HeadlessDriver.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../Model/ZVLanguageResourceTestSupport.h"
#include "../Requests/ReportTestSupport.h"
#include "Controllers/PromptHandlers/ZVCredentialsPromptHandler.h"
#include "Controllers/ZVMainWindowController.h"
#include "HeadlessDriver.h"
#include "Model/Actions/ZVCredentialsAction.h"
#include "Model/Credentials/ZVCredentials.h"
#include "Model/ZVActionsContext.h"
#include "ScriptedOperation.h"
#include "Utils/ZVBase64.h"
#include "platform/UserDefaults.h"

namespace {

using Field = ZVCredentialsPromptHandler::Field;

// One credentials element of the document. The tests fill it by position, so the order of the
// fields matters. In the tests below type 0 asks for a user name and password, 2 is a browser
// sign-on and 3 a pre-shared key.
struct Entry {
    uint64_t type = 0;
    std::optional<std::string> match;        // the pattern, as text (the document holds it in Base64)
    std::optional<std::string> replacement;  // the template, as text
    bool prompt = false;
    std::optional<std::string> psk;
};

// Every entry gets the same UUID, so all prompts of a test share one entry in the run-time
// context.
std::shared_ptr<ZVCredentialsAction> credentialsAction(const std::vector<Entry>& entries) {
    auto action = std::make_shared<ZVCredentialsAction>();
    action->setType(23);
    for (const Entry& e : entries) {
        auto credentials = std::make_shared<ZVCredentials>();
        credentials->setType(e.type);
        credentials->setUuid("cred-1");
        // The check is switched on by the presence of a pattern, not by its content: an empty
        // pattern still counts as one, which the table of cases below relies on.
        credentials->setUseRegEx(e.match.has_value());
        if (e.match) credentials->setMatchText(ZVBase64::encode(*e.match));
        if (e.replacement) credentials->setReplaceText(ZVBase64::encode(*e.replacement));
        credentials->setRequiresPrompt(e.prompt);
        credentials->setPsk(e.psk);
        action->addCredentials(credentials);
    }
    return action;
}

// Empty until something has created the entry, so the tests read through it only after a Next.
std::optional<ZVCredentialsEntry> stored() {
    return ZVActionsContext::sharedContext().credentialsForUUID("cred-1");
}

// An ID without a text gives an empty string.
std::string text(const char* id) {
    return ZVLanguageResourceManager::sharedManager().textForID(id).value_or("");
}

// The application's own English texts, no document texts, an empty run-time context.
template <typename Base>
class CredentialsPromptFixture : public Base {
protected:
    // The resource folder and the language are set before the texts are loaded, so that loading
    // finds the English ones. The context is emptied last, so no login from another test fills the
    // first prompt.
    void SetUp() override {
        Base::SetUp();
        ZVBundleStrings::setResourcesDirectoryOverride(std::string(ZV_SOURCE_DIR) + "/resources");
        platform::Locale::setPreferredLanguagesOverride(std::vector<std::string>{"en-US"});
        ZVLanguageResourceManager::sharedManager().loadResourcesFromCloudConfig(nullptr);
        ZVActionsContext::sharedContext().resetForTesting();
    }
    // The context and the texts are shared by the whole process. Loading without a document drops
    // any customization a test put in, before the folder override is taken back.
    void TearDown() override {
        ZVActionsContext::sharedContext().resetForTesting();
        ZVLanguageResourceManager::sharedManager().loadResourcesFromCloudConfig(nullptr);
        ZVBundleStrings::setResourcesDirectoryOverride(std::nullopt);
        Base::TearDown();
    }

    // A loaded prompt for the entries, in a window.
    std::shared_ptr<ZVCredentialsPromptHandler> prompt(const std::vector<Entry>& entries,
                                                       std::shared_ptr<ZVCloudConfig> cloudConfig = nullptr) {
        // The document is needed only by the report tests; the others pass none.
        auto handler = ZVCredentialsPromptHandler::make(credentialsAction(entries), std::move(cloudConfig));
        // The view is loaded before it enters the window, because entering the window is what puts
        // the focus on the user name.
        handler->loadView();
        handler->rootViewDidMoveToWindow(true);
        return handler;
    }
};

using ZVCredentialsPromptTest = CredentialsPromptFixture<SimMacFixture>;

}  // namespace

// Each row types a name, presses Next and compares the verdict, the stored login and the message.
// The rows for 10.14 and 10.6 differ on purpose, since each system keeps its own matching and
// replacement rules.
TEST_F(ZVCredentialsPromptTest, UserNameIsCheckedAndRewrittenByTheRunningSystemsEngine) {
    struct Case {
        int minor;  // 10.minor: ICU from 10.7, POSIX extended expressions before
        const char* pattern;
        std::optional<std::string> replacement;
        const char* typed;
        bool accepted;
        const char* login;  // stored after Next
    };
    // With pattern @corp and template @lab, alice@corp becomes alice@lab on 10.14, where only the
    // match is replaced, but just @lab on 10.6. The C++ literals double each backslash: the CORP
    // template reads as an escaped backslash followed by group 1, which gives CORP\alice.
    const Case cases[] = {
        {14, "^([^@]+)@corp$", "\\1", "alice@corp", true, "alice"},
        {14, "^([^@]+)@corp$", "\\1", "alice", false, "alice"},
        {14, "@corp", std::nullopt, "alice@corp", true, "alice@corp"},
        {14, "@corp", "@lab", "alice@corp", true, "alice@lab"},  // the part outside the match stays
        {14, "a", "\\$", "banana", true, "b$n$n$"},               // every match; a backslash escapes
        {14, "", "x", "alice", true, "alice"},                    // an empty pattern checks nothing
        {14, "(", std::nullopt, "alice", false, "alice"},         // does not compile: nothing passes
        {14, "^(\\w+)$", "\\2", "alice", false, "alice"},         // a group the pattern lacks
        {6, "^([^@]+)@(.+)$", "\\2-\\1", "alice@corp", true, "corp-alice"},
        {6, "@corp", "@lab", "alice@corp", true, "@lab"},  // only the expanded template remains
        {6, "^([^@]+)@corp$", "CORP\\\\\\1", "alice@corp", true, "CORP\\alice"},
        {6, "^([^@]+)(@lab)?@corp$", "\\1\\2", "alice@corp", true, "alice"},  // a group that took no part
        {6, "^(x)?alice$", "\\1", "alice", true, "alice"},  // an empty result leaves the name alone
        {6, "^[a-z]+$", std::nullopt, "alice", true, "alice"},
        {6, "^[a-z]+$", std::nullopt, "Alice", false, "Alice"},
        {6, "^([a-z]+)@corp$", "\\1", "alice@lab", false, "alice@lab"},
        {6, "(", std::nullopt, "alice", false, "alice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on 10." + std::to_string(c.minor) + " with " + c.typed);
        // A prompt shows the login stored before, so the name of the previous row must not remain.
        ZVActionsContext::sharedContext().resetForTesting();
        // Set before the prompt is made and used, as the version decides which engine runs.
        setOSVersion(10, c.minor, 0);
        auto handler = prompt({{0, c.pattern, c.replacement}});
        // The blanks around the name must be trimmed before the check; otherwise anchored patterns
        // such as ^[a-z]+$ would refuse it.
        handler->typeText(Field::Login, std::string(" ") + c.typed + " ");
        handler->typeText(Field::Password, "pw");
        EXPECT_EQ(handler->mainControllerWillPerformNext(), c.accepted);
        // A refused name is stored too, trimmed but not rewritten, as the rows with a false
        // verdict show.
        EXPECT_EQ(stored()->login, c.login);
        EXPECT_EQ(handler->errorMessageTextField().text, c.accepted ? "" : text("IDS_MESSAGE_INVALID_IDENTITY_FORMAT"));
        if (!c.accepted) {
            handler->typeText(Field::Login, c.typed);
            EXPECT_EQ(handler->errorMessageTextField().text, "") << "typing empties the message";
        }
    }
    // Comes from the 10.6 row that swaps the two groups, so the name logged is the rewritten one.
    EXPECT_TRUE(logContains("Credentials username is corp-alice"));
}

TEST_F(ZVCredentialsPromptTest, RowsShownFollowTheCredentialTypes) {
    // Three prompts side by side, one for each kind of credential. They are compared first on what
    // they show and then on when Next becomes available.
    auto userName = prompt({{0}});
    auto psk = prompt({{3, std::nullopt, std::nullopt, true}});
    auto browser = prompt({{2}});

    EXPECT_FALSE(userName->loginTextField().hidden);
    EXPECT_FALSE(userName->passwordTextField().hidden);
    EXPECT_TRUE(userName->passwordVisibleTextField().hidden);
    // The explanation field is optional and exists only for the browser sign-on.
    EXPECT_FALSE(userName->localTextField());
    EXPECT_EQ(userName->firstResponder(), Field::Login);

    // A pre-shared key: no user-name row; the password row takes its place.
    EXPECT_TRUE(psk->loginTextField().hidden);
    EXPECT_TRUE(psk->usernameTextFieldTitleLabel().hidden);
    EXPECT_FALSE(psk->passwordTextField().hidden);
    // The row is moved, not just left over: it has to sit at the height of the hidden user-name
    // row, and its label at that of the hidden label.
    EXPECT_EQ(psk->passwordTextField().frame.y, psk->loginTextField().frame.y);
    EXPECT_EQ(psk->passwordTextFieldTitleLabel().frame.y, psk->usernameTextFieldTitleLabel().frame.y);
    EXPECT_FALSE(psk->showPasswordCheckbox().hidden);

    // A browser sign-on: only the explanation (the description row follows its switch).
    for (const ZVPromptControl* control :
         {&browser->loginTextField(), &browser->passwordTextField(), &browser->passwordVisibleTextField(),
          &browser->passwordTextFieldTitleLabel(), &browser->errorMessageTextField(), &browser->promptTitleLabel(),
          &browser->showPasswordCheckbox()})
        EXPECT_TRUE(control->hidden);
    // Stops if the field is missing, since the next lines read through it.
    ASSERT_TRUE(browser->localTextField());
    EXPECT_EQ(browser->localTextField()->text, text("IDS_ENTER_CREDENTIALS"));
    EXPECT_EQ(browser->localTextField()->frame, (ZVRect{27, 110, 388, 98}));

    // Next: at once for a browser sign-on, after the password alone for a pre-shared key, after
    // both (not blank) for a user name and password.
    EXPECT_TRUE(browser->nextButtonEnabled());
    EXPECT_FALSE(psk->nextButtonEnabled());
    psk->typeText(Field::Password, "key");
    EXPECT_TRUE(psk->nextButtonEnabled());
    // The fields are filled in steps: a password alone is not enough, and neither is a password
    // with a name of blanks. Only alice completes the pair.
    userName->typeText(Field::Password, "pw");
    EXPECT_FALSE(userName->nextButtonEnabled());
    userName->typeText(Field::Login, "   ");
    EXPECT_FALSE(userName->nextButtonEnabled());
    userName->typeText(Field::Login, "alice");
    EXPECT_TRUE(userName->nextButtonEnabled());

    // The shipped switch hides the description row; a document text "false" shows it.
    EXPECT_TRUE(userName->userDescriptionTextField().hidden);
    // Replaces two texts of the application by those of a document. Together they show the
    // description row and hide the check box for showing the password.
    ZVLanguageResourceManager::sharedManager().loadResources(
        makeCustomization({makeResource({"en"}, {{"29", false}, {"26", true}})}), nullptr, {});
    // A new prompt is made after the texts were loaded, so that its view is built with them.
    auto described = prompt({{0}});
    EXPECT_FALSE(described->userDescriptionTextField().hidden);
    EXPECT_FALSE(described->userDescriptionTextFieldLabel().hidden);
    EXPECT_TRUE(described->showPasswordCheckbox().hidden);
}

// The hidden and the clear field hold one password between them: each switch must carry the text
// over to the field that appears, in both directions.
TEST_F(ZVCredentialsPromptTest, ShowingThePasswordSwapsTheFieldsAndKeepsTheTyping) {
    auto handler = prompt({{0}});
    // The focus has to be in the password field first, because the switch passes it on only from
    // there.
    handler->focusField(Field::Password);
    handler->typeText(Field::Password, "sec");
    handler->showPasswordAction(true);
    EXPECT_TRUE(handler->passwordTextField().hidden);
    EXPECT_FALSE(handler->passwordVisibleTextField().hidden);
    EXPECT_EQ(handler->firstResponder(), Field::PasswordVisible);
    EXPECT_EQ(handler->passwordVisibleTextField().text, "sec");
    handler->typeText(Field::PasswordVisible, "secret");
    handler->showPasswordAction(false);
    EXPECT_EQ(handler->firstResponder(), Field::Password);
    EXPECT_EQ(handler->passwordTextField().text, "secret");
    // Reads the password independently of which of the two fields is showing.
    EXPECT_EQ(handler->currentPassword(), "secret");
}

// Typing redraws the view at every key; only the prompt's own requests may move the focus.
TEST_F(ZVCredentialsPromptTest, FocusIsAskedForOnlyWhenThePromptMustMoveIt) {
    auto handler = prompt({{0, "^[^@]+@corp$"}});
    EXPECT_EQ(handler->firstResponder(), Field::Login) << "put into a window: the user name";
    // Taken as the starting count, so the checks below test only the increase and not how many
    // requests opening the prompt needs.
    const unsigned shown = handler->firstResponderRequests();
    EXPECT_GT(shown, 0u);

    // Stands for the user clicking into a field. It moves the focus without counting as a request
    // of the prompt, as the unchanged count below shows.
    handler->focusField(Field::Password);
    handler->typeText(Field::Password, "s");
    handler->typeText(Field::Password, "se");
    // A request at each key would pull the focus away while the user is typing.
    EXPECT_EQ(handler->firstResponderRequests(), shown) << "typing asks for nothing";
    EXPECT_EQ(handler->firstResponder(), Field::Password);

    handler->showPasswordAction(true);
    EXPECT_EQ(handler->firstResponderRequests(), shown + 1);
    EXPECT_EQ(handler->firstResponder(), Field::PasswordVisible) << "the user types on in the clear field";

    // On the check box itself (reached with Tab) the focus stays there.
    handler->focusField(std::nullopt);
    handler->showPasswordAction(false);
    // With the focus in neither password field there is nothing to pass on, so the count stays at
    // one above the start.
    EXPECT_EQ(handler->firstResponderRequests(), shown + 1);
    EXPECT_EQ(handler->firstResponder(), std::nullopt);

    // A refused user name sends the user back to it.
    handler->focusField(Field::Password);
    handler->typeText(Field::Login, "alice");
    // The name alice has no @corp and is refused. That makes the second request, this time back to
    // the user name, although the focus was in the password field.
    EXPECT_FALSE(handler->mainControllerWillPerformNext());
    EXPECT_EQ(handler->firstResponderRequests(), shown + 2);
    EXPECT_EQ(handler->firstResponder(), Field::Login);
}

// Runs Next for the credential types in turn. The context is reset where an answer left from the
// prompt before could hide a missing one.
TEST_F(ZVCredentialsPromptTest, NextStoresTheAnswersPerCredentialType) {
    auto handler = prompt({{0}});
    handler->typeText(Field::Login, "  alice ");
    handler->typeText(Field::Password, "\t pw  ");
    EXPECT_TRUE(handler->mainControllerWillPerformNext());
    EXPECT_EQ(stored()->login, "alice");
    // The tab and the blanks around the password are trimmed as well, just like those around the
    // name.
    EXPECT_EQ(stored()->pass, "pw");
    EXPECT_EQ(stored()->userDescription, "");
    // A second prompt for the same credential shows the name typed before.
    EXPECT_EQ(prompt({{0}})->loginTextField().text, "alice");

    // A pre-shared key that is asked: no login.
    ZVActionsContext::sharedContext().resetForTesting();
    // The fourth value asks for a prompt, so the key comes from what is typed and not from the
    // document.
    auto asked = prompt({{3, std::nullopt, std::nullopt, true}});
    asked->typeText(Field::Password, " key ");
    EXPECT_TRUE(asked->mainControllerWillPerformNext());
    // The login stays unset rather than becoming empty, so later code can tell that this
    // credential has none.
    EXPECT_FALSE(stored()->login);
    EXPECT_EQ(stored()->pass, "key");

    // Not asked: the document's key, or nothing when it has none.
    ZVActionsContext::sharedContext().resetForTesting();
    EXPECT_TRUE(prompt({{3, std::nullopt, std::nullopt, false, "doc-key"}})->mainControllerWillPerformNext());
    // Nothing was typed, and Next still succeeds with the key given in the document.
    EXPECT_EQ(stored()->pass, "doc-key");
    ZVActionsContext::sharedContext().resetForTesting();
    // An empty key in the document counts as no key: the password stays unset instead of becoming
    // an empty string.
    EXPECT_TRUE(prompt({{3, std::nullopt, std::nullopt, false, ""}})->mainControllerWillPerformNext());
    EXPECT_FALSE(stored()->pass);

    // A browser sign-on keeps the description untrimmed in the user default, and never checks.
    auto browser = prompt({{2, "^never$"}});
    // The pattern of this prompt cannot match here, as no name is typed, so an accepted Next shows
    // that a browser sign-on skips the check.
    browser->typeText(Field::UserDescription, " Lab Mac ");
    EXPECT_TRUE(browser->mainControllerWillPerformNext());
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("userDescription"), " Lab Mac ");
    // The same text is kept in two forms: as typed in the user default, with its blanks, and
    // trimmed in the context.
    EXPECT_EQ(stored()->userDescription, "Lab Mac");
}

// ---- the device report sent with a description, against the in-process peers ----

using ZVCredentialsPromptReportTest = CredentialsPromptFixture<ReportFixture>;

// Two refused and two accepted presses of Next. The number of reports depends only on the
// description and the system version, not on whether the name passes.
TEST_F(ZVCredentialsPromptReportTest, DescriptionIsReportedAtEveryNextFrom10_7) {
    auto handler = prompt({{0, "^[a-z]+$"}}, document());
    // The capital letter fails the pattern of lower-case letters, so both presses below are
    // refused.
    handler->typeText(Field::Login, "Alice");
    handler->typeText(Field::Password, "pw-never-sent");
    handler->typeText(Field::UserDescription, "  Lab Mac 4 ");
    // Sent before the format check, so a refused name still reports, each time.
    EXPECT_FALSE(handler->mainControllerWillPerformNext());
    EXPECT_FALSE(handler->mainControllerWillPerformNext());
    auto reports = jsonReports();
    // Stops on a wrong count before the first report is read.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0]["type"], "deviceReport");
    // The report carries the description trimmed, though it was typed with blanks on both sides.
    EXPECT_EQ(reports[0]["device"]["userDescription"], "Lab Mac 4");
    EXPECT_FALSE(reports[0].contains("deviceEvents"));
    EXPECT_EQ(linesWith("Sending report with ZVCredentialsPromptHandler").size(), 2u);
    // The password was typed before the reports were sent, yet it must not turn up in the log.
    EXPECT_EQ(linesWith("pw-never-sent").size(), 0u);

    // No description, or before 10.7: nothing is sent.
    handler->typeText(Field::UserDescription, "   ");
    // Now the name passes, so the blank description is the only reason why nothing is sent.
    handler->typeText(Field::Login, "alice");
    EXPECT_TRUE(handler->mainControllerWillPerformNext());
    setOSVersion(10, 6, 8);
    handler->typeText(Field::UserDescription, "Lab Mac 4");
    EXPECT_TRUE(handler->mainControllerWillPerformNext());
    // Still the two reports from the start: neither the blank description nor the run on 10.6
    // added one.
    EXPECT_EQ(jsonReports().size(), 2u);
}

// ---- the headless driver types into the prompt the wizard shows ----

TEST_F(ZVCredentialsPromptTest, HeadlessDriverFillsThePromptAndNextRunsTheOperation) {
    // Set by the factory while the wizard runs and read by the checks afterwards. It also tells
    // the factory whether the scripted operation has already been handed out.
    std::shared_ptr<ScriptedOperation> operation;
    ZVMainWindowController::setOperationFactoryForTesting(
        [&](const std::shared_ptr<ZVAction>& action, const std::shared_ptr<ZVCloudConfig>& config)
            -> std::shared_ptr<ZVActionOperation> {
            auto credentials = std::dynamic_pointer_cast<ZVCredentialsAction>(action);
            // Only the first credentials action gets the scripted operation; for all else the
            // factory returns null.
            if (!credentials || operation) return nullptr;
            // The operation carries the real prompt handler, made from the parsed action, so the
            // driver types into the same prompt that the wizard shows.
            operation = std::make_shared<ScriptedOperation>(
                ScriptedOperation::Script{nullptr, std::nullopt, -1.0, ZVCredentialsPromptHandler::make(credentials, config)});
            operation->setAction(action);
            return operation;
        });
    {
        // The driver lives in an inner block, so it is gone before the factory is taken back
        // below.
        HeadlessDriver driver;
        // The document holds pattern and template in Base64, so both are encoded before they go
        // into the XML.
        const std::string match = ZVBase64::encode(std::string("^([^@]+)@corp$"));
        const std::string replace = ZVBase64::encode(std::string("\\1"));
        driver.placeDocumentBesideBundle(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><zelvaneResponse version=\"1\"><organization><name>Acme</name>"
            "</organization><deviceConfiguration id=\"c1\"><name>Campus</name><showWelcomeScreen>false</showWelcomeScreen>"
            "<action type=\"23\"><credentials type=\"1\"><UUID>cred-1</UUID><useRegex>true</useRegex><matchText>" +
            match + "</matchText><replaceText>" + replace +
            "</replaceText></credentials></action></deviceConfiguration></zelvaneResponse>");
        // The document must be in place beside the bundle by now, since the launch picks it up.
        driver.launch();
        // The name alice@lab does not match the pattern ending in @corp, so this Next is refused.
        ASSERT_TRUE(driver.run({HeadlessDriver::fillCredentials("alice@lab", "pw"), HeadlessDriver::pressNext()}))
            << driver.failure();
        // The condition never holds, so the loop runs for the full 50 milliseconds and an
        // operation started by mistake has time to show itself.
        driver.runUntil([] { return false; }, std::chrono::milliseconds(50));
        EXPECT_FALSE(operation->ran) << "a refused name keeps the operation waiting";
        // Only the name is typed again. The password is left out and stays as first entered, which
        // the check for pw below confirms.
        ASSERT_TRUE(driver.run({HeadlessDriver::fillCredentials("alice@corp", std::nullopt), HeadlessDriver::pressNext(),
                                HeadlessDriver::waitForResult()}))
            << driver.failure();
        EXPECT_TRUE(operation->ran);
        // The template keeps only the first group, so alice@corp is stored as alice.
        EXPECT_EQ(stored()->login, "alice");
        EXPECT_EQ(stored()->pass, "pw");
    }
    // The factory refers to local variables of this test, so it has to be removed before they go
    // out of scope.
    ZVMainWindowController::setOperationFactoryForTesting(nullptr);
}
