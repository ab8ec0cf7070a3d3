#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

class ZVCloudConfig;

// Drafts the help file's e-mail to the organization's support address with the archive
// attached: in Microsoft Outlook (through an AppleScript run by osascript) when Outlook handles
// "mailto:" links or no mail application is known, otherwise in Mail.
class ZVMailUtils {
public:
    ZVMailUtils() = delete;

    // Prepares the mail, then queues `result` for the main thread with whether it was made.
    static void sendFile(const std::string& path, const std::shared_ptr<ZVCloudConfig>& config,
                         std::function<void(bool)> result);

    // True when the message was made.
    static bool sendViaOutlookFile(const std::string& path, const std::optional<std::string>& address,
                                   const std::optional<std::string>& subject);
    // True when the attachment was made.
    static bool sendViaMailFile(const std::string& path, const std::optional<std::string>& address,
                                const std::optional<std::string>& subject);

    // The AppleScript that drafts the message in Outlook; every value is a string literal.
    static std::string outlookScript(const std::string& path, const std::optional<std::string>& address,
                                     const std::optional<std::string>& subject);
    // `value` as an AppleScript string literal, quotes included.
    static std::string appleScriptStringLiteral(const std::string& value);
};
