#pragma once
#include "ActionOperations/PathHandlers/ZVPathHandler.h"

// A zip archive: unpacked into "vantrel_tmp" in the run's temporary folder and every entry
// launched; the clean-up removes that folder.
class ZVZipPathHandler : public ZVPathHandler {
public:
    ZVZipPathHandler(std::string path, std::string parameters);
    ZVErrorPtr launchPath() override;
    void performCleanup() override;

    const std::string& unzipPath() const { return unzipPath_; }
    void setUnzipPath(std::string unzipPath) { unzipPath_ = std::move(unzipPath); }

private:
    std::string unzipPath_;
};
