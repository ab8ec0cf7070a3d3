#pragma once
#include <string>
#include <vector>

// The stand-in system tools are one multi-call binary: each tool registers itself under the name
// it is called by (argv[0]'s file name), and the binary links one name per tool into a folder
// that scripts find first on PATH.
namespace simtools {

// args excludes the tool's own name. Returns the exit status.
using ToolMain = int (*)(const std::vector<std::string>& args);

struct ToolRegistration {
    ToolRegistration(const char* name, ToolMain main);
};

// Replaces argument `index` (counted in the tool's args) by `replacement` in the call log, so a
// secret handed to a tool on its command line never stays on disk.
void redactInCallLog(size_t index, const std::string& replacement);

// True when the call runs with the run's administrator authorization (SIMMAC_PRIVILEGED=1).
bool isPrivileged();

}  // namespace simtools

#define SIMMAC_TOOL(toolName, function) \
    static const simtools::ToolRegistration simmacToolRegistration_##function(toolName, function)
