// A process that runs the application as its process entry does (the delegate, the wizard, its
// threads; without the Qt views) and quits it in the middle of work that changes the Mac, then
// ends as the process entry ends. Its exit status and the machine folder afterwards are what the
// quit tests look at; under the sanitizers a report also ends it with a failing status.
//
//   zv-quit-probe revert <rename command> <marker>
//       Revert Changes; the window is closed once <marker> exists (the rename command makes it
//       when the write-back of the network files starts renaming).
//   zv-quit-probe revert-until-signal <rename command> <marker>
//       Revert Changes, and nothing closes the window: the test sends a signal once <marker>
//       exists, which the probe handles as the process entry does.
//   zv-quit-probe renew
//       Renew IP Address; the window is closed while its administrator prompt is up, which is
//       then answered with the password in ZV_PROBE_ADMIN_PASSWORD.
//
// The machine folder (SIMMAC_ROOT) and the bundle (ZV_BUNDLE_PATH) are prepared by the test.
// ZV_PROBE_QUIT_LIMIT_MS, when set, shortens the quit's wait for the application's threads. The
// log lines go to the probe's standard error (the log file goes with the temporary folder).
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "ActionOperations/ZVAddWlanActionOperationHelper.h"
#include "Controllers/ZVAppDelegate.h"
#include "Controllers/ZVCryptoLibrary.h"
#include "Controllers/ZVMainWindowController.h"
#include "Controllers/ZVQuitSignals.h"
#include "Utils/ZVBackgroundThreads.h"
#include "platform/Authorization.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"

namespace {

constexpr auto kStepLimit = std::chrono::minutes(2);

int usage() {
    std::cerr << "usage: zv-quit-probe revert|revert-until-signal <rename command> <marker> | renew\n";
    return 2;
}

// Every log line also to the standard error the probe was started with, where the test reads it.
void copyLogLinesToStandardError() {
    const int testStandardError = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    platform::Log::setSink([testStandardError](const std::string& message) {
        const std::string line = message + "\n";
        [[maybe_unused]] ssize_t written = ::write(testStandardError, line.data(), line.size());
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string command = argv[1];
    const bool revert = command == "revert" || command == "revert-until-signal";
    if ((revert && argc != 4) || (command == "renew" && argc != 2) || (!revert && command != "renew"))
        return usage();
    const char* password = std::getenv("ZV_PROBE_ADMIN_PASSWORD");
    if (!password) return usage();
    if (const char* limit = std::getenv("ZV_PROBE_QUIT_LIMIT_MS"))
        ZVBackgroundThreads::setQuitLimitForTesting(std::chrono::milliseconds(std::atol(limit)));
    copyLogLinesToStandardError();

    ZVStartCryptoLibrary();
    ZVAppDelegate delegate;
    bool quit = false;
    delegate.setQuitHandler([&quit] { quit = true; });
    ZVQuitSignals quitSignals([&delegate] { delegate.quitAsIfWindowClosed(); });
    const bool closeAtPrompt = command == "renew";
    platform::Authorization::setPromptHandler(
        [&delegate, closeAtPrompt, answer = std::string(password)](const platform::Authorization::PromptRequest& request)
            -> std::optional<platform::Authorization::Credentials> {
            if (closeAtPrompt)
                platform::MainLoop::performOnMainAndWait([&delegate] { delegate.mainWindowController()->windowShouldClose(); });
            return platform::Authorization::Credentials{request.defaultUserName, answer};
        });
    if (revert) ZVAddWlanActionOperationHelper::setRenameCommandForTesting(argv[2]);

    delegate.applicationDidFinishLaunching();
    auto controller = delegate.mainWindowController();
    if (!platform::MainLoop::runUntil([&] { return controller->currentPhase() == ZVWizardPhaseWelcome; }, kStepLimit)) {
        std::cerr << "zv-quit-probe: the wizard never showed its welcome page\n";
        return 3;
    }

    if (revert) {
        delegate.revertChanges();
        const std::filesystem::path marker = argv[3];
        if (!platform::MainLoop::runUntil([&] { return std::filesystem::exists(marker); }, kStepLimit)) {
            std::cerr << "zv-quit-probe: the revert never renamed a file\n";
            return 3;
        }
        if (command == "revert") controller->windowShouldClose();
    } else {
        delegate.renewIPAddress();
    }

    if (!platform::MainLoop::runUntil([&] { return quit; }, kStepLimit + ZVBackgroundThreads::quitLimit())) {
        std::cerr << "zv-quit-probe: the application never quit\n";
        return 3;
    }
    // As the process entry ends.
    ZVBackgroundThreads::endProcessIfStillRunning(delegate.exitStatus());
    return delegate.exitStatus();
}
