// simmac-browser: the stand-in web browser of the simulated Mac (see platform/sim/StandInBrowser.h).
//
//   simmac-browser --application NAME -- URL
//
// Opens a window of the application NAME in front of the others, loads the URL (GET, redirects
// followed, http and https only, the Mac's trust: the app's own HTTP client) and titles the
// window with the page's <title>, or "Failed to open page" when no page came. Then it ends; the
// window stays, as a browser window stays open. It writes nothing else: what it loaded is the
// peers' business, and a sign-on page's title is nobody's log line.
#include <cctype>
#include <iostream>
#include <string>
#include <vector>

#include "Requests/ZVHTTPClient.h"
#include "WindowServer.h"

namespace {

constexpr long kLoadTimeoutSeconds = 30;

std::string lowercased(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The few character references a title of ours can hold.
std::string decodedEntities(const std::string& text) {
    static const std::vector<std::pair<std::string, std::string>> kEntities{
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&#x27;", "'"}};
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&')
            for (const auto& [entity, character] : kEntities)
                if (text.compare(i, entity.size(), entity) == 0) {
                    out += character;
                    i += entity.size();
                    replaced = true;
                    break;
                }
        if (!replaced) out += text[i++];
    }
    return out;
}

// The text of the document's first <title> element, white space collapsed as a browser shows it.
std::optional<std::string> pageTitle(const std::string& html) {
    const std::string lower = lowercased(html);
    size_t open = lower.find("<title");
    if (open == std::string::npos) return std::nullopt;
    size_t start = lower.find('>', open);
    if (start == std::string::npos) return std::nullopt;
    ++start;
    size_t end = lower.find("</title", start);
    if (end == std::string::npos) return std::nullopt;
    std::string title;
    bool space = false;
    for (char c : decodedEntities(html.substr(start, end - start))) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            space = !title.empty();
            continue;
        }
        if (space) title += ' ';
        space = false;
        title += c;
    }
    return title;
}

int usage() {
    std::cerr << "usage: simmac-browser --application NAME -- URL\n";
    return 64;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() != 4 || args[0] != "--application" || args[2] != "--" || args[1].empty()) return usage();
    const std::string& application = args[1];
    const std::string& url = args[3];

    const long window = simmac::openWindow(application, std::string("Untitled"));
    ZVHTTPRequest request;
    request.url = url;
    request.followRedirects = true;
    request.timeoutSeconds = kLoadTimeoutSeconds;
    ZVHTTPResponse response = ZVHTTPClient::send(request);
    std::optional<std::string> title;
    if (!response.error && response.status != 0) title = pageTitle(response.body);
    if (!title && !response.error && response.status != 0) title = url;  // a page without a title shows its address
    simmac::setWindowTitle(window, title.value_or("Failed to open page"));
    return 0;
}
