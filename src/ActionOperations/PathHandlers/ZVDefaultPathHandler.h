#pragma once
#include "ActionOperations/PathHandlers/ZVPathHandler.h"

// Anything else: run as a command with the parameters.
class ZVDefaultPathHandler : public ZVPathHandler {
public:
    using ZVPathHandler::ZVPathHandler;
    ZVErrorPtr launchPath() override;
};
