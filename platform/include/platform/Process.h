#pragma once
#include <chrono>
#include <functional>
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
//
// Each program runs in a process group of its own, with the default signal dispositions and no
// signal blocked: a terminal's Ctrl-C sent to the application's group does not cut a step in the
// middle, and the application can end a program with everything it started when it must quit
// before the program has ended (endRunningPrograms). A program starts through the launcher beside
// the stand-in tools (simmac-launch), which drops an ending signal (TERM, INT, HUP, QUIT, PIPE)
// that was sent to the application's group while the new process was still in it; without the
// launcher (an installed application without the tools) the program is started directly.
namespace platform::Process {

struct Request {
    std::string program;            // path of the program
    std::vector<std::string> args;  // arguments, without the program itself
    bool privileged = false;        // run with the administrator authorization's rights
    bool mergeOutput = false;       // one pipe for standard output and error (all text in `output`)
    // False: the program stays in the caller's process group, as a command a stand-in tool runs
    // for its caller (sudo) does, so that ending the tool's group ends the command too.
    bool ownProcessGroup = true;
};

struct Result {
    std::string output;  // standard output (with standard error when merged)
    std::string error;   // standard error (empty when merged)
    int exitStatus = -1;  // exit code, or 128 + signal number
    int endedBySignal = 0;  // the signal that ended the program; 0 when it exited
    int launchError = 0;  // errno of a failed start; 0 when the program ran
};

// Refused with launchError ECANCELED once endRunningPrograms has been called.
Result run(const Request& request);

// What each program still running was started as: its path, and for a shell the name of the
// script file it runs. Never other arguments: a command line can hold a password.
std::vector<std::string> runningPrograms();

// For a process that quits before its work has ended: sends SIGTERM to the process group of
// every program still running, gives them `grace` to end (their runs see them end and reap them),
// then SIGKILL to those left, and waits up to `grace` again for their runs to see it. From then
// on no program starts any more, so work that goes on after its program was cut starts nothing.
// Returns what it ended (as runningPrograms).
std::vector<std::string> endRunningPrograms(std::chrono::milliseconds grace);

// For a process that must end at once and leave nothing it started running on (not for a signal
// handler: it takes the lock every start takes). Refuses every later run, sends SIGKILL to the
// process group of every program still running, tells `tellEnded` what each was started as (as
// runningPrograms; it must not call into Process), then ends the process with `status` while
// still holding that lock, so no program starts between the kill and the end. Nothing of the
// process runs on the way out (no exit handlers, no destructors).
using TellEnded = std::function<void(const std::string& program)>;
[[noreturn]] void endProcessAndProgramsAtOnce(int status, const TellEnded& tellEnded = {}) noexcept;

// Tests that have ended the programs: runs start again.
void allowRunsAgainForTesting();

// The program file a path names on this machine (the stand-in tool, a resolved macOS path, or the
// path itself).
std::string resolveProgram(const std::string& program);

// The environment a run gets, as "NAME=value" entries.
std::vector<std::string> environment(bool privileged);

}  // namespace platform::Process
