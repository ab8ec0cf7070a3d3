#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

// Runs one stand-in tool (by name, from the tools folder) with an argument list, no shell
// involved, and collects what it printed.
struct KeychainToolResult {
    int status = -1;
    std::string out;
    std::string err;
};

KeychainToolResult runStandInTool(const std::string& tool, const std::vector<std::string>& args,
                                  const std::vector<std::pair<std::string, std::string>>& extraEnvironment = {});

// Runs the program at `path` the same way, with the test's environment and `extraEnvironment`
// (which replaces variables of the same name); the status is -1 when it did not exit by itself.
KeychainToolResult runTestProgram(const std::string& path, const std::vector<std::string>& args,
                                  const std::vector<std::pair<std::string, std::string>>& extraEnvironment = {});

// As runTestProgram, with the program in a process group of its own (a signal sent to its group
// never reaches the test), and `whileRunning` called with its process id (= its group's id) on a
// thread of its own while it runs; the run ends once both have ended.
KeychainToolResult runTestProgramInOwnGroup(const std::string& path, const std::vector<std::string>& args,
                                            const std::vector<std::pair<std::string, std::string>>& extraEnvironment,
                                            const std::function<void(pid_t)>& whileRunning);
