#pragma once
#include <atomic>

// Set to 1 by the wizard's controller when it is made; the first enable-Wi-Fi operation of the
// process clears it and then checks the Wi-Fi adapter. Atomic: the controller writes it on the
// main thread, the operation on its own thread.
extern std::atomic<int> addWLANwirelessAdapterFlag;

// The process-wide flags one run of the wizard leaves for the next.
class ZVWizardFlags {
public:
    ZVWizardFlags() = delete;

    // As a new run finds them: no Wi-Fi or wired profile installed yet (the result page decides
    // its reports by them). The adapter flag is not one of them: the adapter is checked once per
    // process.
    static void resetForNewRun();
};
