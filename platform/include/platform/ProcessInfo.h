#pragma once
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

}  // namespace platform::ProcessInfo
