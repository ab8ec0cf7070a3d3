#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ActionOperations/BaseOperations/ZVActionOperation.h"
#include "MainLoopTestSupport.h"

// Runs an operation as the queue does (start, work on its own thread) and waits until its work
// has ended. False when it never ended.
inline bool runOperationToEnd(const std::shared_ptr<ZVActionOperation>& operation) {
    operation->start();
    return runMainLoopUntil([&] { return operation->isWorkDone(); });
}

// The argv of every call of one stand-in tool, in order.
inline std::vector<nlohmann::json> argvOf(const std::vector<nlohmann::json>& calls, const std::string& tool) {
    std::vector<nlohmann::json> result;
    for (const auto& call : calls)
        if (call["tool"] == tool) result.push_back(call["argv"]);
    return result;
}

// The names of the tools called, in order.
inline std::vector<std::string> toolNames(const std::vector<nlohmann::json>& calls) {
    std::vector<std::string> names;
    for (const auto& call : calls) names.push_back(call["tool"].get<std::string>());
    return names;
}
