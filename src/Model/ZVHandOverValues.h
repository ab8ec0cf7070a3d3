#pragma once
#include <mutex>
#include <optional>
#include <string>

// The two values that pass between operations of one run outside the run-time context: the
// browser sign-on code and the pre-shared key of a credentials entry that asks no prompt. Held in
// memory for the rest of the process; never written to disk or to the log.
class ZVHandOverValues {
public:
    ZVHandOverValues() = delete;

    static std::optional<std::string> authCode();
    static void setAuthCode(std::optional<std::string> code);
    static std::optional<std::string> configuredPSK();
    static void setConfiguredPSK(std::optional<std::string> psk);

private:
    static std::mutex& mutex();
    static std::optional<std::string>& authCodeStorage();
    static std::optional<std::string>& configuredPSKStorage();
};
