#pragma once
#include "ActionOperations/PathHandlers/ZVPathHandler.h"

// A disk image: converted, attached, and every entry of its volume launched; the clean-up
// unmounts the volume.
class ZVDMGPathHandler : public ZVPathHandler {
public:
    ZVDMGPathHandler(std::string path, std::string parameters);
    ZVErrorPtr launchPath() override;
    void performCleanup() override;

    // The mounted volume's folder ("/Volumes/..."); empty before a mount.
    const std::string& mountPath() const { return mountPath_; }
    void setMountPath(std::string mountPath) { mountPath_ = std::move(mountPath); }

private:
    std::string mountPath_;
};
