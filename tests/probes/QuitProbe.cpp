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
//   zv-quit-probe revert-until-exit <rename command> <marker>
//       Revert Changes, and once <marker> exists the main thread calls exit(1), as a library does
//       (Qt, when its display goes away).
//   zv-quit-probe exit
//       The main thread calls exit(1) on the welcome page, with no work under way.
//   zv-quit-probe renew
//       Renew IP Address; the window is closed while its administrator prompt is up, which is
//       then answered with the password in ZV_PROBE_ADMIN_PASSWORD.
//   zv-quit-probe renew-until-signal <marker>
//       Renew IP Address; its administrator prompt makes <marker> and is never answered by the
//       user (as a prompt on a screen nobody looks at): only closing it, as the application does
//       for a quit from outside, ends it. The test sends the signal.
//
// The machine folder (SIMMAC_ROOT) and the bundle (ZV_BUNDLE_PATH) are prepared by the test.
// ZV_PROBE_QUIT_LIMIT_MS, when set, shortens the quit's wait for the application's threads. The
// log lines go to the probe's standard error (the log file goes with the temporary folder).
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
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
    std::cerr << "usage: zv-quit-probe revert|revert-until-signal|revert-until-exit <rename command> <marker> | "
                 "exit | renew | renew-until-signal <marker>\n";
    return 2;
}

// An administrator prompt nobody answers: it stays up until the application closes it.
class UnansweredPrompt {
public:
    explicit UnansweredPrompt(std::filesystem::path marker) : marker_(std::move(marker)) {}

    std::optional<platform::Authorization::Credentials> ask() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (platform::Authorization::promptsCancelled()) return std::nullopt;
        std::ofstream(marker_).put('\n');
        closed_.wait(lock, [this] { return isClosed_; });
        isClosed_ = false;
        return std::nullopt;
    }
    void close() {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            isClosed_ = true;
        }
        closed_.notify_all();
    }

private:
    std::filesystem::path marker_;
    std::mutex mutex_;
    std::condition_variable closed_;
    bool isClosed_ = false;
};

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
    // As the process entry: before any thread starts.
    ZVQuitSignals::blockInEveryThread();
    const std::string command = argv[1];
    const bool revert = command == "revert" || command == "revert-until-signal" || command == "revert-until-exit";
    const bool renew = command == "renew" || command == "renew-until-signal";
    if ((revert && argc != 4) || ((command == "renew" || command == "exit") && argc != 2) ||
        (command == "renew-until-signal" && argc != 3) || (!revert && !renew && command != "exit"))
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
    UnansweredPrompt unanswered(command == "renew-until-signal" ? argv[2] : "");
    if (command == "renew-until-signal") {
        platform::Authorization::setPromptHandler([&unanswered](const platform::Authorization::PromptRequest&) { return unanswered.ask(); },
                                                  [&unanswered] { unanswered.close(); });
    } else {
        platform::Authorization::setPromptHandler(
            [&delegate, closeAtPrompt, answer = std::string(password)](const platform::Authorization::PromptRequest& request)
                -> std::optional<platform::Authorization::Credentials> {
                if (closeAtPrompt)
                    platform::MainLoop::performOnMainAndWait([&delegate] { delegate.mainWindowController()->windowShouldClose(); });
                return platform::Authorization::Credentials{request.defaultUserName, answer};
            });
    }
    if (revert) ZVAddWlanActionOperationHelper::setRenameCommandForTesting(argv[2]);

    delegate.applicationDidFinishLaunching();
    ZVBackgroundThreads::endWorkAtExit();
    auto controller = delegate.mainWindowController();
    if (!platform::MainLoop::runUntil([&] { return controller->currentPhase() == ZVWizardPhaseWelcome; }, kStepLimit)) {
        std::cerr << "zv-quit-probe: the wizard never showed its welcome page\n";
        return 3;
    }

    if (command == "exit") std::exit(1);
    if (revert) {
        delegate.revertChanges();
        const std::filesystem::path marker = argv[3];
        if (!platform::MainLoop::runUntil([&] { return std::filesystem::exists(marker); }, kStepLimit)) {
            std::cerr << "zv-quit-probe: the revert never renamed a file\n";
            return 3;
        }
        if (command == "revert") controller->windowShouldClose();
        if (command == "revert-until-exit") std::exit(1);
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
