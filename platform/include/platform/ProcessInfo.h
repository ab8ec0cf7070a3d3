#pragma once
#include <optional>
#include <string>

namespace platform::ProcessInfo {

int processIdentifier();
// The process name the system reports (the executable's file name).
std::string processName();
// The logged-in user's short name.
std::string userName();
// The logged-in user's home folder; the app keeps its temporary folder, keychain and Desktop there.
std::string homeDirectory();
// The machine name uname reports ("x86_64" on a 64-bit Intel Mac).
std::string machineArchitecture();

// The process environment. Reads and changes go through one lock, so a change made on one thread
// (TMPDIR before a privileged run) never races a read on another.
std::optional<std::string> environmentValue(const std::string& name);
void setEnvironmentValue(const std::string& name, const std::string& value);

// The system's temporary directory (what NSTemporaryDirectory answers, whatever TMPDIR says),
// ending without a slash.
std::string temporaryDirectory();

}  // namespace platform::ProcessInfo
