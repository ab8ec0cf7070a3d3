/*
 * Installs one piece of software by choosing a path handler for a file and launching it. A file
 * that is already on disk is launched directly from the start method. A download instead hops to
 * the main thread, transfers on a background thread and returns to the main thread, where a
 * callback launches the file. Both routes meet in finishWithError, which either cleans up or
 * records where the software was mounted or unpacked. The handler, the download location and the
 * already-installed flag are shared between threads under one mutex.
 */
#include "ActionOperations/ZVInstallSoftwareActionOperation.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "ActionOperations/PathHandlers/ZVDMGPathHandler.h"
#include "ActionOperations/PathHandlers/ZVPathHandlersFactory.h"
#include "ActionOperations/PathHandlers/ZVZipPathHandler.h"
#include "ActionOperations/ZVSysCheckActionOperation.h"
#include "Controllers/PromptHandlers/ZVMessagePromptHandler.h"
#include "Model/Actions/ZVInstallSoftwareAction.h"
#include "Model/Localization/ZVLanguageResourceManager.h"
#include "Model/Software/ZVInstallSotwareInfo.h"
#include "Model/ZVActionsContext.h"
#include "Requests/ZVSoftwareDownload.h"
#include "Utils/CommandLine/ZVCommandLineScript.h"
#include "Utils/ZVBackgroundThreads.h"
#include "Utils/ZVExtensions.h"
#include "Utils/ZVUtils.h"
#include "platform/Bundle.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;

namespace {

std::optional<std::string> text(const char* resourceID) {
    return ZVLanguageResourceManager::sharedManager().textForID(resourceID);
}

// Uses the non-throwing lookup, so an empty path or a file system error counts as absent.
bool exists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(platform::Paths::resolve(path), ec);
}

}  // namespace

// Never returns null, so callers dereference the result without a test.
std::shared_ptr<ZVInstallSotwareInfo> ZVInstallSoftwareActionOperation::info() const {
    auto action = std::dynamic_pointer_cast<ZVInstallSoftwareAction>(this->action());
    std::shared_ptr<ZVInstallSotwareInfo> info = action ? action->installationInfo() : nullptr;
    // An action without a <software> element behaves as an empty one.
    return info ? info : std::make_shared<ZVInstallSotwareInfo>();
}

// From 10.7 on the code is 1; the given one, 2 for a missing path or 15 for a failed download,
// counts only before that.
ZVErrorPtr ZVInstallSoftwareActionOperation::softwareError(const std::string& message, long codeBeforeLion) const {
    return ZVMakeError(ZVInstallSoftwareErrorDomain, ZVUtils::isRunningLionOrGreater() ? 1 : codeBeforeLion,
                       {{"message", message}});
}

bool ZVInstallSoftwareActionOperation::preventInstallSoftwareOperationIfAlreadyInstalled() const {
    // The same lookup as the antivirus check's, by the software's name.
    ZVCommandLineScript runner(
        ZVSysCheckActionOperation::applicationLookupScript(info()->name().value_or(std::string())), nullptr);
    // Each call runs a new script: the prompt test, the status text and the start do not share a
    // result.
    runner.execute();
    return runner.output() && !runner.output()->empty();
}

bool ZVInstallSoftwareActionOperation::requiresPrompt() const {
    auto software = info();
    // The flag is tested first, so no script runs unless the document wants installed software
    // skipped.
    if (software->dontInstallIfInstalled() && preventInstallSoftwareOperationIfAlreadyInstalled()) return false;
    return software->message() && !software->message()->empty();
}

std::shared_ptr<ZVOperationPromptBaseHandler> ZVInstallSoftwareActionOperation::promptHandler() {
    auto software = info();
    if (!software->message() || software->message()->empty()) return nullptr;
    auto prompt = std::make_shared<ZVMessagePromptHandler>();
    prompt->setMessageText(software->message());
    if (software->allowSkipping()) prompt->setCancelButtonTitle(text("IDS_SKIP"));
    return prompt;
}

std::optional<std::string> ZVInstallSoftwareActionOperation::statusString() const {
    auto software = info();
    if (software->dontInstallIfInstalled() && preventInstallSoftwareOperationIfAlreadyInstalled())
        return text("IDS_VERIFYING");
    return text(software->pathType() == 1 ? "IDS_DOWNLOADING" : "IDS_INSTALLING");
}

void ZVInstallSoftwareActionOperation::operationStart() {
    auto software = info();
    // Reset before any finish, because finishWithError records no installation path while this is
    // true.
    setIsSoftwareAvailable(false);
    if (software->dontInstallIfInstalled()) {
        setIsSoftwareAvailable(preventInstallSoftwareOperationIfAlreadyInstalled());
        if (isSoftwareAvailable()) {
            finishWithError(nullptr);
            return;
        }
    }

    const std::string path = software->path().value_or(std::string());
    // Type 0 uses the path as given, 1 downloads it and 2 looks in the software folders. Another
    // value leaves installerPath empty and ends as "no path provided".
    if (software->pathType() == 1) {
        if (path.empty())
            finishWithError(softwareError("no path provided", 2));
        else
            fetchApplicationWithUrl(path);  // a download callback finishes the operation
        return;
    }

    std::string installerPath;
    if (software->pathType() == 0) {
        installerPath = path;
    } else if (software->pathType() == 2) {
        const std::string external = ZVExtensions::externalResourcesPath();
        ZVUtils::TVLLOG(MyTNLogLevelInfo, "looking in folder install software %@", external);
        // The external folder wins over the bundle. For "a.dmg", software/a.dmg is tried in the
        // external resources first; the bundle's software/a.dmg is then taken without testing that
        // it exists.
        installerPath = external + "/software/" + path;
        if (!exists(installerPath)) installerPath = platform::Bundle::resourcePath() + "/software/" + path;
        ZVUtils::TVLLOG(MyTNLogLevelInfo, "running %@", installerPath);
    }

    if (installerPath.empty()) {
        finishWithError(softwareError("no path provided", 2));
        return;
    }
    ZVErrorPtr error;
    launchPath(installerPath, software->parameters().value_or(std::string()), &error);
    finishWithError(error);
}

bool ZVInstallSoftwareActionOperation::launchPath(const std::string& path, const std::string& parameters,
                                                  ZVErrorPtr* error) {
    auto handler = ZVPathHandlersFactory::pathHandlerForPath(path, parameters);
    {
        // Stored before the launch, so that cleanup finds the handler even after a failure. The
        // lock covers only the assignment, so readers on other threads do not wait for the launch.
        std::lock_guard<std::mutex> guard(mutex_);
        pathHandler_ = handler;
    }
    ZVErrorPtr launchError = handler->launchPath();
    if (error) *error = launchError;
    return launchError == nullptr;
}

void ZVInstallSoftwareActionOperation::fetchApplicationWithUrl(const std::string& url) {
    // The shared pointer in the closure keeps the operation alive until the main thread runs it.
    auto self = std::static_pointer_cast<ZVInstallSoftwareActionOperation>(shared_from_this());
    platform::MainLoop::post([self, url] { self->fetchApplicationOnMainThreadWithUrl(url); });
}

void ZVInstallSoftwareActionOperation::fetchApplicationOnMainThreadWithUrl(const std::string& url) {
    fireStatusStringDidChange();
    // In this join an absolute right-hand path would replace the temporary directory, so the file
    // name has to be one plain component.
    const std::string location =
        (fs::path(ZVExtensions::tempDirectoryPath()) / downloadFileNameForURL(url)).string();
    // Removes a leftover of the same name, so that an earlier download is not mistaken for this
    // one.
    ZVExtensions::removePathIfExists(location, nullptr);
    {
        // Set before the transfer starts, as downloadDidFinish and performCleanup both learn the
        // file's place from here.
        std::lock_guard<std::mutex> guard(mutex_);
        downloadingLocation_ = location;
    }

    std::optional<std::string> refusal = ZVSoftwareDownload::refusalForURL(url);
    // A value means refusal and holds the reason, which goes to the log; the error carries only a
    // general message.
    if (refusal) {
        ZVUtils::TVLLOG(MyTNLogLevelError, "download not started: %@", *refusal);
        finishWithError(softwareError("download failed", 15));
        return;
    }
    // The transfer runs on a thread of its own; its end is delivered on the main thread.
    auto self = std::static_pointer_cast<ZVInstallSoftwareActionOperation>(shared_from_this());
    ZVBackgroundThreads::start([self, url, location] {
        ZVErrorPtr error = ZVSoftwareDownload::downloadToFile(url, location);
        platform::MainLoop::post([self, error] {
            // A cancelled operation has finished already: nothing is installed after it.
            if (self->isCancelled()) return;
            if (error)
                self->downloadDidFailWithError(error);
            else
                self->downloadDidFinish();
        });
    });
}

void ZVInstallSoftwareActionOperation::downloadDidFinish() {
    std::optional<std::string> location = downloadingLocation();
    if (!location) {
        finishWithError(softwareError("download failed", 15));
        return;
    }
    ZVErrorPtr error;
    // The handler is launched on the main thread, which stays occupied until the launch returns.
    launchPath(*location, info()->parameters().value_or(std::string()), &error);
    finishWithError(error);
}

void ZVInstallSoftwareActionOperation::downloadDidFailWithError(const ZVErrorPtr& error) {
    ZVUtils::TVLLOG(MyTNLogLevelError, "download failed: %@", error);
    // Keeps the domain of the transfer's error but not its code or text: code 404 in domain D
    // becomes code 1 in D, or 15 before 10.7.
    finishWithError(ZVMakeError(error ? error->domain : std::string(ZVInstallSoftwareErrorDomain),
                                ZVUtils::isRunningLionOrGreater() ? 1 : 15, {{"message", "download failed"}}));
}

void ZVInstallSoftwareActionOperation::finishWithError(ZVErrorPtr error) {
    auto software = info();
    // Dropping the error first sends a skippable failure down the success path: the base class
    // gets null and performCleanup is not called here.
    if (software->allowSkipping()) error = nullptr;
    if (error) {
        performCleanup();
    } else if (!isSoftwareAvailable()) {
        std::shared_ptr<ZVPathHandler> handler = pathHandler();
        std::string installed;
        // Only disk image and zip handlers supply a folder to remember; with another handler, or
        // none, nothing is recorded.
        if (auto dmg = std::dynamic_pointer_cast<ZVDMGPathHandler>(handler)) installed = dmg->mountPath();
        else if (auto zip = std::dynamic_pointer_cast<ZVZipPathHandler>(handler)) installed = zip->unzipPath();
        if (!installed.empty()) ZVActionsContext::sharedContext().addInstalledSoftwarePath(installed);
    }
    ZVActionOperation::finishWithError(std::move(error));
}

void ZVInstallSoftwareActionOperation::performCleanup() {
    if (!info()->removeTemporaryFileAfterInstall()) return;
    // The handler goes first because what it mounted or unpacked may still depend on the
    // downloaded file. The location is set only for downloads, so the second step leaves an
    // installer of path type 0 or 2 alone.
    if (std::shared_ptr<ZVPathHandler> handler = pathHandler()) handler->performCleanup();
    if (std::optional<std::string> location = downloadingLocation()) ZVExtensions::removePathIfExists(*location, nullptr);
}

bool ZVInstallSoftwareActionOperation::isSoftwareAvailable() const {
    // The mutex is not recursive: code that already holds it must not call this or the other
    // accessors that lock it.
    std::lock_guard<std::mutex> guard(mutex_);
    return isSoftwareAvailable_;
}

void ZVInstallSoftwareActionOperation::setIsSoftwareAvailable(bool available) {
    std::lock_guard<std::mutex> guard(mutex_);
    isSoftwareAvailable_ = available;
}

std::optional<std::string> ZVInstallSoftwareActionOperation::downloadingLocation() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return downloadingLocation_;
}

std::shared_ptr<ZVPathHandler> ZVInstallSoftwareActionOperation::pathHandler() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return pathHandler_;
}

std::string ZVInstallSoftwareActionOperation::downloadFileNameForURL(const std::string& url) {
    return ZVSoftwareDownload::plainLastPathComponent(url).value_or("download");
}
