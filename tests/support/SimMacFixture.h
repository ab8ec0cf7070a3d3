#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// A fresh simulated Mac per test: its own machine folder (SIMMAC_ROOT), the default machine,
// log lines captured instead of written to standard error, no OS-version override.
class SimMacFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path root() const { return root_; }
    std::filesystem::path home() const;

    // Changes the machine before (or during) a test.
    void editMachine(const std::function<void(nlohmann::json&)>& change);
    void setOSVersion(int major, int minor, int maintenance = 0);

    // Lines written through the log call since the test began.
    std::vector<std::string> logLines() const;
    bool logContains(const std::string& text) const;

    // The stand-in tools' call log (one JSON object per call).
    std::vector<nlohmann::json> toolCalls() const;

    // Answers every administrator prompt of the test with the logged-in user and this password;
    // nullopt cancels the prompt. Without a call the prompt is cancelled.
    void answerAdminPrompt(std::optional<std::string> password);
    // How many times the administrator prompt was shown since the test began.
    int adminPromptCount() const;
    // The administrator password of the default machine.
    static constexpr const char* kAdminPassword = "vantrel";

private:
    static void resetProcessState();

    std::filesystem::path root_;
    mutable std::mutex logMutex_;
    std::vector<std::string> log_;
};
