#pragma once
#include "ActionOperations/PathHandlers/ZVPathHandler.h"

// An application: opened as an application.
class ZVAppPathHandler : public ZVPathHandler {
public:
    ZVAppPathHandler(std::string path, std::string parameters);
    ZVErrorPtr launchPath() override;
};
