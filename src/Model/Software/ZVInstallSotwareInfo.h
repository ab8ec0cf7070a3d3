#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "Model/ZVModelObject.h"

// The "software" element of an install-software action: where the installer comes from, how to
// start it, what to tell the user first and whether the step may be skipped.
class ZVInstallSotwareInfo : public ZVModelObject {
public:
    // 0: path is a file path; 1: a URL to download first; 2: a file name below the "software"
    // folder of the resources.
    std::int32_t pathType() const { return pathType_; }
    void setPathType(std::int32_t v) { pathType_ = v; }
    const std::optional<std::string>& name() const { return name_; }
    void setName(std::optional<std::string> v) { name_ = std::move(v); }
    const std::optional<std::string>& path() const { return path_; }
    void setPath(std::optional<std::string> v) { path_ = std::move(v); }
    const std::optional<std::string>& parameters() const { return parameters_; }
    void setParameters(std::optional<std::string> v) { parameters_ = std::move(v); }
    // Shown before the installation; no prompt when nil or empty.
    const std::optional<std::string>& message() const { return message_; }
    void setMessage(std::optional<std::string> v) { message_ = std::move(v); }
    bool removeTemporaryFileAfterInstall() const { return removeTemporaryFileAfterInstall_; }
    void setRemoveTemporaryFileAfterInstall(bool v) { removeTemporaryFileAfterInstall_ = v; }
    bool allowSkipping() const { return allowSkipping_; }
    void setAllowSkipping(bool v) { allowSkipping_ = v; }
    bool dontInstallIfInstalled() const { return dontInstallIfInstalled_; }
    void setDontInstallIfInstalled(bool v) { dontInstallIfInstalled_ = v; }
    const std::optional<std::string>& uninstallPath() const { return uninstallPath_; }
    void setUninstallPath(std::optional<std::string> v) { uninstallPath_ = std::move(v); }
    const std::optional<std::string>& uninstallParameters() const { return uninstallParameters_; }
    void setUninstallParameters(std::optional<std::string> v) { uninstallParameters_ = std::move(v); }
    // The element's text, not a boolean.
    const std::optional<std::string>& reboot() const { return reboot_; }
    void setReboot(std::optional<std::string> v) { reboot_ = std::move(v); }
    bool removeSoftwareOnFailure() const { return removeSoftwareOnFailure_; }
    void setRemoveSoftwareOnFailure(bool v) { removeSoftwareOnFailure_ = v; }

private:
    std::int32_t pathType_ = 0;
    std::optional<std::string> name_;
    std::optional<std::string> path_;
    std::optional<std::string> parameters_;
    std::optional<std::string> message_;
    bool removeTemporaryFileAfterInstall_ = false;
    bool allowSkipping_ = false;
    bool dontInstallIfInstalled_ = false;
    std::optional<std::string> uninstallPath_;
    std::optional<std::string> uninstallParameters_;
    std::optional<std::string> reboot_;
    bool removeSoftwareOnFailure_ = false;
};
