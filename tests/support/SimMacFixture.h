#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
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

private:
    std::filesystem::path root_;
    mutable std::mutex logMutex_;
    std::vector<std::string> log_;
};
