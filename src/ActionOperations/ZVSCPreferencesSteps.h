#pragma once
#include "platform/SystemConfiguration.h"

// The steps that end an edit of the system's network preferences, shared by the operations that
// edit them. Every step runs even after an earlier one failed, and each failure prints
// "ERROR : <the system's error text>" on standard output.
namespace ZVSCPreferencesSteps {

// Prints the last SystemConfiguration error as "ERROR : %s".
void printLastError();

// Commits, synchronizes and applies; true when the commit and the apply both worked.
bool commitAndApply(platform::SystemConfiguration::SCPreferences& prefs);

}  // namespace ZVSCPreferencesSteps
