#include "Controllers/ZVWizardFlags.h"

std::atomic<int> addWLANwirelessAdapterFlag{0};
