#pragma once
#include "ActionOperations/PathHandlers/ZVPathHandler.h"

// An installer package ("pkg", "mpkg"): made executable, then opened; the installer runs on its
// own and nothing waits for it.
class ZVPKGPathHandler : public ZVPathHandler {
public:
    ZVPKGPathHandler(std::string path, std::string parameters);
    ZVErrorPtr launchPath() override;
};
