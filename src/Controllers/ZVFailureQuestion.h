#pragma once
#include <memory>
#include <optional>
#include <string>

#include "Utils/ZVError.h"

class ZVActionOperation;

// The fail rules of an action.
enum ZVFailAction : int {
    ZVFailActionStop = 0,    // a failure ends the run
    ZVFailActionAsk = 1,     // a failure asks the user
    ZVFailActionIgnore = 2,  // a failure is set aside and the run goes on
};

// What the wizard does once an operation has finished, decided from the operation alone (its
// class, its error and its action's fail rule): go on, stop at the result page, or put one of
// its questions to the user. The wizard has only Next and Cancel, and a later press is told
// apart by the button's title, so each question carries the titles its answers are recognised by.
// Toolkit-free: the window controller applies it to its state.
class ZVFailureQuestion {
public:
    enum class Kind {
        None,               // no question: the next action runs
        Stop,               // the run ends at the result page
        SoftwareAvailable,  // the software was there already: clean up and go on
        SoftwareInstalled,  // the installer ran: go on once the user says it is done
        SystemCheck,        // antivirus missing; the user may go on (Cancel titled Continue)
        SystemCheckNoSkip,  // antivirus missing; only Cancel is left
        WirelessAdapter,    // code 800
        TimeCheck,          // code 801: synchronise the clock or skip
        Generic,            // any other failure under rule 1: retry or continue
    };

    // The rule that applies: the action's fail rule (0 without an action), except that the
    // codes 800, 801 and 802 always ask.
    static int effectiveFailRule(const ZVActionOperation& operation);
    static ZVFailureQuestion forFinishedOperation(const std::shared_ptr<ZVActionOperation>& operation);

    Kind kind() const { return kind_; }
    int rule() const { return rule_; }
    // Whether the run goes on after the operation: always under a rule other than 0.
    bool goesOn() const { return kind_ != Kind::Stop; }
    // The message label's text; nullopt leaves it as it is.
    const std::optional<std::string>& message() const { return message_; }
    // The message link (the remediation URL of a failed system check).
    const std::optional<std::string>& link() const { return link_; }
    // New titles of Next and Cancel; nullopt leaves a title as it is.
    const std::optional<std::string>& nextTitle() const { return nextTitle_; }
    const std::optional<std::string>& cancelTitle() const { return cancelTitle_; }
    // Next is shown for the question (otherwise its visibility stays as it was).
    bool showsNext() const { return showsNext_; }
    // A question is on screen, answered by the next press.
    bool isPrompting() const { return isPrompting_; }
    // The operation is kept until the answer, for its clean-up.
    bool keepsOperation() const { return keepsOperation_; }
    // The clock question: every later answer synchronises the clock first.
    bool setsTimeCheck() const { return kind_ == Kind::TimeCheck; }
    // The generic question reports the failure at once and no result page reports again.
    bool sendsFinalReport() const { return kind_ == Kind::Generic; }
    // A failed system check whose remediation types hold 1.
    bool sendsAntivirusReport() const { return sendsAntivirusReport_; }

private:
    Kind kind_ = Kind::None;
    int rule_ = ZVFailActionStop;
    std::optional<std::string> message_;
    std::optional<std::string> link_;
    std::optional<std::string> nextTitle_;
    std::optional<std::string> cancelTitle_;
    bool showsNext_ = false;
    bool isPrompting_ = false;
    bool keepsOperation_ = false;
    bool sendsAntivirusReport_ = false;
};
