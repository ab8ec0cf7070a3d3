#pragma once
#include <memory>
#include <string>
#include <vector>

namespace platform {

// A mail application reached through its scripting interface, the way the app drafts the help
// file's e-mail in Mail: make an outgoing message, give it recipients and an attachment, then
// make it visible. A draft becomes visible to the user (and, here, is recorded in the machine
// folder's var/mail/mail.jsonl) only when setVisible is called.
class MailComposer {
public:
    struct Recipient {
        std::string name;
        std::string address;
    };

    // The application with the given bundle identifier ("com.apple.mail"), or null when it is
    // not installed.
    static std::shared_ptr<MailComposer> applicationWithBundleIdentifier(const std::string& bundleIdentifier);

    virtual ~MailComposer() = default;

    // Makes a new outgoing message and returns its number.
    virtual int makeOutgoingMessage(const std::string& subject, const std::string& content) = 0;
    virtual void addRecipient(int message, const Recipient& recipient) = 0;
    // Attaches the file at the URL (a "file://" URL or a plain path). False when no attachment
    // could be made (no such file).
    virtual bool addAttachment(int message, const std::string& fileURL) = 0;
    virtual void setVisible(int message) = 0;
    virtual void activate() = 0;
};

}  // namespace platform
