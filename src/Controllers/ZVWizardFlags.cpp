/*
 * Zeroes the three profile flags between runs, so an earlier run's profiles do not shape the next
 * result page.
 */
#include "Controllers/ZVWizardFlags.h"

#include "ActionOperations/BaseOperations/ZVAddWlanActionOperation.h"
#include "ActionOperations/LionOperations/ZVAddWlanActionOperationLion.h"
#include "ActionOperations/ZVAddLanActionOperation.h"

std::atomic<int> addWLANwirelessAdapterFlag{0};

void ZVWizardFlags::resetForNewRun() {
    wlanConfigFlag = 0;
    wlanConfigLionFlag = 0;
    LanConfigLionFlag = 0;
}
