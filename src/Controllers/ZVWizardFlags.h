#pragma once
#include <atomic>

// Set to 1 by the wizard's controller when it is made; the first enable-Wi-Fi operation of the
// process clears it and then checks the Wi-Fi adapter. Atomic: the controller writes it on the
// main thread, the operation on its own thread.
extern std::atomic<int> addWLANwirelessAdapterFlag;
