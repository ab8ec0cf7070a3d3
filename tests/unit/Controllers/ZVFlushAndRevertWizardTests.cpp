/*
 * Launches the application with scripted operations and checks what flushing the credentials and
 * reverting do to a wizard that is finished, asking a question or polling for a sign-on. A test
 * installs its scripts, launches a document, brings the wizard to the wanted state and then calls
 * the delegate. The factory records each operation in made_, so the list of action types shows
 * which actions were taken up again. Credentials are planted in the shared context and the login
 * keychain to see whether they are removed.
 */
#include <gtest/gtest.h>

#include "Controllers/ZVAppDelegate.h"
#include "Controllers/ZVMainWindowController.h"
#include "HeadlessDriver.h"
#include "Model/Actions/ZVAction.h"
#include "Model/Localization/ZVLanguageResourceManager.h"
#include "Model/ZVActionsContext.h"
#include "ScriptedOperation.h"
#include "SimMacFixture.h"
#include "Utils/ZVError.h"
#include "platform/Keychain.h"

namespace {

// An id without a text gives an empty string.
std::string text(const char* id) {
    return ZVLanguageResourceManager::sharedManager().textForID(id).value_or("");
}

// The welcome screen is switched off, so the tests reach the actions without a press.
std::string document(const std::string& actions) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><zelvaneResponse version=\"1\"><organization><name>Acme</name>"
           "</organization><deviceConfiguration id=\"c1\"><name>Campus</name><showWelcomeScreen>false"
           "</showWelcomeScreen>" +
           actions + "</deviceConfiguration></zelvaneResponse>";
}

// The type numbers in these action strings are the ones typesMade() returns, so the expected lists
// below read 8, 4, 23 and 5.
const std::string kCertificate = "<action type=\"8\"><certificate><alias>CA</alias><data>AAAA</data></certificate></action>";
const std::string kEnableWiFi = "<action type=\"4\"/>";
// The UUID C1 ties this action to the Wi-Fi profile below and to the entry made by
// enterCredentials().
const std::string kCredentials =
    "<action type=\"23\"><failAction>1</failAction><credentials><UUID>C1</UUID></credentials></action>";
const std::string kWiFi =
    "<action type=\"5\"><WLANProfile type=\"1\"><name>W</name><credentialsUUID>C1</credentialsUUID><SSID><name>"
    "Campus Secure</name></SSID><EAP><eapMethod>peap</eapMethod></EAP></WLANProfile></action>";

// The wizard's revert and flush, run through the application as the menu runs them; operations
// come from a factory the test controls, one script per operation made.
class ZVFlushAndRevertWizardTest : public SimMacFixture {
protected:
    // The driver goes first, so the application is gone before the base fixture takes down what it
    // ran on.
    void TearDown() override {
        driver_.reset();
        SimMacFixture::TearDown();
    }
    // Made on first use and then shared by the whole test, so each helper talks to the same
    // application.
    HeadlessDriver& driver() {
        if (!driver_) driver_ = std::make_unique<HeadlessDriver>();
        return *driver_;
    }
    // Scripts are handed out by position over the whole test, not per action: an action that runs
    // again after a flush gets the next script in the list.
    void useOperations(std::vector<ScriptedOperation::Script> scripts) {
        ZVMainWindowController::setOperationFactoryForTesting(
            [this, scripts = std::move(scripts)](const std::shared_ptr<ZVAction>& action,
                                                 const std::shared_ptr<ZVCloudConfig>& config)
                -> std::shared_ptr<ZVActionOperation> {
                // Once the scripts are used up the factory returns null and records nothing, so
                // made_ never grows beyond the number of scripts.
                if (made_.size() >= scripts.size()) return nullptr;
                auto operation = std::make_shared<ScriptedOperation>(scripts[made_.size()]);
                operation->setAction(action);
                operation->setCloudConfig(config);
                // Recording the operation also moves the index on to the next script.
                made_.push_back(operation);
                return operation;
            });
    }
    // The document has to be in place before the launch that reads it.
    void launch(const std::string& actions) {
        driver().placeDocumentBesideBundle(document(actions));
        driver().launch();
    }
    // Lists operations in the order they were made, whether or not they have run.
    std::vector<int> typesMade() const {
        std::vector<int> types;
        for (const auto& operation : made_) types.push_back(operation->action()->type());
        return types;
    }
    // Plants credentials in the two places checked after a flush: the context entry and the
    // keychain item.
    static void enterCredentials() {
        auto& context = ZVActionsContext::sharedContext();
        context.ensureCredentialsForUUID("C1");
        context.updateCredentialsForUUID("C1", [](ZVCredentialsEntry& e) {
            e.login = "jdoe";
            e.pass = "secret";
        });
        platform::KeychainGenericPassword item;
        // The service name ends with the SSID of the Wi-Fi action, and passwordItemLeft() looks up
        // the same name and account. All three must stay the same.
        item.service = "com.apple.network.eap.user.item.wlan.ssid.Campus Secure";
        item.account = "jdoe";
        platform::Keychain::login()->addGenericPassword(item, "secret", false);
    }
    // The lookup returns 0 when the item is found.
    static bool passwordItemLeft() {
        platform::KeychainGenericPasswordRef item;
        return platform::Keychain::login()->findGenericPassword(
                   "com.apple.network.eap.user.item.wlan.ssid.Campus Secure", "jdoe", &item) == 0;
    }

    std::unique_ptr<HeadlessDriver> driver_;
    std::vector<std::shared_ptr<ScriptedOperation>> made_;
};

// The credentials action in third place: the flush resumes there and runs it and what follows
// again; the two actions before it are not run again.
TEST_F(ZVFlushAndRevertWizardTest, FlushResumesAtTheCredentialsAction) {
    // Four scripts for the first run and two for the actions repeated after the flush.
    useOperations(std::vector<ScriptedOperation::Script>(6));
    launch(kCertificate + kEnableWiFi + kCredentials + kWiFi);
    ASSERT_TRUE(driver().run({HeadlessDriver::waitForResult()})) << driver().failure();
    ASSERT_EQ(typesMade(), (std::vector<int>{8, 4, 23, 5}));
    // Entered after the first run, so that the flush has something to remove.
    enterCredentials();

    driver().delegate().flushOldCredentials();
    EXPECT_TRUE(ZVActionsContext::sharedContext().credentials().empty());
    EXPECT_FALSE(passwordItemLeft());
    // The phase is back at running actions as soon as the flush returns, before the driver runs
    // again.
    EXPECT_EQ(driver().controller()->currentPhase(), ZVWizardPhaseRunActions);
    EXPECT_TRUE(driver().showed([](const ZVMainWindowState& s) { return s.message == text("IDS_RESETTING_CREDENTIALS"); }));
    ASSERT_TRUE(driver().run({HeadlessDriver::waitForResult()})) << driver().failure();
    EXPECT_EQ(typesMade(), (std::vector<int>{8, 4, 23, 5, 23, 5}));
    EXPECT_EQ(driver().state().message, text("IDS_JOINED"));
}

// There is no action of type 23 to resume at, so no operation is made again. Four scripts are
// supplied although two are used, so an unwanted second run would show up as extra types.
TEST_F(ZVFlushAndRevertWizardTest, FlushWithoutCredentialsActionGoesStraightToTheResult) {
    useOperations(std::vector<ScriptedOperation::Script>(4));
    launch(kCertificate + kWiFi);
    ASSERT_TRUE(driver().run({HeadlessDriver::waitForResult()})) << driver().failure();
    enterCredentials();
    driver().delegate().flushOldCredentials();
    EXPECT_FALSE(passwordItemLeft());
    ASSERT_TRUE(driver().run({HeadlessDriver::waitForResult()})) << driver().failure();
    EXPECT_EQ(typesMade(), (std::vector<int>{8, 5}));
    // The page ends on the joined text, so the "done" message has to be looked for among the
    // states shown earlier.
    EXPECT_TRUE(driver().showed([](const ZVMainWindowState& s) {
        return s.message == text("IDS_RESETTING_CREDENTIALS_DONE");
    }));
    EXPECT_EQ(driver().state().message, text("IDS_JOINED"));
}

// A failed enrollment asks Retry or Continue; flushing then brings the credentials prompt back,
// and its Next queues the credentials operation (no answer of the old question is left over).
TEST_F(ZVFlushAndRevertWizardTest, FlushAtAFailureQuestionAsksForCredentialsAgain) {
    // Both operations share this prompt, so Next is accepted before and after the flush.
    auto prompt = std::make_shared<ScriptedPrompt>();
    prompt->setNextButtonEnabled(true);
    ScriptedOperation::Script failing;
    failing.prompt = prompt;
    // The action's failAction of 1 turns this error into the Retry or Continue question.
    failing.error = ZVMakeError("ZVCredentialsErrorDomain", 4, {{"message", "wrong credentials"}});
    ScriptedOperation::Script succeeding;
    succeeding.prompt = prompt;
    useOperations({failing, succeeding});
    launch(kCredentials);
    // The first Next answers the credentials prompt; the wait then stops at the question without
    // answering it.
    ASSERT_TRUE(driver().run({HeadlessDriver::pressNext(),
                              HeadlessDriver::waitUntil("the question", [](HeadlessDriver& d) {
                                  return d.controller()->isPrompting() &&
                                         d.state().nextButton.title == text("IDS_RETRY");
                              })}))
        << driver().failure();

    driver().delegate().flushOldCredentials();
    EXPECT_FALSE(driver().controller()->isPrompting());
    // This Next must reach the new credentials prompt. Had the question's Retry survived, the
    // press would have been taken as its answer.
    ASSERT_TRUE(driver().run({HeadlessDriver::pressNext(), HeadlessDriver::waitForResult()})) << driver().failure();
    ASSERT_EQ(made_.size(), 2u);
    EXPECT_TRUE(made_[1]->ran.load());
    EXPECT_EQ(driver().state().message, text("IDS_JOINED"));
}

// Revert runs off the main thread and then starts the wizard from the beginning.
TEST_F(ZVFlushAndRevertWizardTest, RevertStartsTheWizardFromTheBeginning) {
    // Two runs of two actions each.
    useOperations(std::vector<ScriptedOperation::Script>(4));
    launch(kEnableWiFi + kWiFi);
    ASSERT_TRUE(driver().run({HeadlessDriver::waitForResult()})) << driver().failure();
    enterCredentials();
    driver().delegate().revertChanges();
    // The page of the first run may still be up while the revert works, so waiting for the result
    // alone could end too early. The fourth operation proves that the second run is under way.
    ASSERT_TRUE(driver().runUntil([&] { return made_.size() == 4; })) << "the run starts again";
    ASSERT_TRUE(driver().run({HeadlessDriver::waitForResult()})) << driver().failure();
    EXPECT_FALSE(passwordItemLeft());
    EXPECT_EQ(typesMade(), (std::vector<int>{4, 5, 4, 5}));
    // One matching call anywhere in the log is enough, whatever came before or after it.
    bool poweredOff = false;
    for (const auto& call : toolCalls())
        poweredOff = poweredOff || call["argv"] == nlohmann::json({"networksetup", "-setairportpower", "en0", "off"});
    EXPECT_TRUE(poweredOff);
}

// A browser sign-on still polling is stopped by flush and by revert, before either drops the
// operation its code would queue.
TEST_F(ZVFlushAndRevertWizardTest, FlushAndRevertStopTheSignOnPoll) {
    useOperations(std::vector<ScriptedOperation::Script>(4));
    launch(kEnableWiFi);
    ASSERT_TRUE(driver().run({HeadlessDriver::waitForResult()})) << driver().failure();
    auto controller = driver().controller();
    // Counts calls of the sign-on's second callback, which must not come once polling is stopped.
    int codes = 0;
    const std::string url = "https://idp.example/authorize?a=1&client_id=app&redirect_uri=urn:x&scope=email&state=S";
    controller->browserSignOn().start(url, {nullptr, [&] { ++codes; }});
    ASSERT_TRUE(controller->browserSignOn().isPolling());
    driver().delegate().flushOldCredentials();
    EXPECT_FALSE(controller->browserSignOn().isPolling());

    // The flush ended the first poll, so a second one is started for the revert to stop.
    controller->browserSignOn().start(url, {nullptr, [&] { ++codes; }});
    ASSERT_TRUE(controller->browserSignOn().isPolling());
    driver().delegate().revertChanges();
    EXPECT_FALSE(controller->browserSignOn().isPolling()) << "stopped at once, on the main thread";
    // The flush made no operation, as the document has no credentials action. The second one
    // therefore comes from the revert's new run.
    ASSERT_TRUE(driver().runUntil([&] { return made_.size() == 2; })) << "the wizard started over";
    // Checked last, after the loop has turned, so a late callback from either poll would be
    // counted.
    EXPECT_EQ(codes, 0);
}

}  // namespace
