/*
 * Runs whole wizard sessions on scripted operations and checks which question an action's outcome
 * raises, what each answer does and which event codes are reported. A wizard case installs its
 * operation makers, launches a document built from action strings, waits for the question or the
 * result page, presses a button, and then compares window, controller and logs. Looped cases call
 * restart() first, so that each begins with a fresh run. Operations land in made_ in the order
 * they are created, so index 0 belongs to the first action. The last test leaves the wizard out
 * and calls the rule function directly.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "ActionOperations/ZVInstallSoftwareActionOperation.h"
#include "Machine.h"
#include "Model/ZVActionsContext.h"
#include "ActionOperations/ZVSysCheckActionOperation.h"
#include "Controllers/ZVFailureQuestion.h"
#include "Model/Actions/ZVSysCheckAction.h"
#include "ScriptedOperationAs.h"
#include "ScriptedPrompt.h"
#include "WizardTestFixture.h"

namespace {

using json = nlohmann::json;
using Installer = ScriptedOperationAs<ZVInstallSoftwareActionOperation>;
using SystemCheck = ScriptedOperationAs<ZVSysCheckActionOperation>;

// The defaults give an ordinary failure that leaves the action's own rule in force. Tests that
// want a check question pass 800, 801 or 802 instead.
ZVErrorPtr failure(long code = 3, const char* domain = "ZVActionErrorDomain") {
    return ZVMakeError(domain, code, {{"message", "it failed"}});
}

// Template for sysCheckAction(), which fills in the two placeholders. The url and message here are
// the texts the question table expects on screen, so both places must change together.
const std::string kSysCheckInner =
    "<offline><enable>true</enable><check type=\"1\"><allowSkipping>%SKIP%</allowSkipping><Antiviruses><Antivirus>"
    "<PackageName>com.example.av</PackageName></Antivirus></Antiviruses><remediationActions>"
    "<remediationAction type=\"%TYPE%\"><url>https://av.example/get</url><message>Install the campus antivirus"
    "</message></remediationAction></remediationActions></check></offline>";

std::string sysCheckAction(bool allowSkipping, int remediationType) {
    // A copy is edited, so the shared template keeps its placeholders for the next call.
    std::string inner = kSysCheckInner;
    // The 6 is the length of the placeholder, here and in the next replacement. If a placeholder
    // were renamed, find would return npos and replace would throw std::out_of_range.
    inner.replace(inner.find("%SKIP%"), 6, allowSkipping ? "true" : "false");
    inner.replace(inner.find("%TYPE%"), 6, std::to_string(remediationType));
    return WizardTestFixture::action(21, 0, inner);
}

// Returns a maker rather than an operation, so that a retry gets a new Installer each time. The
// operation carries no error: with false, the finished install still raises the Continue question;
// with true, the run goes on without one.
WizardTestFixture::Maker installer(bool alreadyInstalled = false) {
    return [alreadyInstalled] {
        return std::make_shared<Installer>(nullptr, [alreadyInstalled](ZVInstallSoftwareActionOperation& operation) {
            operation.setIsSoftwareAvailable(alreadyInstalled);
        });
    };
}

// Code 802 turns the action's rule into "ask", as the last test shows. The hook also makes the
// operation's own action the global system check action, which needs the document's action to be a
// ZVSysCheckAction, because the cast gives null for another type.
WizardTestFixture::Maker failedSystemCheck() {
    return [] {
        return std::make_shared<SystemCheck>(failure(802, ZVAntivirusCheckErrorDomain),
                                             [](ZVSysCheckActionOperation& operation) {
                                                 operation.setSysCheckActionGlobal(
                                                     std::dynamic_pointer_cast<ZVSysCheckAction>(operation.action()));
                                             });
    };
}

// Adds the checks that several tests share. They look at the moment of the call, so a test first
// waits for a question or the result page.
class ZVFailureQuestionsTest : public WizardTestFixture {
protected:
    // The second action's operation ran (the run went on past the first).
    bool secondRan() {
        // With fewer than two operations there is no made_[1]; that counts as "did not run".
        if (made_.size() < 2) return false;
        auto second = std::dynamic_pointer_cast<ScriptedOperation>(made_[1]);
        return second != nullptr && second->ran.load();
    }
    // Searches the whole tool log, whichever step made the call. Loops that depend on the answer
    // therefore empty the log before each launch.
    bool poweredWiFiOn() {
        // The whole argument list must match, so "off" or another interface does not count.
        for (const auto& call : toolCalls())
            if (call["argv"] == json({"networksetup", "-setairportpower", "en0", "on"})) return true;
        return false;
    }
    // One operation is enough only for a question raised by the first action. A later question
    // needs its own wait, as in the clock test.
    bool questionShown() { return waitForOperations(1); }
};

// Each fail rule, with and without an error: where the run goes and what it reports.
TEST_F(ZVFailureQuestionsTest, EachFailRuleWithAndWithoutAnError) {
    // The rule and outcome belong to the first action. The second one has rule 0 and succeeds, so
    // the differences between rows come from the first.
    struct Case {
        int rule;
        bool fails;
        bool question;        // the generic question is on screen
        bool secondRuns;      // the second action ran
        bool lastError;       // the result page shows the failure
        bool ignoredError;    // the failure is set aside
        std::vector<int> reports;  // event codes the peers received
    };
    // For example, {1, true}: the first action fails under rule 1, the question appears, the
    // second action is not run, the failure sits in ignoredError and code 1 is already reported.
    // With {0, true} the run stops at the result page and the same failure sits in lastError.
    const Case cases[] = {
        {0, false, false, true, false, false, {0}},
        {0, true, false, false, true, false, {1}},
        {1, false, false, true, false, false, {0}},
        {1, true, true, false, false, true, {1}},
        {2, false, false, true, false, false, {0}},
        {2, true, false, true, false, true, {1}},
        // An unknown rule keeps the failure for the result page, goes on, and sends no report.
        {5, true, false, true, true, false, {}},
        {5, false, false, true, false, false, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule) + (c.fails ? " failing" : " succeeding"));
        restart();
        useOperations({scripted(c.fails ? failure() : nullptr), scripted()});
        launch(document(action(4, c.rule) + action(4, 0)));
        if (c.question) {
            ASSERT_TRUE(questionShown()) << driver().failure();
            EXPECT_TRUE(controller()->isPrompting());
        } else {
            ASSERT_TRUE(onResultPage()) << driver().failure();
            // Under rule 5 the second action succeeds, yet the page must still show the first
            // action's failure.
            EXPECT_EQ(state().message, c.lastError ? ZVExtensions::userErrorDescription(*failure()) : text("IDS_JOINED"));
        }
        EXPECT_EQ(secondRan(), c.secondRuns);
        EXPECT_EQ(controller()->lastError() != nullptr, c.lastError);
        EXPECT_EQ(controller()->ignoredError() != nullptr, c.ignoredError);
        // The whole list is compared, so a doubled or extra report fails the case too.
        EXPECT_EQ(eventCodes(), c.reports);
    }
}

// Every question: what it shows, and what each of its answers does.
TEST_F(ZVFailureQuestionsTest, EveryQuestionWithBothPresses) {
    // Names the button by its place, not its title. In the system check and adapter questions the
    // Next button reads Cancel, and the Cancel button reads Continue or Skip-like wording.
    enum class Press { Next, Cancel };
    enum class Then { NextAction, RunAgain, Quits };
    // One question and one press. The expectations fall into two groups: what holds while the
    // question is on screen, and what holds once the press has taken effect.
    struct Case {
        const char* name;
        std::string firstAction;
        Maker first;
        std::string message;
        bool link;
        std::string nextTitle;  // "" : Next stays hidden
        std::string cancelTitle;
        std::vector<int> reportsAtQuestion;
        Press press;
        Then then;
        std::vector<int> reportsAfter;  // all reports once the press was handled (and the run ended)
        bool powersWiFiOn;
        // Only the install and system check operations are counted, so rows with a plain scripted
        // operation expect 0.
        int cleanups;  // of the first operation
    };
    // Texts are named by id ("IDS_..."), looked up once the application runs.
    const std::string installed = "IDS_SELECT_CONTINUE";
    const std::string antivirus = "Install the campus antivirus";
    const std::string generic = "IDS_MESSAGE_USER_CONNECTION_FAILED_CONTINUE";
    // Reports add up over a row. The first system check row has {2018} at the question and {2018,
    // 2} after quitting; with remediation type 2 nothing is sent at the question, and going on
    // ends with {3}. Generic Retry fails a second time, hence {1, 1}. An install is cleaned up on
    // Continue but not on Cancel, which runs everything again.
    const Case cases[] = {
        {"install: Continue goes on", action(11, 2), installer(), installed, false, "IDS_CONTINUE",
         "IDS_CANCEL", {}, Press::Next, Then::NextAction, {0}, false, 1},
        {"install: Cancel runs all again", action(11, 2), installer(), installed, false, "IDS_CONTINUE",
         "IDS_CANCEL", {}, Press::Cancel, Then::RunAgain, {}, false, 0},
        {"system check: Next (Cancel) quits", sysCheckAction(true, 1), failedSystemCheck(), antivirus, true,
         "IDS_CANCEL", "IDS_CONTINUE", {2018}, Press::Next, Then::Quits, {2018, 2}, false, 0},
        {"system check: Continue powers Wi-Fi on and goes on", sysCheckAction(true, 2), failedSystemCheck(), antivirus,
         true, "IDS_CANCEL", "IDS_CONTINUE", {}, Press::Cancel, Then::NextAction, {3}, true, 1},
        {"system check without skipping: only Cancel", sysCheckAction(false, 1), failedSystemCheck(), antivirus, true,
         "", "IDS_CANCEL", {2018}, Press::Cancel, Then::Quits, {2018, 2}, false, 0},
        {"adapter: Next (Cancel) quits", action(4, 0), scripted(failure(800, "ZVAdapterErrorDomain")),
         "IDS_WIRELESS_ADAPTER", false, "IDS_CANCEL", "IDS_CONTINUE", {}, Press::Next, Then::Quits,
         {2}, false, 0},
        {"adapter: Continue powers Wi-Fi on and goes on", action(4, 0), scripted(failure(800, "ZVAdapterErrorDomain")),
         "IDS_WIRELESS_ADAPTER", false, "IDS_CANCEL", "IDS_CONTINUE", {}, Press::Cancel,
         Then::NextAction, {3}, true, 0},
        {"clock: Skip goes on", action(27, 0), scripted(failure(801, ZVTimeCheckErrorDomain)), "IDS_TIME_CHECK",
         false, "IDS_NEXT", "IDS_SKIP", {}, Press::Cancel, Then::NextAction, {3}, false, 0},
        {"generic: Retry runs all again", action(4, 1), scripted(failure()), generic, false, "IDS_RETRY",
         "IDS_CONTINUE", {1}, Press::Next, Then::RunAgain, {1, 1}, false, 0},
        {"generic: Continue goes on, no later report", action(4, 1), scripted(failure()), generic, false,
         "IDS_RETRY", "IDS_CONTINUE", {1}, Press::Cancel, Then::NextAction, {1}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        // Opening with trunc empties the log and the temporary closes it at once. Otherwise a
        // power-on call from an earlier row would satisfy poweredWiFiOn() in this one.
        std::ofstream(root() / "var/log/calls.jsonl", std::ios::trunc);
        // The first action's operation again after a retry; the second action succeeds.
        useOperationsPerAction({c.first, scripted()});
        launch(document(c.firstAction + action(4, 0)));
        ASSERT_TRUE(questionShown()) << driver().failure();

        // rfind with position 0 matches only at the start, so ids are looked up and plain texts,
        // such as the antivirus message, pass through unchanged.
        auto shown = [](const std::string& value) { return value.rfind("IDS_", 0) == 0 ? text(value.c_str()) : value; };
        EXPECT_EQ(state().message, shown(c.message));
        EXPECT_EQ(state().messageURL.hidden, !c.link);
        if (c.link) {
            EXPECT_EQ(state().messageURL.url, "https://av.example/get");
        }
        // An empty title in the row means the button is hidden, so its title is compared only when
        // there is one.
        EXPECT_EQ(state().nextButton.hidden, c.nextTitle.empty());
        if (!c.nextTitle.empty()) {
            EXPECT_EQ(state().nextButton.title, shown(c.nextTitle));
        }
        EXPECT_EQ(state().cancelButton.title, shown(c.cancelTitle));
        EXPECT_EQ(eventCodes(), c.reportsAtQuestion);

        ASSERT_TRUE(c.press == Press::Next ? pressNext() : pressCancel()) << driver().failure();
        switch (c.then) {
            case Then::NextAction:
                ASSERT_TRUE(onResultPage()) << driver().failure();
                // One operation for each action shows that going on did not repeat the first.
                EXPECT_EQ(madeFor(0), 1);
                EXPECT_EQ(madeFor(1), 1);
                EXPECT_EQ(state().message, text("IDS_JOINED"));
                EXPECT_FALSE(controller()->isPrompting());
                break;
            case Then::RunAgain:
                // The second operation may belong to either action, so the two counts below it
                // tell a restart from a step forward.
                ASSERT_TRUE(waitForOperations(2)) << driver().failure();
                EXPECT_EQ(madeFor(0), 2) << "the first action runs again";
                EXPECT_EQ(madeFor(1), 0);
                break;
            case Then::Quits:
                // Quitting takes effect in the run loop, so the loop has to turn before the
                // absence of a second action means anything.
                EXPECT_TRUE(driver().runUntil([this] { return driver().terminated(); }));
                EXPECT_EQ(madeFor(1), 0);
                break;
        }
        // Checked after the switch because each branch has by then waited for the press to take
        // effect.
        EXPECT_EQ(eventCodes(), c.reportsAfter);
        EXPECT_EQ(poweredWiFiOn(), c.powersWiFiOn);
        // Searches the states shown during the run, since the connecting message has been replaced
        // by the time the result page is up.
        EXPECT_EQ(driver().showed([](const ZVMainWindowState& s) { return s.message == text("IDS_CONNECTING"); }),
                  c.powersWiFiOn);
        int cleanups = 0;
        // At most one of the two casts succeeds. After a retry made_[0] is still the first
        // attempt, which is the one the row describes.
        if (auto kept = std::dynamic_pointer_cast<Installer>(made_[0])) cleanups = kept->cleanups;
        if (auto kept = std::dynamic_pointer_cast<SystemCheck>(made_[0])) cleanups = kept->cleanups;
        EXPECT_EQ(cleanups, c.cleanups);
        // No answer may leave a button action behind for the next question.
        EXPECT_EQ(controller()->continueButtonAction(), 0);
    }
}

// At the clock question, Next synchronises the clock; only a failed synchronisation is reported.
// Once the clock question was shown, every later answer synchronises first.
TEST_F(ZVFailureQuestionsTest, ClockQuestionNextSynchronisesAndReportsOnlyAFailure) {
    // Both passes go on to the install question and the result page; they differ in the report and
    // in whether the time server is set.
    for (bool passwordGiven : {true, false}) {
        SCOPED_TRACE(passwordGiven ? "password given" : "password prompt cancelled");
        restart();
        answerAdminPrompt(passwordGiven ? std::optional<std::string>(kAdminPassword) : std::nullopt);
        ZVTimeCheckActionOperation::setTimeCheckURLLocal("ntp.tornvale.example");
        // One maker for each of the three actions, so a count of three at the end shows that
        // neither answer ran an action twice.
        useOperations({scripted(failure(801, ZVTimeCheckErrorDomain)), installer(), scripted()});
        launch(document(action(27, 2) + action(11, 2) + action(4, 0)));
        ASSERT_TRUE(questionShown()) << driver().failure();
        EXPECT_TRUE(controller()->isTimeCheck());
        // The log is not emptied here, so the counts below are differences from this value.
        int before = synchronisations();  // log lines of the earlier case
        ASSERT_TRUE(pressNext()) << driver().failure();
        EXPECT_EQ(synchronisations() - before, 1);
        // A successful synchronisation sends nothing at this point; a cancelled password prompt
        // makes it fail, which gives 2701.
        EXPECT_EQ(eventCodes(), passwordGiven ? std::vector<int>{} : std::vector<int>{2701});
        if (passwordGiven) {
            EXPECT_EQ(simmac::machine()["time"]["networkTimeServer"], "ntp.tornvale.example");
        }
        // The install question's Continue synchronises again.
        ASSERT_TRUE(driver().run({HeadlessDriver::waitUntil("the install question", [](HeadlessDriver& d) {
            return d.settled() && d.state().nextButton.title == text("IDS_CONTINUE");
        })}));
        ASSERT_TRUE(pressNext()) << driver().failure();
        ASSERT_TRUE(onResultPage()) << driver().failure();
        // One from Next at the clock question and one from Continue at the install question.
        EXPECT_EQ(synchronisations() - before, 2);
        EXPECT_EQ(made_.size(), 3u);
    }
}

// Retry turns Wi-Fi on as the user once an enrollment ran (a credentials entry has a common
// name), and only then.
TEST_F(ZVFailureQuestionsTest, RetryPowersWiFiOnOnlyAfterAnEnrollment) {
    for (bool enrolled : {false, true}) {
        SCOPED_TRACE(enrolled ? "enrolled" : "not enrolled");
        restart();
        // The context is shared by the whole process, so an entry left by an earlier test could
        // make the "not enrolled" pass look enrolled.
        ZVActionsContext::sharedContext().resetForTesting();
        if (enrolled) {
            // The entry is created first so that the update below has something to change.
            ZVActionsContext::sharedContext().ensureCredentialsForUUID("u-1");
            ZVActionsContext::sharedContext().updateCredentialsForUUID(
                "u-1", [](ZVCredentialsEntry& entry) { entry.commonName = ""; });
        }
        std::ofstream(root() / "var/log/calls.jsonl", std::ios::trunc);
        // A single maker for the single action; Retry draws on it again, which is why two
        // operations are expected below.
        useOperationsPerAction({scripted(failure())});
        launch(document(action(4, 0)));
        ASSERT_TRUE(onResultPage()) << driver().failure();
        // Checked before Retry, so a power-on call found later must come from the press and not
        // from the first run.
        EXPECT_FALSE(poweredWiFiOn());
        ASSERT_TRUE(pressNext()) << driver().failure();  // Retry
        ASSERT_TRUE(onResultPage()) << driver().failure();
        EXPECT_EQ(madeFor(0), 2);
        EXPECT_EQ(poweredWiFiOn(), enrolled);
        for (const auto& call : toolCalls()) {
            if (call["argv"][0] == "networksetup") {
                EXPECT_FALSE(call["privileged"].get<bool>()) << "run as the user";
            }
        }
    }
}

// Software that is already there needs no decision: the operation is cleaned up, the controller
// lets go of it and the second action runs. The last check searches the states shown, so even a
// question that came and went would be noticed.
TEST_F(ZVFailureQuestionsTest, AlreadyInstalledSoftwareIsCleanedUpWithoutAQuestion) {
    useOperations({installer(true), scripted()});
    launch(document(action(11, 2) + action(4, 0)));
    ASSERT_TRUE(onResultPage()) << driver().failure();
    EXPECT_EQ(std::dynamic_pointer_cast<Installer>(made_[0])->cleanups, 1);
    EXPECT_FALSE(controller()->lastOperation());
    EXPECT_TRUE(secondRan());
    EXPECT_FALSE(driver().showed([](const ZVMainWindowState& s) { return s.nextButton.title == text("IDS_CONTINUE"); }));
}

// The codes of the three checks ask even under rule 0 (stop) and rule 2 (go on).
TEST_F(ZVFailureQuestionsTest, CheckFailuresAskWhateverTheRule) {
    for (int rule : {0, 2}) {
        for (long code : {800L, 801L}) {
            SCOPED_TRACE("rule " + std::to_string(rule) + " code " + std::to_string(code));
            restart();
            // The made-up domain shows that the code alone brings up the question.
            useOperations({scripted(failure(code, "AnyDomain")), scripted()});
            launch(document(action(4, rule) + action(4, 0)));
            ASSERT_TRUE(questionShown()) << driver().failure();
            EXPECT_TRUE(controller()->isPrompting());
            // While the question waits, the run has not moved to its result: the failure is set
            // aside, not recorded as the last error.
            EXPECT_EQ(controller()->currentPhase(), ZVWizardPhaseRunActions);
            EXPECT_FALSE(controller()->lastError());
            ASSERT_TRUE(controller()->ignoredError());
            EXPECT_EQ(controller()->ignoredError()->code, code);
        }
    }
}

// A failure set aside under rule 1 or 2 stays aside while later actions succeed under rule 0,
// and is cleared by a later success under rule 1 or 2. The final report carries what is aside.
TEST_F(ZVFailureQuestionsTest, SetAsideMatrix) {
    // The later rule is given to both actions that follow, and both of them succeed.
    struct Case {
        int firstRule;
        int laterRule;
        bool keptAside;
    };
    // For example, {2, 0}: the first action fails and is set aside, two successes under rule 0
    // leave it there, and the final report has code 3. With {2, 2} the later successes clear it
    // and the report has code 0.
    const Case cases[] = {
        {2, 0, true}, {2, 2, false}, {2, 1, false},
        {1, 0, true}, {1, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("first rule " + std::to_string(c.firstRule) + ", later rule " + std::to_string(c.laterRule));
        restart();
        useOperations({scripted(failure(3, "ZVSetProxyDomain")), scripted(), scripted()});
        launch(document(action(13, c.firstRule) + action(4, c.laterRule) + action(8, c.laterRule)));
        // Rule 1 stops at the question, so it takes a Continue to reach the later actions; rule 2
        // gets there alone.
        if (c.firstRule == 1) {
            ASSERT_TRUE(questionShown()) << driver().failure();
            // With the earlier report forgotten, the empty list expected below proves that nothing
            // more was sent after Continue.
            forgetReports();  // the report the question sent
            ASSERT_TRUE(pressCancel()) << driver().failure();  // Continue
        }
        ASSERT_TRUE(onResultPage()) << driver().failure();
        EXPECT_EQ(made_.size(), 3u);
        EXPECT_EQ(controller()->ignoredError() != nullptr, c.keptAside);
        // The page shows success either way.
        EXPECT_EQ(state().message, text("IDS_JOINED"));
        // All three actions count as progress, the failed one included.
        EXPECT_EQ(state().progress, 3.0);
        if (c.firstRule == 1) {
            EXPECT_TRUE(events().empty()) << "the question's report was the run's last";
            continue;
        }
        // Exactly one report, checked with ASSERT because the next line reads element 0.
        ASSERT_EQ(events().size(), 1u);
        json event = events()[0];
        if (c.keptAside) {
            EXPECT_EQ(event["code"], 3);
            EXPECT_EQ(event["action"]["type"], 13) << "the failed action's type";
            EXPECT_EQ(event["action"]["errorCode"], 3);
        } else {
            EXPECT_EQ(event["code"], 0);
            EXPECT_EQ(event["action"]["type"], 13) << "the failed action is still the one recorded";
        }
    }
}

// A prompt's Next accepted only when the prompt agrees; a browser sign-on action starts the
// sign-on instead of queuing its operation, and Next stays disabled meanwhile.
TEST_F(ZVFailureQuestionsTest, BrowserSignOnKeepsTheOperationPendingWithNextDisabled) {
    // The test keeps its own pointer to the prompt it hands to the operation, so it can count how
    // often Next was asked about.
    auto prompt = std::make_shared<ScriptedPrompt>();
    prompt->setNextButtonEnabled(true);
    useOperations({[prompt] {
        return std::make_shared<ScriptedOperation>(ScriptedOperation::Script{nullptr, std::nullopt, -1.0, prompt});
    }});
    launch(document(action(23, 0, "<credentials type=\"2\"><UUID>u-1</UUID></credentials>")));
    ASSERT_TRUE(driver().run({HeadlessDriver::pressNext()})) << driver().failure();
    // The condition is never true, so the loop turns for the full 100 milliseconds. That gives an
    // operation queued by mistake time to run before the checks below.
    driver().runUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(prompt->nextAsked, 1);
    // The very same object must still be waiting, not a new one made for the action.
    EXPECT_EQ(controller()->pendingOperation(), made_[0]);
    auto operation = std::dynamic_pointer_cast<ScriptedOperation>(made_[0]);
    ASSERT_TRUE(operation);
    EXPECT_FALSE(operation->ran.load());
    EXPECT_FALSE(state().nextButton.enabled);
}

// Codes 800, 801 and 802 turn the rule into 1 whatever the action says. With other codes, or no
// error, the action's own rule comes back unchanged: 803 under rule 0 stays 0, and code 3 under
// the unknown rule 7 stays 7.
TEST_F(ZVFailureQuestionsTest, EffectiveRuleOfTheCheckCodes) {
    struct Case {
        int actionRule;
        ZVErrorPtr error;
        int rule;
    };
    const Case cases[] = {
        {0, nullptr, 0}, {2, nullptr, 2}, {0, failure(800), 1}, {2, failure(801), 1},
        {0, failure(802), 1}, {0, failure(803), 0}, {7, failure(3), 7},
    };
    for (const Case& c : cases) {
        auto operation = std::make_shared<ScriptedOperation>(ScriptedOperation::Script{c.error});
        auto action = std::make_shared<ZVAction>();
        action->setFailAction(c.actionRule);
        operation->setAction(action);
        // effectiveFailRule() is given only the operation, so the operation has to be finished
        // with the error first.
        operation->finishWithError(c.error);
        EXPECT_EQ(ZVFailureQuestion::effectiveFailRule(*operation), c.rule);
    }
}

}  // namespace
