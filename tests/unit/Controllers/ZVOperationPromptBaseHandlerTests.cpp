/*
 * Checks what a wizard prompt tells the window that shows it: whether its buttons are enabled,
 * their titles, whether Next may proceed, and the message it displays. The base handler is tested
 * first for its defaults and its observers, then through a subclass that overrides the Next
 * question, and then through the message handler, which starts with Next enabled. The label cases
 * are table rows run through one parameterised body, where setting the text before or after
 * loading the view decides the path. Each test builds its own prompt, so no state carries over.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Controllers/PromptHandlers/ZVMessagePromptHandler.h"
#include "Controllers/PromptHandlers/ZVOperationPromptBaseHandler.h"

TEST(ZVOperationPromptBaseHandlerTests, StartsDisabledUntitledAndAcceptsNext) {
    ZVOperationPromptBaseHandler prompt;
    EXPECT_FALSE(prompt.nextButtonEnabled());  // the wizard's Next stays disabled
    EXPECT_FALSE(prompt.cancelButtonEnabled());
    EXPECT_EQ(prompt.nextButtonTitle(), std::nullopt);
    EXPECT_EQ(prompt.cancelButtonTitle(), std::nullopt);
    EXPECT_TRUE(prompt.mainControllerWillPerformNext());
    EXPECT_TRUE(prompt.mainControllerWillPerformNext());  // asked again, same answer
}

TEST(ZVOperationPromptBaseHandlerTests, ObserversFollowNextButtonEnabledUntilTheyStop) {
    ZVOperationPromptBaseHandler prompt;
    std::vector<bool> seenByWizard;
    // The callback gets no value and reads it back from the prompt, so the new state must be
    // stored before observers are told.
    std::function<void()> stop =
        prompt.observeNextButtonEnabled([&] { seenByWizard.push_back(prompt.nextButtonEnabled()); });
    prompt.setNextButtonEnabled(true);
    prompt.setNextButtonEnabled(false);
    stop();
    prompt.setNextButtonEnabled(true);
    // The third change, made after stop(), is missing here, though the prompt itself still took
    // it.
    EXPECT_EQ(seenByWizard, (std::vector<bool>{true, false}));
    EXPECT_TRUE(prompt.nextButtonEnabled());

    // Stopping after the prompt is gone is harmless.
    auto gone = std::make_unique<ZVOperationPromptBaseHandler>();
    auto stopLater = gone->observeNextButtonEnabled([] {});
    gone.reset();
    stopLater();
}

namespace {
// A subclass that refuses Next until it has an answer, as the credentials prompt does.
class RefusingPrompt : public ZVOperationPromptBaseHandler {
public:
    bool answered = false;
    // Counts the calls, so the test can tell a fresh question from a remembered answer.
    int asked = 0;
    bool mainControllerWillPerformNext() override {
        ++asked;
        return answered;
    }
};
}  // namespace

TEST(ZVOperationPromptBaseHandlerTests, SubclassDecidesNextEachTimeItIsAsked) {
    RefusingPrompt prompt;
    // Asking through the base type reaches the subclass's answer by virtual dispatch.
    ZVOperationPromptBaseHandler& base = prompt;
    EXPECT_FALSE(base.mainControllerWillPerformNext());
    prompt.answered = true;
    EXPECT_TRUE(base.mainControllerWillPerformNext());
    EXPECT_EQ(prompt.asked, 2);
}

TEST(ZVMessagePromptHandlerTests, NextIsEnabledAtOnceAndTheViewIsTheMessageView) {
    ZVMessagePromptHandler prompt;
    EXPECT_TRUE(prompt.nextButtonEnabled());
    EXPECT_EQ(prompt.nibName(), std::optional<std::string>("ZVMessageView"));
    EXPECT_TRUE(prompt.mainControllerWillPerformNext());
}

struct MessageCase {
    const char* name;
    std::optional<std::string> beforeLoad;  // set before the view loads
    // A separate flag is needed because nullopt in afterLoad is itself a value to set: one row
    // sets "First", loads, sets nullopt and still expects "First".
    bool setAfterLoad;
    std::optional<std::string> afterLoad;   // set once loaded (when setAfterLoad)
    std::optional<std::string> expectedLabel;
    friend void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.name; }
};

class ZVMessagePromptLabelTests : public ::testing::TestWithParam<MessageCase> {};

TEST_P(ZVMessagePromptLabelTests, LabelShowsTheMessageOnceTheViewIsLoaded) {
    const MessageCase& c = GetParam();
    ZVMessagePromptHandler prompt;
    prompt.setMessageText(c.beforeLoad);
    EXPECT_EQ(prompt.messageLabel(), std::nullopt);  // nothing to show it in yet
    prompt.loadView();
    if (c.setAfterLoad) prompt.setMessageText(c.afterLoad);
    EXPECT_EQ(prompt.messageLabel(), c.expectedLabel);
}

// The last argument turns each row's name into part of the test name, so names must be unique and
// free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZVMessagePromptLabelTests,
    ::testing::Values(MessageCase{"SetBeforeLoad", "Install the VPN client?", false, std::nullopt, "Install the VPN client?"},
                      MessageCase{"EmptyLeavesTheLabelAsDescribed", "", false, std::nullopt, std::nullopt},
                      MessageCase{"NoMessage", std::nullopt, false, std::nullopt, std::nullopt},
                      MessageCase{"SetAfterLoadShowsAtOnce", std::nullopt, true, "Now", "Now"},
                      MessageCase{"NilAfterLoadKeepsTheLabel", "First", true, std::nullopt, "First"}),
    [](const auto& info) { return std::string(info.param.name); });
