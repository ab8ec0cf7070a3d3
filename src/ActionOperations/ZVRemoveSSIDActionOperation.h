#pragma once
#include <string>

#include "ActionOperations/BaseOperations/ZVActionOperation.h"

class ZVAddWlanActionOperationHelper;

// Forgets one Wi-Fi network before 10.7: removes it from the user's EAP profiles and bindings, from
// the preferred networks of the Wi-Fi interface in the SystemConfiguration preferences and from
// the AirPort preferences' known and recent networks, then writes the four files back as root.
// A user who is not an administrator changes nothing.
class ZVRemoveSSIDActionOperation : public ZVActionOperation {
public:
    void operationStart() override;

    // Each edits the helper's lists in memory for the SSID (compared exactly).
    void removeEapBindingsWithHelper(ZVAddWlanActionOperationHelper& helper, const std::string& ssid);
    void removePreferencesWithHelper(ZVAddWlanActionOperationHelper& helper, const std::string& ssid);
    void removeAirportPreferencesWithHelper(ZVAddWlanActionOperationHelper& helper, const std::string& ssid);
};
