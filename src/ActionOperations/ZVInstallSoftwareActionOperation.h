#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ActionOperations/BaseOperations/ZVActionOperation.h"

class ZVInstallSotwareInfo;
class ZVPathHandler;

inline constexpr char ZVInstallSoftwareErrorDomain[] = "ZVInstallSoftwareErrorDomain";

// Type 11: installs software from a file, a download or the resources' "software" folder through
// the path handler for its kind; can skip an application that is installed already, show the
// document's message first, and clean up after itself.
class ZVInstallSoftwareActionOperation : public ZVActionOperation {
public:
    bool requiresPrompt() const override;
    std::shared_ptr<ZVOperationPromptBaseHandler> promptHandler() override;
    std::optional<std::string> statusString() const override;
    void operationStart() override;
    void finishWithError(ZVErrorPtr error) override;
    void performCleanup() override;

    // Whether an application named like the software answers to osascript's "id of application".
    bool preventInstallSoftwareOperationIfAlreadyInstalled() const;
    // Makes the handler for the path (kept in pathHandler) and launches it; true without error.
    bool launchPath(const std::string& path, const std::string& parameters, ZVErrorPtr* error);
    // Schedules the download on the main thread without waiting.
    void fetchApplicationWithUrl(const std::string& url);
    void fetchApplicationOnMainThreadWithUrl(const std::string& url);
    // Download callbacks, on the main thread.
    void downloadDidFinish();
    void downloadDidFailWithError(const ZVErrorPtr& error);

    bool isSoftwareAvailable() const;
    void setIsSoftwareAvailable(bool available);
    std::optional<std::string> downloadingLocation() const;
    std::shared_ptr<ZVPathHandler> pathHandler() const;

    // The file name a download is saved under: the URL's last path component when that is one
    // plain name, else "download".
    static std::string downloadFileNameForURL(const std::string& url);

private:
    std::shared_ptr<ZVInstallSotwareInfo> info() const;
    ZVErrorPtr softwareError(const std::string& message, long codeBeforeLion) const;

    mutable std::mutex mutex_;  // the three fields below: set on the work thread or the main thread
    std::optional<std::string> downloadingLocation_;
    std::shared_ptr<ZVPathHandler> pathHandler_;
    bool isSoftwareAvailable_ = false;
};
