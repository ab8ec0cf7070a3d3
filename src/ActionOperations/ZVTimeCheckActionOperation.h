#pragma once
#include <optional>
#include <string>

#include "ActionOperations/BaseOperations/ZVActionOperation.h"

inline constexpr char ZVTimeCheckErrorDomain[] = "ZVTimeCheckErrorDomain";
inline constexpr long ZVTimeCheckErrorCode = 801;

// Type 27: checks that the clock follows the document's time server with network time on.
// Before 10.13 the time daemon must list peers (ntpq) first. The settings are read with
// administrator rights through an AppleScript shell command; settings that cannot be read (the
// user cancelled the password prompt) pass. A failure is ("ZVTimeCheckErrorDomain", 801); the
// wizard then offers to switch network time on through executeTimeSyncOperation.
class ZVTimeCheckActionOperation : public ZVActionOperation {
public:
    void operationStart() override;
    std::optional<std::string> statusString() const override;

    // Reads the computer's time settings and finishes the operation.
    void checkExistingTimeServer();
    // Sets the time server to TimeCheckURLLocal and turns network time on, with administrator
    // rights. True when that FAILED, false when it worked. Finishes nothing; the wizard calls it
    // on a fresh instance on the main thread after the user agreed.
    bool executeTimeSyncOperation();

    // The time server of the last time check that started (shared with the re-synchronisation).
    static std::optional<std::string> timeCheckURLLocal();
    static void setTimeCheckURLLocal(std::optional<std::string> url);

    // The field of a settings line "Label: value": the text after the first ":", then its word
    // after the first " ". Empty when the line has no such parts.
    static std::string fieldOfLine(const std::string& line);

    // The AppleScript that runs the shell command with administrator privileges.
    static std::string administratorShellScript(const std::string& command);
};
