#pragma once
#include <optional>
#include <string>

// The Wi-Fi radio band fact of the device matches: "dual-band", "2.4ghz", "5ghz", or none.
namespace ZVWirelessBand {
std::optional<std::string> runningDeviceSupportedWirelessBand();
}
