#include "Model/DeviceMatch/ZVWirelessBand.h"

namespace ZVWirelessBand {

std::optional<std::string> runningDeviceSupportedWirelessBand() {
    // The machine facts that detect the band are not available yet: no band is known, so a
    // "wirelessRadioType" test holds everywhere.
    return std::nullopt;
}

}  // namespace ZVWirelessBand
