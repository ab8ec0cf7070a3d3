#pragma once
#include <optional>
#include <string>

#include "ActionOperations/BaseOperations/ZVBaseConnectOperation.h"

// Connect before 10.7: the system joins the configured network by itself, so this only
// power-cycles Wi-Fi and polls, up to three times, which network the interface joined and
// whether it got an address. The join counts only for one of the run's valid SSIDs and, when the
// action asks, an address that is neither self-assigned nor loop-back. Once cancelled it polls and
// power-cycles no more and ends with the cancellation's error, not "timed out".
class ZVConnectActionOperation : public ZVBaseConnectOperation {
public:
    // One pass: up to 25 one-second polls. True only when connected without an error.
    bool tryConnectReturnedError(ZVErrorPtr* error);
    // "add_wlan_lion+" with the message: code 20 for a TLS run, else 4 (before 10.7).
    static ZVErrorPtr connectionFailedErrorWithMessage(const std::string& message, bool isTLS);
    void operationStart() override;
    // Wi-Fi power off, 3.5 seconds, on again.
    void resetConnection();

    // True when an address is self-assigned or loop-back (by prefix: 10.169.254.7 is neither).
    static bool isUnusableAddress(const std::string& address);
};
