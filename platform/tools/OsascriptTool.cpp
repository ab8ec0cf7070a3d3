// Stand-in for osascript, for the kinds of script this app sends:
// - `id of application "X"`: the bundle identifier of an installed application, looked up as
//   Launch Services does (by bundle name, or by bundle identifier), from machine.json's
//   installed applications; an unknown application is the real tool's error (-1728).
// - a "tell application" block that drafts a message in Microsoft Outlook. The draft is recorded
//   in $SIMMAC_ROOT/var/mail/outlook.jsonl so tests can see what the user would see.
// The script arrives as -e lines (or a script file). Anything outside that small grammar is a
// syntax error, as with the real tool.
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

#include "AppleScriptScanner.h"
#include "InstalledApplications.h"
#include "Machine.h"
#include "ToolRegistry.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using ScriptError = simmac::AppleScriptError;
using Scanner = simmac::AppleScriptScanner;

// An application specifier by name: Launch Services finds the bundle by its name and, failing
// that, takes the text as a bundle identifier.
std::optional<simmac::InstalledApplication> lookUpApplication(const std::string& name) {
    if (auto byName = simmac::installedApplicationNamed(name)) return byName;
    return simmac::installedApplicationWithBundleIdentifier(name);
}

bool applicationInstalled(const std::string& name) {
    return lookUpApplication(name).has_value();
}

// `id of application "X"` (or `app`): the one statement of the script.
std::string applicationIdentifier(Scanner& sc, const std::string& statement) {
    if (!sc.accept("application")) sc.expect("app");
    std::string name = sc.stringLiteral();
    if (!sc.atEnd()) throw ScriptError{"syntax error: Expected end of line but found more script.", -2741};
    auto application = lookUpApplication(name);
    if (!application)
        throw ScriptError{"0:" + std::to_string(statement.size()) + ": execution error: Can’t get application \"" +
                              name + "\".",
                          -1728, true};
    return application->bundleIdentifier.empty() ? "missing value" : application->bundleIdentifier;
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
        if (!application && result.empty() && sc.accept("id of")) {
            result = applicationIdentifier(sc, raw);
            ended = true;
            continue;
        }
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
        std::cerr << (e.positioned ? "" : "0:0: ") << e.text << " (" << e.number << ")\n";
        return 1;
    }
}

}  // namespace

SIMMAC_TOOL("osascript", osascriptMain);
