// Stand-in for osascript, for the one kind of script this app sends: a "tell application" block
// that drafts a message in Microsoft Outlook. The script arrives as -e lines (or a script file).
// The draft is recorded in $SIMMAC_ROOT/var/mail/outlook.jsonl so tests can see what the user
// would see. Anything outside that small grammar is a syntax error, as with the real tool.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Machine.h"
#include "ToolRegistry.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct ScriptError {
    std::string text;
    int number;
};

// A cursor over one script line.
class Scanner {
public:
    explicit Scanner(std::string line) : s_(std::move(line)) {}

    void skipSpace() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r')) ++i_;
    }
    bool atEnd() {
        skipSpace();
        return i_ >= s_.size();
    }
    // Consumes the words when they come next (case-insensitive, separated by white space).
    bool accept(const std::string& words) {
        size_t save = i_;
        std::istringstream in(words);
        std::string word;
        while (in >> word) {
            skipSpace();
            if (s_.size() - i_ < word.size()) {
                i_ = save;
                return false;
            }
            for (size_t k = 0; k < word.size(); ++k) {
                if (std::tolower(static_cast<unsigned char>(s_[i_ + k])) != std::tolower(static_cast<unsigned char>(word[k]))) {
                    i_ = save;
                    return false;
                }
            }
            i_ += word.size();
        }
        return true;
    }
    void expect(const std::string& words) {
        if (!accept(words)) throw ScriptError{"syntax error: Expected \"" + words + "\".", -2741};
    }
    // An AppleScript string literal: backslash escapes \" \\ \n \t \r.
    std::string stringLiteral() {
        skipSpace();
        if (i_ >= s_.size() || s_[i_] != '"') throw ScriptError{"syntax error: Expected string.", -2741};
        ++i_;
        std::string out;
        while (i_ < s_.size() && s_[i_] != '"') {
            char c = s_[i_++];
            if (c == '\\') {
                if (i_ >= s_.size()) break;
                char e = s_[i_++];
                switch (e) {
                    case 'n': out += '\n'; break;
                    case 't': out += '\t'; break;
                    case 'r': out += '\r'; break;
                    default: out += e; break;
                }
            } else {
                out += c;
            }
        }
        if (i_ >= s_.size()) throw ScriptError{"syntax error: Expected \"\"\" but found end of script.", -2741};
        ++i_;
        return out;
    }
    std::string identifier() {
        skipSpace();
        size_t start = i_;
        while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_')) ++i_;
        if (start == i_) throw ScriptError{"syntax error: Expected variable name.", -2741};
        return s_.substr(start, i_ - start);
    }

private:
    std::string s_;
    size_t i_ = 0;
};

bool applicationInstalled(const std::string& name) {
    json m = simmac::machine();
    if (!m.contains("applications") || !m["applications"].is_array()) return false;
    for (const auto& app : m["applications"])
        if (app.is_string() && fs::path(app.get<std::string>()).filename() == name + ".app") return true;
    return false;
}

struct Draft {
    std::string subject;
    json recipients = json::array();
    json attachments = json::array();
    bool opened = false;
};

void record(const std::string& application, bool activated, const std::map<std::string, Draft>& drafts) {
    fs::path dir = simmac::root() / "var/mail";
    fs::create_directories(dir);
    std::ofstream out(dir / "outlook.jsonl", std::ios::app);
    for (const auto& [var, d] : drafts) {
        json line = {{"application", application}, {"activated", activated}, {"subject", d.subject},
                     {"recipients", d.recipients}, {"attachments", d.attachments}, {"opened", d.opened}};
        out << line.dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
    }
}

// Runs the script; returns the text of the last result.
std::string run(const std::vector<std::string>& lines) {
    std::optional<std::string> application;
    bool activated = false;
    bool ended = false;
    std::map<std::string, Draft> drafts;
    std::string result;
    int messageId = 100;

    for (const auto& raw : lines) {
        Scanner sc(raw);
        if (sc.atEnd()) continue;
        if (ended) throw ScriptError{"syntax error: Expected end of line but found more script.", -2741};
        if (!application) {
            sc.expect("tell application");
            application = sc.stringLiteral();
            if (!sc.atEnd()) throw ScriptError{"syntax error: Expected end of line.", -2741};
            if (!applicationInstalled(*application))
                throw ScriptError{"syntax error: Can’t get application \"" + *application + "\".", -1728};
            continue;
        }
        if (sc.accept("end tell")) {
            ended = true;
            continue;
        }
        if (sc.accept("activate")) {
            activated = true;
        } else if (sc.accept("set")) {
            std::string var = sc.identifier();
            sc.expect("to make new outgoing message with properties {subject:");
            Draft d;
            d.subject = sc.stringLiteral();
            sc.expect("}");
            drafts[var] = d;
            result = "outgoing message id " + std::to_string(++messageId);
        } else if (sc.accept("make new recipient at")) {
            std::string var = sc.identifier();
            if (!drafts.count(var)) throw ScriptError{"execution error: The variable " + var + " is not defined.", -2753};
            sc.expect("with properties {email address:{address:");
            std::string address = sc.stringLiteral();
            sc.expect("}}");
            drafts[var].recipients.push_back(address);
            result = "recipient 1 of outgoing message id " + std::to_string(messageId);
        } else if (sc.accept("make new attachment at")) {
            std::string var = sc.identifier();
            if (!drafts.count(var)) throw ScriptError{"execution error: The variable " + var + " is not defined.", -2753};
            sc.expect("with properties {file:POSIX file");
            std::string path = sc.stringLiteral();
            sc.expect("}");
            if (!fs::exists(path))
                throw ScriptError{"execution error: Microsoft Outlook got an error: File " + path + " wasn’t found.", -43};
            drafts[var].attachments.push_back(path);
            result = "attachment 1 of outgoing message id " + std::to_string(messageId);
        } else if (sc.accept("open")) {
            std::string var = sc.identifier();
            if (!drafts.count(var)) throw ScriptError{"execution error: The variable " + var + " is not defined.", -2753};
            drafts[var].opened = true;
            result.clear();
        } else {
            throw ScriptError{"syntax error: A unknown token can’t go here.", -2740};
        }
        if (!sc.atEnd()) throw ScriptError{"syntax error: Expected end of line but found more script.", -2741};
    }
    if (application && !ended) throw ScriptError{"syntax error: Expected “end” or “end tell” but found end of script.", -2741};
    if (application) record(*application, activated, drafts);
    return result;
}

int osascriptMain(const std::vector<std::string>& args) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-e" && i + 1 < args.size()) {
            std::istringstream in(args[++i]);
            std::string line;
            while (std::getline(in, line)) lines.push_back(line);
        } else if (!args[i].empty() && args[i][0] != '-') {
            std::ifstream in(args[i]);
            if (!in) {
                std::cerr << "osascript: " << args[i] << ": No such file or directory\n";
                return 1;
            }
            std::string line;
            while (std::getline(in, line)) lines.push_back(line);
        } else {
            std::cerr << "usage: osascript [-e statement | programfile]\n";
            return 1;
        }
    }
    try {
        std::string result = run(lines);
        if (!result.empty()) std::cout << result << '\n';
        return 0;
    } catch (const ScriptError& e) {
        std::cerr << "0:0: " << e.text << " (" << e.number << ")\n";
        return 1;
    }
}

}  // namespace

SIMMAC_TOOL("osascript", osascriptMain);
