/*
 * Derives the display texts of a network from its current fields.
 */
#include "Model/WLANProfile/ZVSSID.h"

#include "Utils/ZVFormat.h"

std::optional<std::string> ZVSSID::securityTypeString() const {
    switch (securityType_) {
        case 0: return "WPA2 Enterprise";
        case 1: return "WPA Enterprise";
        case 2: return "Open";
        default: return std::nullopt;
    }
}

std::string ZVSSID::description() const {
    // Name "Office" with priority 5 ends the line in "Office  - 5".
    return ZVStringWithFormat("%@  %@  - %d", ZVModelObject::description(), name_, priority_);
}
