#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Controllers/ZVMainWindowState.h"

class ZVAppDelegate;
class ZVMainWindowController;
class ZVOperationPromptBaseHandler;

// Runs the real application (delegate, wizard controller, operations) on the simulated Mac of
// the current test without a display: a recording view keeps every state the window shows, and
// a script of user actions presses Next or Cancel, fills prompts and answers the administrator
// prompt. Use it inside a SimMacFixture test (it needs the test's machine folder), on the main
// thread.
//
// The app's bundle is laid out in the machine folder ("Applications/Tornvale Vantrel.app" with
// the built resources) and ".Resources" beside it, so documents can be placed where the app looks.
class HeadlessDriver {
public:
    // One step of a script: wait until `ready` holds (the wizard settled), then `act`.
    struct Step {
        std::string what;
        std::function<bool(HeadlessDriver&)> ready;
        std::function<void(HeadlessDriver&)> act;
    };
    // Waits for a shown, enabled Next button and presses it.
    static Step pressNext();
    // Waits for a shown, enabled Cancel button and presses it.
    static Step pressCancel();
    // Waits for a prompt on screen and lets `fill` type into it (cast it to the prompt's class).
    static Step fillPrompt(std::function<void(ZVOperationPromptBaseHandler&)> fill);
    // Waits for the credentials prompt and types into it as a user would: the login (skipped
    // when nullopt or when the prompt hides the user-name row), the password or pre-shared key,
    // and the description.
    static Step fillCredentials(std::optional<std::string> login, std::optional<std::string> password,
                                std::optional<std::string> description = std::nullopt);
    // Answers every later administrator prompt with these credentials (nullopt: cancel).
    static Step answerAuthorization(std::optional<std::pair<std::string, std::string>> credentials);
    // Waits until the condition holds.
    static Step waitUntil(std::string what, std::function<bool(HeadlessDriver&)> condition);
    // Waits for the result page.
    static Step waitForResult();

    HeadlessDriver();
    ~HeadlessDriver();
    HeadlessDriver(const HeadlessDriver&) = delete;
    HeadlessDriver& operator=(const HeadlessDriver&) = delete;

    std::filesystem::path bundlePath() const { return bundlePath_; }
    std::filesystem::path externalResourcesPath() const;
    // Writes a document (bytes as given) where the app looks first, or into the bundle.
    void placeDocumentBesideBundle(const std::string& bytes);
    void placeDocumentInBundle(const std::string& bytes);

    // Starts the application as the process entry would (without the Qt views).
    void launch();
    // Runs the steps in order; false when one never became ready (see failure()).
    bool run(const std::vector<Step>& script, std::chrono::milliseconds perStep = std::chrono::seconds(20));
    // Runs the main loop until the condition holds; false after the limit.
    bool runUntil(const std::function<bool()>& condition,
                  std::chrono::milliseconds limit = std::chrono::seconds(20));
    // The main loop has nothing queued.
    bool settled() const;

    ZVAppDelegate& delegate() { return *delegate_; }
    std::shared_ptr<ZVMainWindowController> controller() const;
    const ZVMainWindowState& state() const;
    // Every distinct state the window showed, oldest first.
    const std::vector<ZVMainWindowState>& states() const { return states_; }
    // Whether any recorded state satisfies the condition.
    bool showed(const std::function<bool(const ZVMainWindowState&)>& condition) const;
    bool terminated() const;
    const std::string& failure() const { return failure_; }

private:
    void record();

    std::filesystem::path bundlePath_;
    std::unique_ptr<ZVAppDelegate> delegate_;
    std::vector<ZVMainWindowState> states_;
    std::string failure_;
    int savedStandardError_ = -1;
};
