#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ActionOperations/ZVInstallSoftwareActionOperation.h"
#include "Controllers/ZVAppDelegate.h"
#include "Controllers/ZVWizardFlags.h"
#include "Model/ZVActionsContext.h"
#include "ScriptedOperationAs.h"
#include "ScriptedPrompt.h"
#include "WizardTestFixture.h"

namespace {

// An operation that runs until the test releases it (or it is cancelled), then succeeds.
struct Gate {
    std::atomic<bool> open{false};
};

WizardTestFixture::Maker heldUntil(std::shared_ptr<Gate> gate) {
    return [gate] {
        return std::make_shared<ScriptedOperation>([gate](ScriptedOperation& operation) {
            while (!gate->open && !operation.isCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            operation.finishWithError(nullptr);
        });
    };
}

WizardTestFixture::Maker prompting(std::shared_ptr<ScriptedPrompt> prompt) {
    return [prompt] {
        return std::make_shared<ScriptedOperation>(ScriptedOperation::Script{nullptr, std::nullopt, -1.0, prompt});
    };
}

// A software installation that finishes without error and asks whether to go on.
WizardTestFixture::Maker installer() {
    return [] { return std::make_shared<ScriptedOperationAs<ZVInstallSoftwareActionOperation>>(nullptr); };
}

class ZVStartOverTest : public WizardTestFixture {};

// Start over (the menu command) while an operation runs: what was queued is cancelled and never
// called back, the welcome page shows again with its Next, and the actions run from the first.
TEST_F(ZVStartOverTest, StartOverCancelsWhatIsQueuedAndBeginsAgain) {
    auto gate = std::make_shared<Gate>();
    useOperationsPerAction({heldUntil(gate), scripted()});
    launch(document(action(4, 0) + action(4, 0), "", true));
    ASSERT_TRUE(driver().run({HeadlessDriver::pressNext()})) << driver().failure();  // the first action runs
    ASSERT_TRUE(driver().runUntil([this] { return made_.size() == 1 && made_[0]->isExecuting(); }));
    EXPECT_TRUE(state().nextButton.hidden);

    driver().delegate().startFromBeginning();
    EXPECT_TRUE(made_[0]->isCancelled());
    ASSERT_TRUE(settle());
    auto c = controller();
    EXPECT_EQ(c->currentPhase(), ZVWizardPhaseWelcome);
    EXPECT_EQ(c->currentRunningOperationIndex(), 0u);
    EXPECT_FALSE(c->currentAction());
    EXPECT_EQ(state().message, "Welcome");
    EXPECT_EQ(state().progress, 0.0);
    EXPECT_FALSE(state().nextButton.hidden) << "the welcome page can be left again";
    EXPECT_EQ(madeFor(1), 0) << "the cancelled operation's callback never came";

    gate->open = true;
    ASSERT_TRUE(pressNext()) << driver().failure();
    ASSERT_TRUE(onResultPage()) << driver().failure();
    EXPECT_EQ(madeFor(0), 2);
    EXPECT_EQ(madeFor(1), 1);
    EXPECT_EQ(state().message, text("IDS_JOINED"));
}

// The menu command from another thread reaches the wizard on the main thread only.
TEST_F(ZVStartOverTest, StartOverFromAnotherThreadRunsOnTheMainThread) {
    useOperationsPerAction({scripted()});
    launch(document(action(4, 0), "", true));
    ASSERT_TRUE(pressNext()) << driver().failure();
    ASSERT_TRUE(onResultPage()) << driver().failure();
    std::thread([this] { driver().delegate().startFromBeginning(); }).join();
    EXPECT_EQ(controller()->currentPhase(), ZVWizardPhaseResult) << "not yet: queued for the main thread";
    ASSERT_TRUE(settle());
    EXPECT_EQ(controller()->currentPhase(), ZVWizardPhaseWelcome);
    EXPECT_FALSE(state().nextButton.hidden);
    EXPECT_EQ(state().cancelButton.title, text("IDS_CANCEL"));
}

// Start over while a question is on screen leaves no question behind: the next prompt's Next
// queues its operation.
TEST_F(ZVStartOverTest, StartOverAtAQuestionLeavesNoQuestionState) {
    auto prompt = std::make_shared<ScriptedPrompt>();
    prompt->setNextButtonEnabled(true);
    useOperationsPerAction({scripted(ZVMakeError("ZVActionErrorDomain", 3)), prompting(prompt)});
    launch(document(action(4, 1) + action(23, 0, "<credentials type=\"1\"><UUID>u-1</UUID></credentials>")));
    ASSERT_TRUE(waitForOperations(1)) << driver().failure();
    ASSERT_TRUE(controller()->isPrompting());
    ASSERT_EQ(state().cancelButton.title, text("IDS_CONTINUE"));

    // From the menu: the command reaches the wizard on the main thread.
    driver().delegate().startFromBeginning();
    EXPECT_FALSE(controller()->isPrompting());
    EXPECT_EQ(controller()->continueFlag(), 0) << "the new run reports its own outcome";
    // The first action runs again and asks again.
    ASSERT_TRUE(waitForOperations(2)) << driver().failure();
    EXPECT_TRUE(controller()->isPrompting());
    // The first action asks again; this time the user continues to the prompt.
    ASSERT_TRUE(pressCancel()) << driver().failure();
    ASSERT_EQ(state().promptView, prompt);
    ASSERT_TRUE(pressNext()) << driver().failure();
    ASSERT_TRUE(onResultPage()) << driver().failure();
    EXPECT_EQ(prompt->nextAsked, 1);
    EXPECT_EQ(madeFor(1), 1);
    EXPECT_TRUE(made_.back()->isFinished());
}

// Start over runs the wizard again in the same process, and that run reports as the first run of
// a process would: nothing the earlier run decided or reported is left for it. Each case's second
// run is compared with the same run made first in a fresh application that finds the run-time
// context the earlier run left (its credentials and network: start over keeps them, revert and
// flush need them).
TEST_F(ZVStartOverTest, SecondRunSendsTheReportsOfAFirstRun) {
    const ZVErrorPtr connectFailed = ZVMakeError("com.apple.coreWLAN.error", -3905, {{"message", "timed out"}});
    const ZVErrorPtr otherFailure = ZVMakeError("ZVActionErrorDomain", 3, {{"message", "it failed"}});
    auto leaveCredentials = [] {
        auto& context = ZVActionsContext::sharedContext();
        context.ensureCredentialsForUUID("u-1");
        context.updateCredentialsForUUID("u-1", [](ZVCredentialsEntry& entry) {
            entry.login = "alice";
            entry.sanName = "alice@campus.example";
            entry.userDescription = "Alice's Mac";
        });
    };
    auto joinCampus = [] { ZVActionsContext::sharedContext().setConnectedSSID("Campus"); };
    auto skipped = []() -> std::shared_ptr<ZVActionOperation> { return nullptr; };
    struct Case {
        const char* name;
        std::string actions;
        std::vector<Maker> firstRun;
        bool continueAtQuestion;  // the first run asks; the user goes on
        std::vector<Maker> secondRun;
        std::function<void()> leftInContext = [] {};  // what the first run leaves in the run-time context
    };
    const Case cases[] = {
        {"a failure reported at the question, then the connect error", action(4, 1) + action(12, 0),
         {scripted(otherFailure), scripted()}, true, {scripted(), scripted(connectFailed)}},
        {"a failure set aside, then success", action(4, 2) + action(12, 0), {scripted(otherFailure), scripted()}, false,
         {skipped, scripted()}},
        {"Wi-Fi and wired profiles, then an early failure", action(5, 0) + action(25, 0) + action(12, 0),
         {installing(wlanConfigLionFlag), installing(LanConfigLionFlag), scripted()}, false,
         {scripted(otherFailure)}},
        {"a wired profile only, then the connect error", action(25, 0) + action(12, 0),
         {installing(LanConfigLionFlag), scripted()}, false, {skipped, scripted(connectFailed)}},
        {"a network joined, then success without joining", action(12, 0) + action(4, 0),
         {doing(joinCampus), scripted()}, false, {skipped, scripted()}, joinCampus},
        {"credentials entered, then an early failure", action(23, 0) + action(12, 0),
         {doing(leaveCredentials), scripted()}, false, {scripted(otherFailure)}, leaveCredentials},
    };
    const std::string identity = "<reportUserIdentity>true</reportUserIdentity>";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second run's operations made first, in a fresh application.
        restart();
        ZVActionsContext::sharedContext().resetForTesting();
        c.leftInContext();
        useOperationsPerAction(c.secondRun);
        launch(document(c.actions, "", false, identity));
        ASSERT_TRUE(onResultPage()) << driver().failure();
        const std::vector<nlohmann::json> firstRunReports = jsonReports();
        ASSERT_FALSE(firstRunReports.empty());

        // The first run, start over, and the second run in the same application.
        restart();
        ZVActionsContext::sharedContext().resetForTesting();
        useOperationsPerAction(c.firstRun);
        launch(document(c.actions, "", false, identity));
        if (c.continueAtQuestion) {
            ASSERT_TRUE(waitForOperations(1)) << driver().failure();
            ASSERT_EQ(state().cancelButton.title, text("IDS_CONTINUE"));
            ASSERT_TRUE(pressCancel()) << driver().failure();
        }
        ASSERT_TRUE(onResultPage()) << driver().failure();
        forgetReports();
        useOperationsPerAction(c.secondRun);
        addWLANwirelessAdapterFlag = 0;  // as the first run's enable-Wi-Fi operation leaves it
        driver().delegate().startFromBeginning();
        EXPECT_EQ(controller()->continueFlag(), 0);
        EXPECT_FALSE(controller()->isTimeCheck());
        EXPECT_EQ(controller()->ignoredError(), nullptr);
        EXPECT_FALSE(controller()->lastFailedActionType());
        EXPECT_EQ(addWLANwirelessAdapterFlag.load(), 0) << "the adapter is checked once per process";
        ASSERT_TRUE(onResultPage()) << driver().failure();
        EXPECT_EQ(jsonReports(), firstRunReports);
    }
}

// The clock question of an earlier run does not answer for a later one: a run whose time check
// passes synchronises nothing at its install question, asks for no administrator password and
// reports no failed synchronisation, as the first run of a process does.
TEST_F(ZVStartOverTest, LaterRunWithTheClockRightDoesNotSynchroniseIt) {
    const std::string actions = action(27, 2) + action(11, 2) + action(4, 0);
    const std::vector<Maker> clockRight{scripted(), installer(), scripted()};
    auto answerTheInstallQuestion = [this] {
        ASSERT_TRUE(driver().run({HeadlessDriver::waitUntil("the install question", [](HeadlessDriver& d) {
            return d.settled() && d.state().nextButton.title == text("IDS_CONTINUE");
        })})) << driver().failure();
        ASSERT_TRUE(pressNext()) << driver().failure();
        ASSERT_TRUE(onResultPage()) << driver().failure();
    };
    // The administrator refuses every password prompt: a synchronisation tried fails and is reported.
    answerAdminPrompt(std::nullopt);
    ZVTimeCheckActionOperation::setTimeCheckURLLocal("ntp.tornvale.example");

    // The run with the clock right, first in a fresh application.
    useOperationsPerAction(clockRight);
    launch(document(actions));
    answerTheInstallQuestion();
    const std::vector<int> firstRunEvents = eventCodes();
    for (int code : firstRunEvents) ASSERT_NE(code, 2701);

    // A run that asks the clock question (Skip), then start over, and the run with the clock right.
    restart();
    answerAdminPrompt(std::nullopt);
    ZVTimeCheckActionOperation::setTimeCheckURLLocal("ntp.tornvale.example");
    useOperationsPerAction({scripted(ZVMakeError(ZVTimeCheckErrorDomain, 801, {{"message", "not synced"}})),
                            installer(), scripted()});
    launch(document(actions));
    ASSERT_TRUE(waitForOperations(1)) << driver().failure();
    ASSERT_TRUE(controller()->isTimeCheck());
    ASSERT_EQ(state().cancelButton.title, text("IDS_SKIP"));
    ASSERT_TRUE(pressCancel()) << driver().failure();
    answerTheInstallQuestion();
    forgetReports();
    const int before = synchronisations();
    ASSERT_GT(before, 0) << "the earlier run synchronised at its install question";
    useOperationsPerAction(clockRight);
    driver().delegate().startFromBeginning();
    answerTheInstallQuestion();
    EXPECT_EQ(eventCodes(), firstRunEvents);
    EXPECT_EQ(synchronisations(), before);
}

// The first action's prompt keeps its own titles when the run phase titles the buttons: an
// install prompt's Skip stays Skip, and pressing it skips the action without quitting.
TEST_F(ZVStartOverTest, FirstActionsPromptKeepsItsSkipTitle) {
    auto prompt = std::make_shared<ScriptedPrompt>();
    useOperationsPerAction({[prompt] {
                                prompt->setCancelButtonTitle(text("IDS_SKIP"));
                                prompt->setNextButtonTitle("Install");
                                prompt->setNextButtonEnabled(true);
                                return prompting(prompt)();
                            },
                            scripted()});
    launch(document(action(11, 2) + action(4, 0)));
    ASSERT_TRUE(settle());
    ASSERT_EQ(state().promptView, prompt);
    EXPECT_EQ(state().cancelButton.title, text("IDS_SKIP"));
    EXPECT_EQ(state().nextButton.title, "Install");

    ASSERT_TRUE(pressCancel()) << driver().failure();
    ASSERT_TRUE(onResultPage()) << driver().failure();
    EXPECT_FALSE(driver().terminated());
    EXPECT_EQ(prompt->cancelTold, 1);
    EXPECT_EQ(madeFor(1), 1);
    for (const auto& event : events()) EXPECT_NE(event["code"], 2) << "no user-cancelled report";
}

// An action skipped at once (no operation for it) is not the current action once the next one runs.
TEST_F(ZVStartOverTest, SkippedActionIsNotLeftAsTheCurrentAction) {
    auto prompt = std::make_shared<ScriptedPrompt>();
    // The first action has no operation; the second waits at its prompt.
    useOperationsPerAction({[]() -> std::shared_ptr<ZVActionOperation> { return nullptr; }, prompting(prompt)});
    launch(document(action(4, 0) + action(23, 0, "<credentials type=\"2\"><UUID>u-2</UUID></credentials>")));
    ASSERT_TRUE(settle());
    ASSERT_EQ(state().promptView, prompt);
    const auto& actions = controller()->cloudConfig()->deviceConfigurations()->actions();
    EXPECT_EQ(controller()->currentAction(), actions[1]);
    // The user-cancelled report knows the sign-on action: its device object takes the user
    // description from the user default (device flag YES).
    EXPECT_TRUE(ZVMainWindowController::usesBrowserSignOn(controller()->currentAction()));
}

}  // namespace
