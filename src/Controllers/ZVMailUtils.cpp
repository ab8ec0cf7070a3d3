/*
 * Drafts a message with a file attached and leaves it open for the user to send. sendFile takes
 * the address and subject from the configuration, chooses one of two routes and posts the outcome
 * to the main loop. The Outlook route builds a script in which each value passes through
 * appleScriptStringLiteral; the Mail route calls the scripting interface directly and attaches the
 * file by URL. Both routes report their outcome as a bool.
 */
#include "Controllers/ZVMailUtils.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <sstream>
#include <vector>

#include "Model/ZVCloudConfig.h"
#include "Model/ZVConfiguration.h"
#include "Model/ZVOrganization.h"
#include "Utils/CommandLine/ZVCommandLineScript.h"
#include "Utils/ZVUtils.h"
#include "platform/MailComposer.h"
#include "platform/MainLoop.h"

namespace {

constexpr const char* kOsascriptPath = "/usr/bin/osascript";
constexpr const char* kMailBundleIdentifier = "com.apple.mail";

std::string lowercased(std::string text) {
    // Taken as unsigned char because tolower is undefined for negative values other than EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string fileURLFromPath(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            // Each byte becomes two hex digits: a space (0x20) gives "%20", and a two-byte UTF-8
            // letter such as C3 A9 gives "%C3%A9".
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

}  // namespace

std::string ZVMailUtils::appleScriptStringLiteral(const std::string& value) {
    return ZVCommandLineScript::appleScriptStringLiteral(value);
}

std::string ZVMailUtils::outlookScript(const std::string& path, const std::optional<std::string>& address,
                                       const std::optional<std::string>& subject) {
    std::ostringstream script;
    script << "tell application \"Microsoft Outlook\"\n";
    script << "activate\n";
    script << "set newMessage to make new outgoing message with properties {subject:"
           << appleScriptStringLiteral(subject.value_or("")) << "}\n";
    // Without an address no recipient line is written, and the draft opens for the user to fill
    // in.
    if (address && !address->empty())
        script << "make new recipient at newMessage with properties {email address:{address:"
               << appleScriptStringLiteral(*address) << "}}\n";
    script << "make new attachment at newMessage with properties {file:POSIX file " << appleScriptStringLiteral(path)
           << "}\n";
    script << "open newMessage\n";
    script << "end tell\n";
    return script.str();
}

bool ZVMailUtils::sendViaOutlookFile(const std::string& path, const std::optional<std::string>& address,
                                     const std::optional<std::string>& subject) {
    // The script travels as osascript's argument: no shell ever reads it.
    std::vector<std::string> args;
    // osascript joins several -e arguments as successive lines of one script, so each line gets
    // its own.
    std::istringstream lines(outlookScript(path, address, subject));
    for (std::string line; std::getline(lines, line);) {
        args.push_back("-e");
        args.push_back(line);
    }
    ZVCommandLineScript::Result result = ZVCommandLineScript::runProgram(kOsascriptPath, args);
    // Success is judged by the error alone; the output is just logged.
    if (result.error) {
        ZVNSLog("Failed create message %@", result.error);
        return false;
    }
    ZVNSLog("eventDescriptor %@", result.output.value_or(""));
    return true;
}

bool ZVMailUtils::sendViaMailFile(const std::string& path, const std::optional<std::string>& address,
                                  const std::optional<std::string>& subject) {
    try {
        auto mail = platform::MailComposer::applicationWithBundleIdentifier(kMailBundleIdentifier);
        if (!mail) return false;
        int message = mail->makeOutgoingMessage(subject.value_or(""), " ");
        // Unlike the Outlook script, a missing address still adds a recipient, with an empty
        // address.
        mail->addRecipient(message, {" ", address.value_or("")});
        std::string fileURL = fileURLFromPath(path);
        // Before 10.7 the scripting interface takes the URL's path rather than the URL.
        if (ZVUtils::osMajorVersion() == 10 && ZVUtils::osMinorVersion() <= 6) fileURL = path;
        // The message is shown after the attachment is in place; if attaching fails, it is not
        // made visible.
        if (!mail->addAttachment(message, fileURL)) return false;
        mail->setVisible(message);
        mail->activate();
        return true;
    } catch (const std::exception& exception) {
        ZVNSLog("Exception:%@", std::string(exception.what()));
        // Turning the exception into false lets sendFile still reach its post and answer the
        // caller.
        return false;
    }
}

void ZVMailUtils::sendFile(const std::string& path, const std::shared_ptr<ZVCloudConfig>& config,
                           std::function<void(bool)> result) {
    std::optional<std::string> address;
    std::optional<std::string> organizationName;
    if (config) {
        // The address and the organization name are looked up separately, so either can be missing
        // without losing the other. Without a name there is no subject.
        if (auto configuration = config->deviceConfigurations()) address = configuration->supportEmailAddress();
        if (auto organization = config->organization()) organizationName = organization->name();
    }
    std::optional<std::string> subject;
    if (organizationName) subject = ZVStringWithFormat("Tornvale Vantrel Help File - %@", *organizationName);

    std::optional<std::string> mailApplication = ZVUtils::defaultMailingApplication();
    bool made;
    // Lowercased first, so an identifier such as "com.microsoft.Outlook" matches "outlook".
    if (!mailApplication || lowercased(*mailApplication).find("outlook") != std::string::npos)
        made = sendViaOutlookFile(path, address, subject);
    else
        made = sendViaMailFile(path, address, subject);

    // Posted, not called, so the callback runs after sendFile has returned. An empty callback is
    // tolerated.
    platform::MainLoop::post([result = std::move(result), made] {
        if (result) result(made);
    });
}
