#include <iostream>

#include "Machine.h"
#include "ToolRegistry.h"

namespace {

// sysctl NAME: prints "NAME: value" as the real tool does.
int sysctlMain(const std::vector<std::string>& args) {
    if (args.size() == 1 && args[0] == "kern.osversion") {
        nlohmann::json m = simmac::machine();
        std::string build = m.value("/os/build"_json_pointer, std::string());
        std::cout << "kern.osversion: " << build << "\n";
        return 0;
    }
    for (const auto& a : args) std::cerr << "sysctl: unknown oid '" << a << "'\n";
    return 1;
}

}  // namespace

SIMMAC_TOOL("sysctl", sysctlMain);
