/*
 * Ends an edit of the network preferences: the error text of a failed step is printed right after
 * it, and the outcome is gathered in one flag.
 */
#include "ActionOperations/ZVSCPreferencesSteps.h"

#include <cstdio>

#include "Utils/ZVFormat.h"

namespace SC = platform::SystemConfiguration;

namespace ZVSCPreferencesSteps {

void printLastError() {
    std::fputs(ZVStringWithFormat("ERROR : %s\n", SC::SCErrorString(SC::SCError())).c_str(), stdout);
    std::fflush(stdout);
}

bool commitAndApply(SC::SCPreferences& prefs) {
    // Only ever cleared below, so an apply that works cannot hide a failed commit.
    bool ok = true;
    if (!prefs.commitChanges()) {
        printLastError();
        ok = false;
    }
    prefs.synchronize();
    if (!prefs.applyChanges()) {
        printLastError();
        ok = false;
    }
    return ok;
}

}  // namespace ZVSCPreferencesSteps
