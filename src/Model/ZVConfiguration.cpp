/*
 * Keeps the action list of a device configuration and the run-time result that reports read. The
 * three result fields share one mutex, and each getter returns a copy made under it. Reading them
 * with separate getters can mix the values of two reports, so runResult and setRunResult move all
 * three under a single lock.
 */
#include "Model/ZVConfiguration.h"

ZVConfiguration::ZVConfiguration() = default;

void ZVConfiguration::addAction(std::shared_ptr<ZVAction> action) {
    // Null actions are dropped, so the list never holds a null pointer.
    if (action) actions_.push_back(std::move(action));
}

ZVErrorPtr ZVConfiguration::error() const {
    std::lock_guard<std::mutex> guard(runResultMutex_);
    return runResult_.error;
}

void ZVConfiguration::setError(ZVErrorPtr error) {
    std::lock_guard<std::mutex> guard(runResultMutex_);
    runResult_.error = std::move(error);
}

std::optional<long> ZVConfiguration::actionTypeValue() const {
    std::lock_guard<std::mutex> guard(runResultMutex_);
    return runResult_.actionTypeValue;
}

void ZVConfiguration::setActionTypeValue(std::optional<long> value) {
    std::lock_guard<std::mutex> guard(runResultMutex_);
    runResult_.actionTypeValue = value;
}

std::optional<std::string> ZVConfiguration::certSerialNum() const {
    std::lock_guard<std::mutex> guard(runResultMutex_);
    return runResult_.certSerialNum;
}

void ZVConfiguration::setCertSerialNum(std::optional<std::string> serial) {
    std::lock_guard<std::mutex> guard(runResultMutex_);
    runResult_.certSerialNum = std::move(serial);
}

ZVConfiguration::RunResult ZVConfiguration::runResult() const {
    std::lock_guard<std::mutex> guard(runResultMutex_);
    return runResult_;
}

void ZVConfiguration::setRunResult(RunResult result) {
    std::lock_guard<std::mutex> guard(runResultMutex_);
    runResult_ = std::move(result);
}
