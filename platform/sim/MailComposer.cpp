/*
 * Stands in for the mail applications. applicationWithBundleIdentifier gives out a composer when
 * the identifier is known and its application is installed. A message is then built up in memory
 * under the number makeOutgoingMessage returned, and setVisible writes it as one JSON line to
 * var/mail/mail.jsonl in the machine folder. Messages live only as long as their composer.
 */
#include "platform/MailComposer.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "InstalledApplications.h"
#include "Machine.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace platform {
namespace {

struct KnownApplication {
    const char* bundleIdentifier;
    const char* path;
};
constexpr KnownApplication kKnownApplications[] = {
    {"com.apple.mail", "/Applications/Mail.app"},
    {"com.microsoft.Outlook", "/Applications/Microsoft Outlook.app"},
};

bool installed(const std::string& path) {
    return simmac::installedApplicationAtPath(path).has_value();
}

std::string pathFromURL(const std::string& url) {
    static const std::string scheme = "file://";
    // Text without the scheme is taken as a plain path, and its percent signs stay as they are.
    if (url.compare(0, scheme.size(), scheme) != 0) return url;
    std::string encoded = url.substr(scheme.size()), out;
    for (size_t i = 0; i < encoded.size(); ++i) {
        // "%20" becomes a space. A "%" without two hex digits after it, as in "50%" or "%zz", is
        // kept as it stands, so stoi only sees valid digits and cannot throw.
        if (encoded[i] == '%' && i + 2 < encoded.size() && std::isxdigit(static_cast<unsigned char>(encoded[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(encoded[i + 2]))) {
            out += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += encoded[i];
        }
    }
    return out;
}

class SimulatedMailComposer : public MailComposer {
public:
    explicit SimulatedMailComposer(std::string bundleIdentifier) : bundleIdentifier_(std::move(bundleIdentifier)) {}

    int makeOutgoingMessage(const std::string& subject, const std::string& content) override {
        std::lock_guard<std::mutex> guard(mutex_);
        // Numbers start at 1 and stay unique because messages are not removed from the map;
        // erasing one would make the size repeat a number.
        int number = static_cast<int>(messages_.size()) + 1;
        messages_[number] = json{{"subject", subject}, {"content", content}, {"recipients", json::array()},
                                 {"attachments", json::array()}};
        return number;
    }

    void addRecipient(int message, const Recipient& recipient) override {
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = messages_.find(message);
        // An unknown number is ignored; addAttachment reports it as false.
        if (it == messages_.end()) return;
        it->second["recipients"].push_back(json{{"name", recipient.name}, {"address", recipient.address}});
    }

    bool addAttachment(int message, const std::string& fileURL) override {
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = messages_.find(message);
        if (it == messages_.end()) return false;
        std::string path = pathFromURL(fileURL);
        std::error_code ec;
        // The error_code form answers false for a path that cannot be examined, where the other
        // form would throw. The path is tested as given, not inside the machine folder.
        if (path.empty() || !fs::is_regular_file(path, ec)) return false;
        it->second["attachments"].push_back(path);
        return true;
    }

    void setVisible(int message) override {
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = messages_.find(message);
        if (it == messages_.end()) return;
        // A copy, so the added fields stay out of the stored message. Calling this again appends
        // another line with the message as it is by then.
        json line = it->second;
        line["application"] = bundleIdentifier_;
        line["visible"] = true;
        fs::path dir = simmac::root() / "var/mail";
        fs::create_directories(dir);
        std::ofstream out(dir / "mail.jsonl", std::ios::app);
        // Subject and content may hold bytes that are not UTF-8; replace writes a substitute
        // character where the default handler would throw.
        out << line.dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
    }

    // Takes no lock because it reads only the identifier, which does not change after
    // construction.
    void activate() override {
        fs::path dir = simmac::root() / "var/mail";
        fs::create_directories(dir);
        std::ofstream out(dir / "activations.jsonl", std::ios::app);
        out << json{{"application", bundleIdentifier_}}.dump() << '\n';
    }

private:
    std::string bundleIdentifier_;
    std::mutex mutex_;
    std::map<int, json> messages_;
};

}  // namespace

// Each call makes a new composer with its own messages and numbering, so a number from one means
// nothing to another. Callers must expect nullptr.
std::shared_ptr<MailComposer> MailComposer::applicationWithBundleIdentifier(const std::string& bundleIdentifier) {
    for (const auto& known : kKnownApplications)
        if (bundleIdentifier == known.bundleIdentifier && installed(known.path))
            return std::make_shared<SimulatedMailComposer>(bundleIdentifier);
    return nullptr;
}

}  // namespace platform
