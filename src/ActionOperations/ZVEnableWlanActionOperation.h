#pragma once
#include <atomic>
#include <string>

#include "ActionOperations/BaseOperations/ZVActionOperation.h"

inline constexpr char ZVAdapterErrorDomain[] = "ZVAdapterErrorDomain";

// Turns Wi-Fi power on for an enable-Wi-Fi action. The first such operation of the process
// checks, on the main thread, that the Wi-Fi adapter is present and up; a missing adapter ends
// it with ZVAdapterErrorDomain 800, which the wizard always asks the user about. The wizard also
// calls executeOperation on a fresh instance when the user goes on without the adapter.
class ZVEnableWlanActionOperation : public ZVActionOperation {
public:
    void operationStart() override;
    std::optional<std::string> statusString() const override;
    // Stores whether the adapter is up and, when it is, powers Wi-Fi on; runs on the main thread.
    void wlanAdapterCheck();
    // The Wi-Fi interface has an address-list entry that is up, running and not loop-back.
    bool wirelessAdapterNetworkStatus() const;
    // Powers Wi-Fi on with networksetup and finishes (unless cancelled meanwhile).
    void executeOperation();
    double progress() const override;

    bool isWirelessAdapterAvailable() const { return isWirelessAdapterAvailable_.load(); }

    // "networksetup -setairportpower <interface> on|off" with the name as one quoted shell word.
    static std::string airportPowerScript(const std::string& interfaceName, bool on);
    // The same in the form this Mac's networksetup takes: 10.5's names no interface.
    static std::string airportPowerScriptForThisMac(const std::string& interfaceName, bool on);

private:
    std::atomic<bool> isWirelessAdapterAvailable_{false};
};
