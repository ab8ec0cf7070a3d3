/*
 * Holds both values in function-local statics, made on first use, so the order in which files
 * initialize their globals does not matter. The storage functions do not lock; the public
 * accessors take the one mutex before touching them, and new code must do the same. Getters return
 * copies and leave the value in place; setting nullopt clears it.
 */
#include "Model/ZVHandOverValues.h"

std::mutex& ZVHandOverValues::mutex() {
    static std::mutex m;
    return m;
}

std::optional<std::string>& ZVHandOverValues::authCodeStorage() {
    static std::optional<std::string> value;
    return value;
}

std::optional<std::string>& ZVHandOverValues::configuredPSKStorage() {
    static std::optional<std::string> value;
    return value;
}

std::optional<std::string> ZVHandOverValues::authCode() {
    std::lock_guard<std::mutex> guard(mutex());
    return authCodeStorage();
}

void ZVHandOverValues::setAuthCode(std::optional<std::string> code) {
    std::lock_guard<std::mutex> guard(mutex());
    authCodeStorage() = std::move(code);
}

std::optional<std::string> ZVHandOverValues::configuredPSK() {
    std::lock_guard<std::mutex> guard(mutex());
    return configuredPSKStorage();
}

void ZVHandOverValues::setConfiguredPSK(std::optional<std::string> psk) {
    std::lock_guard<std::mutex> guard(mutex());
    configuredPSKStorage() = std::move(psk);
}
