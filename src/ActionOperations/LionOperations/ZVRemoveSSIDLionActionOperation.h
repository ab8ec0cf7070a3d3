#pragma once
#include "ActionOperations/BaseOperations/ZVActionOperation.h"

// The error when no administrator authorization could be had to forget a network (10.7 and later).
inline constexpr char ZVRemoveSSIDErrorDomain[] = "ZVRemoveSSIDErrorDomain";

// Forgets one Wi-Fi network from 10.7 on: removes the installed configuration profiles that
// configure it and, for administrators with remove type 0, its entries in the AirPort preferences
// (known networks and their preferred order from 10.9, remembered networks on 10.7 and 10.8).
class ZVRemoveSSIDLionActionOperation : public ZVActionOperation {
public:
    void operationStart() override;
};
