#pragma once
#include <string>
#include <vector>

// Starts programs on the simulated Mac and waits for them.
//
// A run gets the simulated Mac's environment: PATH with the stand-in tools first (then
// /usr/bin:/bin), HOME = the simulated home, SIMMAC_ROOT passed on, and SIMMAC_PRIVILEGED=1 for a
// privileged run. A program path whose file name is a stand-in tool ("/usr/bin/sudo",
// "/usr/sbin/system_profiler") runs the stand-in; other macOS paths resolve into the machine folder.
//
// Standard output and standard error are read together while the program runs, so any amount of
// output is returned whole; the child is always reaped; no time limit applies.
namespace platform::Process {

struct Request {
    std::string program;            // path of the program
    std::vector<std::string> args;  // arguments, without the program itself
    bool privileged = false;        // run with the administrator authorization's rights
    bool mergeOutput = false;       // one pipe for standard output and error (all text in `output`)
};

struct Result {
    std::string output;  // standard output (with standard error when merged)
    std::string error;   // standard error (empty when merged)
    int exitStatus = -1;  // exit code, or 128 + signal number
    int launchError = 0;  // errno of a failed start; 0 when the program ran
};

Result run(const Request& request);

// The program file a path names on this machine (the stand-in tool, a resolved macOS path, or the
// path itself).
std::string resolveProgram(const std::string& program);

// The environment a run gets, as "NAME=value" entries.
std::vector<std::string> environment(bool privileged);

}  // namespace platform::Process
