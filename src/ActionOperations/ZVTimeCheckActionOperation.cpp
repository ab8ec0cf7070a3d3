/*
 * Compares the computer's configured time server with the one the action names and, on request,
 * changes the settings to match. operationStart stores the wanted server in a static shared by all
 * instances, then checkExistingTimeServer reads the settings, picks the fields out of the text and
 * finishes the operation. executeTimeSyncOperation takes the server from that same static, so a
 * time check must have started before it is called, though not on the same instance.
 */
#include "ActionOperations/ZVTimeCheckActionOperation.h"

#include <mutex>
#include <vector>

#include "Model/Actions/ZVTimeCheckAction.h"
#include "Model/Localization/ZVLanguageResourceManager.h"
#include "Utils/CommandLine/ZVCommandLineScript.h"
#include "Utils/ZVUtils.h"
#include "platform/AppleScript.h"

namespace {

// Guards TimeCheckURLLocal, which one instance writes when its check starts and another may read
// from a different thread. The accessors copy the string under the lock.
std::mutex gTimeCheckURLMutex;
std::optional<std::string> TimeCheckURLLocal;

ZVErrorPtr timeCheckError() {
    return ZVMakeError(ZVTimeCheckErrorDomain, ZVTimeCheckErrorCode,
                       {{"message", "Local Time Not Synced With NTP Server Time"}, {"action", "TimeCheckAction"}});
}

// The parts of a text split at a separator, empty parts kept.
std::vector<std::string> components(const std::string& text, char separator) {
    // The result has at least one part: an empty text gives one empty part, and "a::b" split at
    // ':' gives "a", "" and "b".
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

// Lines at either line end: the AppleScript shell command returns its lines ended with CR.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            result.push_back(line);
            line.clear();
            // CR LF is one line end: "a\r\nb" gives "a" and "b", without an empty line between
            // them.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    // The rest is added even when empty, so "a\r" gives "a" and "". The result therefore has at
    // least one line, and checkExistingTimeServer can read answer[0] without testing the size.
    result.push_back(line);
    return result;
}

}  // namespace

std::optional<std::string> ZVTimeCheckActionOperation::timeCheckURLLocal() {
    std::lock_guard<std::mutex> guard(gTimeCheckURLMutex);
    return TimeCheckURLLocal;
}

void ZVTimeCheckActionOperation::setTimeCheckURLLocal(std::optional<std::string> url) {
    std::lock_guard<std::mutex> guard(gTimeCheckURLMutex);
    TimeCheckURLLocal = std::move(url);
}

std::string ZVTimeCheckActionOperation::fieldOfLine(const std::string& line) {
    std::vector<std::string> afterColon = components(line, ':');
    if (afterColon.size() < 2) return std::string();
    // The blank after the colon makes the first word empty, hence index 1 below: "Network Time:
    // On" leaves " On", which splits into "" and "On". A value directly after the colon, as in
    // "Label:On", has one word only and gives an empty field.
    std::vector<std::string> words = components(afterColon[1], ' ');
    if (words.size() < 2) return std::string();
    return words[1];
}

std::string ZVTimeCheckActionOperation::administratorShellScript(const std::string& command) {
    return "do shell script " + ZVCommandLineScript::appleScriptStringLiteral(command) +
           " with administrator privileges";
}

void ZVTimeCheckActionOperation::operationStart() {
    auto action = std::dynamic_pointer_cast<ZVTimeCheckAction>(this->action());
    // An action of another type, or none, clears the server left by an earlier check.
    setTimeCheckURLLocal(action ? action->timeServerURL() : std::nullopt);
    if (ZVUtils::isRunningHighSierraOrGreater()) {
        checkExistingTimeServer();
        return;
    }
    ZVCommandLineScript script("ntpq -p", nullptr);
    script.execute();
    ZVNSLog("Script Output is %@", script.output());
    if (!script.output() || script.output()->empty()) {
        finishWithError(timeCheckError());
        return;
    }
    checkExistingTimeServer();
}

void ZVTimeCheckActionOperation::checkExistingTimeServer() {
    bool highSierra = ZVUtils::isRunningHighSierraOrGreater();
    // The order of the two commands fixes the order of the answer: the server on the first line,
    // the network time state on the second. With && a failure of either one fails the whole
    // script.
    std::string command = highSierra ? "systemsetup -getnetworktimeserver && systemsetup -getusingnetworktime"
                                     : "systemsetup -getnetworktimeserver";
    platform::AppleScript::Result result = platform::AppleScript::execute(administratorShellScript(command));
    if (!result.succeeded) {  // unreadable settings (a cancelled password prompt included) pass
        finishWithError(nullptr);
        return;
    }
    std::optional<std::string> configured = timeCheckURLLocal();
    std::string server;
    if (highSierra) {
        std::vector<std::string> answer = lines(result.text);
        server = fieldOfLine(answer[0]);
        std::string state = answer.size() > 1 ? fieldOfLine(answer[1]) : std::string();
        // A missing state says nothing about network time: the server alone decides then.
        if (state == "Off") {
            finishWithError(timeCheckError());
            return;
        }
    } else {
        server = fieldOfLine(result.text);
    }
    // The comparison is exact, including case, and an action without a time server fails here
    // whatever the computer uses.
    finishWithError(configured && server == *configured ? nullptr : timeCheckError());
}

bool ZVTimeCheckActionOperation::executeTimeSyncOperation() {
    // The server is quoted as one shell word, and network time is turned on only after the server
    // was set.
    std::string command =
        ZVStringWithFormat("systemsetup -setnetworktimeserver %@ && systemsetup -setusingnetworktime on",
                           ZVCommandLineScript::quotedArgument(timeCheckURLLocal().value_or("")));
    platform::AppleScript::Result result = platform::AppleScript::execute(administratorShellScript(command));
    if (result.succeeded) {
        ZVNSLog("output result after systemsetup %@", result.text);
        return false;
    }
    // A cancelled password prompt gets a text of its own for the log; other failures log the
    // system's message.
    std::string reason = result.errorNumber == platform::AppleScript::errUserCanceled
                             ? "The administrator password is required to do this."
                             : result.errorMessage;
    ZVNSLog("Error Executing systemsetup command: %@", reason);
    return true;
}

std::optional<std::string> ZVTimeCheckActionOperation::statusString() const {
    return ZVLanguageResourceManager::sharedManager().textForID("IDS_CONFIGURING");
}
