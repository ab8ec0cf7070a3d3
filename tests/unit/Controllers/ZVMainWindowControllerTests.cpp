/*
 * Drives ZVMainWindowController through whole wizard runs without a real window. A test writes a
 * configuration document, beside or inside the application bundle, launches the headless driver,
 * presses Next where needed and runs the main loop until the result page. Expectations read the
 * current window state, the driver's history of earlier states, the controller's own fields and
 * the log. Where actions matter, useOperations must be called before launch, since it installs the
 * factory that hands out scripted operations and records them in made_.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "ActionOperations/ZVActionOperationsManager.h"
#include "Controllers/ZVMainWindowController.h"
#include "HeadlessDriver.h"
#include "Model/Actions/ZVAction.h"
#include "Model/Localization/ZVLanguageResourceManager.h"
#include "Model/ZVCloudConfig.h"
#include "Model/ZVConfiguration.h"
#include "ScriptedOperation.h"
#include "SimMacFixture.h"
#include "platform/Locale.h"
#include "platform/MainLoop.h"

namespace fs = std::filesystem;

namespace {

// An unknown id becomes an empty string instead of ending the test on an empty optional.
std::string text(const char* id) {
    return ZVLanguageResourceManager::sharedManager().textForID(id).value_or("");
}

// Actions and description are inserted as raw XML, so a caller must pass text that is already well
// formed.
std::string document(bool welcome, const std::string& actions = "", const std::string& description = "Welcome to the campus") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><zelvaneResponse version=\"1\"><organization><name>Acme</name>"
           "</organization><deviceConfiguration id=\"c1\"><name>Campus</name><description>" +
           description + "</description><showWelcomeScreen>" + (welcome ? "true" : "false") +
           "</showWelcomeScreen>" + actions + "</deviceConfiguration></zelvaneResponse>";
}

// For example, action(4, "<failAction>2</failAction>") gives <action
// type="4"><failAction>2</failAction></action>.
std::string action(int type, const std::string& inner = "") {
    return "<action type=\"" + std::to_string(type) + "\">" + inner + "</action>";
}

// Asks for a build model equal to Windows, a condition the simulated Mac does not meet, so an
// action carrying it is skipped.
const std::string kNeverMatches =
    "<deviceMatch><deviceMatchAttribute><attribute>buildModel</attribute><operator>EQ</operator>"
    "<value>Windows</value></deviceMatchAttribute></deviceMatch>";

// Every test runs the controller through the headless driver; operations come from a factory the
// test controls.
class ZVMainWindowControllerTest : public SimMacFixture {
protected:
    // The driver goes first, while the simulated machine it was launched on is still set up.
    void TearDown() override {
        driver_.reset();
        SimMacFixture::TearDown();
    }
    // Made on first use. After driver_.reset() the next call builds a new one, which is how a
    // single test launches the application several times.
    HeadlessDriver& driver() {
        if (!driver_) driver_ = std::make_unique<HeadlessDriver>();
        return *driver_;
    }
    // Each action gets a ScriptedOperation from `scripts` in turn; the operations made are kept.
    void useOperations(std::vector<ScriptedOperation::Script> scripts) {
        ZVMainWindowController::setOperationFactoryForTesting(
            [this, scripts = std::move(scripts)](const std::shared_ptr<ZVAction>& action,
                                                 const std::shared_ptr<ZVCloudConfig>& config)
                -> std::shared_ptr<ZVActionOperation> {
                // The number of operations made so far picks the next script, across retries too.
                // Once the scripts are used up the factory returns null, which the controller
                // treats as an action without an operation.
                if (made_.size() >= scripts.size()) return nullptr;
                auto operation = std::make_shared<ScriptedOperation>(scripts[made_.size()]);
                // The factory stands in for the code that would set these, and a test later
                // compares the action to see which one was run.
                operation->setAction(action);
                operation->setCloudConfig(config);
                made_.push_back(operation);
                return operation;
            });
    }
    bool onResultPage() {
        return driver().run({HeadlessDriver::waitForResult()});
    }

    std::unique_ptr<HeadlessDriver> driver_;
    // Shared ownership keeps finished operations readable after the controller lets go of them.
    // The size is also the script index, so it must be cleared before a new set of scripts is used
    // in the same test.
    std::vector<std::shared_ptr<ScriptedOperation>> made_;
};

TEST_F(ZVMainWindowControllerTest, WelcomePageShowsTheDescriptionAndNextEntersTheRun) {
    driver().placeDocumentBesideBundle(document(true));
    driver().launch();
    auto controller = driver().controller();
    // Phase 1 is the welcome page; without it the list is 3 and 4, as the next test expects.
    EXPECT_EQ(controller->phases(), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(controller->currentPhase(), ZVWizardPhaseWelcome);
    const ZVMainWindowState& s = driver().state();
    EXPECT_TRUE(s.windowVisible);
    EXPECT_EQ(s.contentView, ZVContentView::Message);
    EXPECT_EQ(s.message, "Welcome to the campus");
    EXPECT_EQ(s.nextButton.title, text("IDS_NEXT"));
    EXPECT_EQ(s.cancelButton.title, text("IDS_CANCEL"));
    EXPECT_EQ(s.configureCaption, text("IDS_CAPTION_CONFIGURE"));
    EXPECT_EQ(s.joinedCaption, text("IDS_CAPTION_JOINED"));

    ASSERT_TRUE(driver().run({HeadlessDriver::pressNext(), HeadlessDriver::waitForResult()})) << driver().failure();
    // A run with nothing to run leads straight to the result.
    EXPECT_EQ(driver().state().message, text("IDS_JOINED"));
    // A run that ends well puts the bar at 3.0; one stopped by a failure shows 2.0 further down.
    EXPECT_EQ(driver().state().progress, 3.0);
    EXPECT_EQ(driver().state().cancelButton.title, text("IDS_DONE"));
    EXPECT_TRUE(driver().state().nextButton.hidden);
    EXPECT_TRUE(logContains("starting next phase 3"));
    EXPECT_TRUE(logContains("No more actions to run"));
}

TEST_F(ZVMainWindowControllerTest, WithoutWelcomePageOrDocumentTheRunGoesStraightToTheResult) {
    struct Case {
        const char* name;
        std::optional<std::string> document;
    };
    const Case cases[] = {{"no welcome page", document(false)}, {"no document", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        driver_.reset();
        // Removes the document of the previous case, which would otherwise be found by the case
        // that is meant to have none.
        fs::remove_all(driver().externalResourcesPath());
        if (c.document) driver().placeDocumentBesideBundle(*c.document);
        driver().launch();
        EXPECT_EQ(driver().controller()->phases(), (std::vector<int>{3, 4}));
        ASSERT_TRUE(onResultPage()) << driver().failure();
        // Searches every recorded state, since a welcome page that flashed by would no longer be
        // visible in the current one.
        EXPECT_FALSE(driver().showed([](const ZVMainWindowState& s) { return s.message == "Welcome to the campus"; }));
        EXPECT_EQ(driver().state().message, text("IDS_JOINED"));
        // Without a document the controller still completes the run, but holds no configuration.
        EXPECT_EQ(driver().controller()->cloudConfig() != nullptr, c.document.has_value());
    }
}

TEST_F(ZVMainWindowControllerTest, ActionWhoseDeviceMatchFailsIsSkippedOnTheNextTurnOfTheLoop) {
    useOperations({{}, {}});
    driver().placeDocumentBesideBundle(document(false, action(4, kNeverMatches) + action(4)));
    driver().launch();
    // The skip is queued, not done at once: the second action has not been reached yet.
    EXPECT_EQ(driver().controller()->currentRunningOperationIndex(), 1u);
    EXPECT_TRUE(made_.empty());
    ASSERT_TRUE(onResultPage()) << driver().failure();
    // Two scripts were on offer, so a count of one proves that the skipped action never asked the
    // factory for an operation.
    ASSERT_EQ(made_.size(), 1u);
    EXPECT_TRUE(made_[0]->ran);
    auto actions = driver().controller()->cloudConfig()->deviceConfigurations()->actions();
    // Compares the action object itself, because both actions have type 4 and the type could not
    // tell them apart.
    EXPECT_EQ(made_[0]->action(), actions[1]);
    EXPECT_EQ(driver().controller()->lastOperationType(), 4);
}

TEST_F(ZVMainWindowControllerTest, ActionWithoutOperationIsSkipped) {
    // With no scripts the factory returns null for both actions.
    useOperations({});
    driver().placeDocumentBesideBundle(document(false, action(4) + action(4)));
    driver().launch();
    ASSERT_TRUE(onResultPage()) << driver().failure();
    EXPECT_EQ(driver().controller()->currentRunningOperationIndex(), 2u);
    EXPECT_EQ(driver().state().message, text("IDS_JOINED"));
}

TEST_F(ZVMainWindowControllerTest, PromptIsShownAndItsOperationWaitsUntilNextIsAccepted) {
    auto prompt = std::make_shared<ScriptedPrompt>();
    prompt->setNextButtonTitle("Sign in");
    prompt->setCancelButtonTitle("");  // empty: Cancel keeps its title
    prompt->acceptNext = false;
    // The prompt's action comes second, after an operation that shows its status and progress.
    useOperations({{nullptr, std::string("Configuring the network"), 1.0, nullptr},
                   {nullptr, std::nullopt, -1.0, prompt}});
    driver().placeDocumentBesideBundle(document(false, action(4) + action(23)));
    driver().launch();
    // Waits for a settled window as well as the prompt view, so the checks below do not read a
    // state in transition.
    ASSERT_TRUE(driver().run({HeadlessDriver::waitUntil(
        "the prompt", [](HeadlessDriver& d) { return d.settled() && d.state().contentView == ZVContentView::Prompt; })}));
    // The first operation is over by now, so its status, progress and hidden Next button can be
    // found only in the history.
    EXPECT_TRUE(driver().showed([](const ZVMainWindowState& s) {
        return s.message == "Configuring the network" && s.progress == 1.0 && s.nextButton.hidden &&
               s.contentView == ZVContentView::Message;
    }));

    auto controller = driver().controller();
    EXPECT_EQ(driver().state().promptView, prompt);
    // The operation is held back with its prompt on screen; it must not run before the prompt
    // accepts.
    EXPECT_EQ(controller->pendingOperation(), made_[1]);
    EXPECT_FALSE(driver().state().nextButton.hidden);
    EXPECT_FALSE(driver().state().nextButton.enabled) << "a prompt that never enables Next leaves it disabled";
    EXPECT_EQ(driver().state().nextButton.title, "Sign in");
    EXPECT_EQ(driver().state().cancelButton.title, text("IDS_CANCEL"));
    // The Next button follows the prompt.
    prompt->setNextButtonEnabled(true);
    EXPECT_TRUE(driver().state().nextButton.enabled);
    prompt->setNextButtonEnabled(false);
    EXPECT_FALSE(driver().state().nextButton.enabled);
    prompt->setNextButtonEnabled(true);

    // The prompt refuses: nothing is queued; it is asked again on the next press.
    controller->nextAction();
    controller->nextAction();
    // One question for each press: a refusal must neither block later presses nor be remembered as
    // an answer.
    EXPECT_EQ(prompt->nextAsked, 2);
    // The condition is never true, so the loop runs for the full 100 ms and anything queued by
    // mistake gets its chance.
    driver().runUntil([] { return false; }, std::chrono::milliseconds(100));  // time to run, were it queued
    EXPECT_EQ(controller->pendingOperation(), made_[1]);
    EXPECT_FALSE(made_[1]->ran);

    prompt->acceptNext = true;
    ASSERT_TRUE(driver().run({HeadlessDriver::pressNext(), HeadlessDriver::waitForResult()})) << driver().failure();
    EXPECT_TRUE(made_[1]->ran);
    // Cleared once the prompt has accepted, so a finished operation is not left waiting.
    EXPECT_FALSE(controller->pendingOperation());
    // The bar keeps its place for an operation without progress of its own, until the result.
    EXPECT_EQ(driver().state().progress, 3.0);
}

TEST_F(ZVMainWindowControllerTest, StatusChangesOfTheRunningOperationOnlyAreShown) {
    ScriptedOperation::Script changing;
    changing.status = "Step one";
    changing.statusWhileRunning = "Step two";
    useOperations({changing});
    // The welcome page holds the run back, so the stranger below announces its change before the
    // action's own operation starts.
    driver().placeDocumentBesideBundle(document(true, action(4)));
    driver().launch();
    // An operation that is not running announces a change: the window does not follow it.
    auto stranger = std::make_shared<ScriptedOperation>(ScriptedOperation::Script{nullptr, std::string("Not mine")});
    stranger->fireStatusStringDidChange();
    EXPECT_NE(driver().state().message, "Not mine");
    ASSERT_TRUE(driver().run({HeadlessDriver::pressNext(), HeadlessDriver::waitForResult()})) << driver().failure();
    EXPECT_TRUE(driver().showed([](const ZVMainWindowState& s) { return s.message == "Step one"; }));
    EXPECT_TRUE(driver().showed([](const ZVMainWindowState& s) { return s.message == "Step two"; }));
    // Repeats the check over the whole history, in case the foreign status was shown for a moment
    // after the first check.
    EXPECT_FALSE(driver().showed([](const ZVMainWindowState& s) { return s.message == "Not mine"; }));
}

TEST_F(ZVMainWindowControllerTest, FailureUnderRuleZeroEndsTheRunWithRetry) {
    // Neither action names a failAction, which means rule zero. The first script fails; the other
    // two are for the retry, which has to make new operations for both actions.
    useOperations({{ZVMakeError("ZVActionErrorDomain", 3, {{"message", "no network"}}), std::nullopt, 1.0, nullptr},
                   {},
                   {}});
    driver().placeDocumentBesideBundle(document(false, action(4) + action(4)));
    driver().launch();
    ASSERT_TRUE(onResultPage()) << driver().failure();
    EXPECT_EQ(made_.size(), 1u) << "the second action does not run after a stop";
    ASSERT_TRUE(driver().controller()->lastError());
    // The stopped run leaves the bar at 2.0, past the 1.0 the failing operation asked for but
    // short of the 3.0 of a success.
    EXPECT_EQ(driver().state().progress, 2.0);
    EXPECT_EQ(driver().state().nextButton.title, text("IDS_RETRY"));
    EXPECT_FALSE(driver().state().nextButton.hidden);
    EXPECT_EQ(driver().state().cancelButton.title, text("IDS_CANCEL"));
    EXPECT_TRUE(logContains("last error is"));

    // Retry runs the actions again from the first one.
    ASSERT_TRUE(driver().run({HeadlessDriver::pressNext(), HeadlessDriver::waitForResult()})) << driver().failure();
    // One from the stopped run plus two from the retry; a retry that resumed at the second action
    // would give 2.
    EXPECT_EQ(made_.size(), 3u);
    // The old error has to be gone, or the result page would offer Retry again.
    EXPECT_FALSE(driver().controller()->lastError());
    EXPECT_EQ(driver().state().message, text("IDS_JOINED"));
}

TEST_F(ZVMainWindowControllerTest, FailureSetAsideUnderRuleTwoLetsTheRunGoOn) {
    // The set-aside error stays for the final report unless a later action under rule 1 or 2
    // succeeds; the result page shows success either way.
    const std::pair<const char*, bool> cases[] = {{"", true}, {"<failAction>2</failAction>", false}};
    // The second action succeeds in both cases. With no failAction it runs under rule zero and the
    // earlier error stays; under rule 2 its success clears that error.
    for (const auto& [secondRule, keptAside] : cases) {
        SCOPED_TRACE(secondRule);
        driver_.reset();
        // With two operations left over from the first case, the factory would take the new
        // scripts as used up and return null.
        made_.clear();
        useOperations({{ZVMakeError("ZVActionErrorDomain", 3), std::nullopt, -1.0, nullptr}, {}});
        driver().placeDocumentBesideBundle(
            document(false, action(4, "<failAction>2</failAction>") + action(4, secondRule)));
        driver().launch();
        ASSERT_TRUE(onResultPage()) << driver().failure();
        EXPECT_EQ(made_.size(), 2u);
        // A set-aside failure is kept in ignoredError, apart from lastError, which is the one that
        // ends a run.
        EXPECT_FALSE(driver().controller()->lastError());
        EXPECT_EQ(driver().controller()->ignoredError() != nullptr, keptAside);
        EXPECT_EQ(driver().state().message, text("IDS_JOINED"));
        EXPECT_EQ(driver().state().progress, 3.0);
    }
}

TEST_F(ZVMainWindowControllerTest, DocumentBesideTheBundleWinsOverTheBundledOne) {
    struct Case {
        const char* name;
        bool beside;
        bool bundled;
        const char* shown;
    };
    // The description shown on the welcome page names the place its document came from, which is
    // how the cases are told apart.
    const Case cases[] = {
        {"both", true, true, "beside"},
        {"beside only", true, false, "beside"},
        {"bundled only", false, true, "bundled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        driver_.reset();
        fs::remove_all(driver().externalResourcesPath());
        if (c.beside) driver().placeDocumentBesideBundle(document(true, "", "beside"));
        if (c.bundled) driver().placeDocumentInBundle(document(true, "", "bundled"));
        driver().launch();
        EXPECT_EQ(driver().state().message, c.shown);
        // The bundle is not covered by the remove_all above, so its document is taken out here
        // before the next case.
        fs::remove(driver().bundlePath() / "Contents/Resources/Tornvale.cloudconfig");
    }
}

TEST_F(ZVMainWindowControllerTest, DocumentThatCannotBeReadOrParsedLeavesNoConfiguration) {
    // Each case gets a function instead of a string because two of them need more than writing
    // text: one stretches the file, one makes a folder.
    struct Case {
        const char* name;
        std::function<void(HeadlessDriver&)> place;
    };
    const Case cases[] = {
        {"not XML", [](HeadlessDriver& d) { d.placeDocumentBesideBundle("\x30\x82\x01\x0a not a document"); }},
        {"unclosed element",
         [](HeadlessDriver& d) { d.placeDocumentBesideBundle("<zelvaneResponse><deviceConfiguration><name>x"); }},
        // Larger than any real document: refused before it is read, then as a failed parse.
        {"larger than 16 MiB",
         [](HeadlessDriver& d) {
             d.placeDocumentBesideBundle(document(true));
             // One byte over the limit, 16,777,217 in all; resize_file fills the added part with
             // zeros.
             fs::resize_file(d.externalResourcesPath() / "Tornvale.cloudconfig", 16 * 1024 * 1024 + 1);
         }},
        // A folder of that name counts as present, so the bundled document is not looked at.
        {"folder in its place",
         [](HeadlessDriver& d) {
             fs::create_directories(d.externalResourcesPath() / "Tornvale.cloudconfig");
             // This document is valid, so falling back to it would produce a configuration and
             // fail the check below.
             d.placeDocumentInBundle(document(true));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        driver_.reset();
        fs::remove_all(driver().externalResourcesPath());
        c.place(driver());
        driver().launch();
        EXPECT_FALSE(driver().controller()->cloudConfig());
        EXPECT_TRUE(logContains("_ERROR::Parsing failed"));
        // Even with an unreadable document the run must go on to its result page and not hang.
        ASSERT_TRUE(onResultPage()) << driver().failure();
        fs::remove(driver().bundlePath() / "Contents/Resources/Tornvale.cloudconfig");
    }
}

TEST_F(ZVMainWindowControllerTest, DocumentBytesReachTheReaderUnchanged) {
    // UTF-8 text with non-ASCII characters, decoded by the reader as its declaration says.
    driver().placeDocumentBesideBundle(document(true, "", "Willkommen, Zürich – ça va"));
    driver().launch();
    // In UTF-8 the ü takes two bytes and the dash three, so a conversion to another encoding on
    // the way would change the text.
    EXPECT_EQ(driver().state().message, "Willkommen, Zürich – ça va");
    // The document's text never reaches the log.
    EXPECT_FALSE(logContains("Willkommen"));
}

TEST_F(ZVMainWindowControllerTest, LogoBesideTheBundleIsUsedWhenItIsAnImage) {
    fs::path external = driver().externalResourcesPath();
    fs::create_directories(external);
    // A copy of the bundled logo is sure to be an image of the expected kind; only the path in the
    // state tells the two apart.
    fs::copy_file(driver().bundlePath() / "Contents/Resources/logo.png", external / "logo.png");
    driver().placeDocumentBesideBundle(document(true));
    driver().launch();
    EXPECT_EQ(driver().state().logoPath, (external / "logo.png").string());
    EXPECT_TRUE(logContains("External logo image loaded"));

    // The logo is chosen at launch, so the changed file needs a new driver.
    driver_.reset();
    // The file still exists under the right name, so this tells a check of the content from a mere
    // check for presence.
    std::ofstream(external / "logo.png", std::ios::trunc) << "not an image";
    driver().launch();
    // Falls back to the bundled logo instead of leaving the window without one.
    EXPECT_EQ(driver().state().logoPath, (driver().bundlePath() / "Contents/Resources/logo.png").string());
    EXPECT_TRUE(logContains("_ERROR::Could not load external logo"));
}

TEST_F(ZVMainWindowControllerTest, HelpLinkShownOnlyWhenTheDocumentGivesAHelpURL) {
    const std::string customization =
        "<customization><resource><locale>en</locale><string><id>3</id><text>https://help.example/wifi</text>"
        "</string></resource></customization>";
    // Fixes the language so the result does not depend on the machine; en-US has to find the
    // resource marked en.
    platform::Locale::setPreferredLanguagesOverride(std::vector<std::string>{"en-US"});
    driver().placeDocumentBesideBundle(document(true));
    driver().launch();
    EXPECT_TRUE(driver().state().help.hidden);
    driver_.reset();
    std::string withHelp = document(true);
    // Placed just before deviceConfiguration, so the customization becomes its sibling under the
    // root element.
    withHelp.insert(withHelp.find("<deviceConfiguration"), customization);
    driver().placeDocumentBesideBundle(withHelp);
    driver().launch();
    EXPECT_FALSE(driver().state().help.hidden);
    // The address comes from the string with id 3, while the link's caption comes from the
    // application's own texts.
    EXPECT_EQ(driver().state().help.url, "https://help.example/wifi");
    EXPECT_EQ(driver().state().help.text, text("IDS_HELP"));
}

}  // namespace
