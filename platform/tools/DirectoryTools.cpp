// The directory-service stand-ins: `dsconfigad -show` and `dscl localhost -list "/Active Directory"`,
// answering from machine.json "directory": {"domain", "node", "computerAccount", "dsError"}.
// Nothing is bound on a new machine. "dsError" (a text) makes both tools answer with that
// directory-service error, as a machine whose directory service misbehaves does.
#include <iostream>

#include "Machine.h"
#include "ToolRegistry.h"

namespace {

std::string directoryText(const char* key) {
    nlohmann::json m = simmac::machine();
    if (!m.contains("directory") || !m["directory"].is_object()) return {};
    const nlohmann::json& directory = m["directory"];
    if (!directory.contains(key) || !directory[key].is_string()) return {};
    return directory[key].get<std::string>();
}

int dsconfigadMain(const std::vector<std::string>& args) {
    if (args.size() != 1 || args[0] != "-show") {
        std::cerr << "Usage: dsconfigad -show [-xml]\n";
        return 64;
    }
    if (std::string error = directoryText("dsError"); !error.empty()) {
        std::cout << "DS Error: " << error << "\n";
        return 0;
    }
    std::string domain = directoryText("domain");
    if (domain.empty()) return 0;  // not bound: nothing to show
    std::string account = directoryText("computerAccount");
    std::cout << "Active Directory Forest          = " << domain << "\n"
              << "Active Directory Domain          = " << domain << "\n"
              << "Computer Account                 = " << account << "\n"
              << "\n"
              << "Advanced Options - User Experience\n"
              << "  Create mobile account at login = Disabled\n"
              << "  Use UNC path from Active Directory to derive network home location = Enabled\n"
              << "\n"
              << "Advanced Options - Administrative\n"
              << "  Allowed admin groups          = not set\n";
    return 0;
}

int dsclMain(const std::vector<std::string>& args) {
    if (args.size() != 3 || args[0] != "localhost" || args[1] != "-list" || args[2] != "/Active Directory") {
        std::cerr << "dscl: this stand-in answers only: dscl localhost -list \"/Active Directory\"\n";
        return 64;
    }
    if (std::string error = directoryText("dsError"); !error.empty()) {
        std::cout << "DS Error: " << error << "\n";
        return 0;
    }
    if (std::string node = directoryText("node"); !node.empty()) std::cout << node << "\n";
    return 0;
}

}  // namespace

SIMMAC_TOOL("dsconfigad", dsconfigadMain);
SIMMAC_TOOL("dscl", dsclMain);
