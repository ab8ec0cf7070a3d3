/*
 * Decides what an endpoint finally answers by layering scripted changes over its own answer.
 * Entries set through the API live in two vectors guarded by a mutex; those of the file are parsed
 * afresh in each answerFor call and never stored. Configured answers are applied first and a
 * single fault last, each through PeerAnswer::overriddenBy, so later layers win field by field.
 */
#include "PeerFaultScript.h"

#include <fstream>

namespace peers {
namespace {

struct FileScript {
    std::vector<std::pair<std::string, PeerAnswer>> answers;
    std::vector<PeerFault> faults;
};

// A missing or broken file scripts nothing.
FileScript readScript(const std::filesystem::path& file) {
    FileScript script;
    std::ifstream in(file);
    if (!in) return script;
    nlohmann::json root = nlohmann::json::parse(in, nullptr, false);
    if (!root.is_object()) return script;
    if (auto answers = root.find("answers"); answers != root.end() && answers->is_object())
        for (const auto& [endpoint, answer] : answers->items())
            script.answers.emplace_back(endpoint, PeerAnswer::fromJson(answer));
    if (auto faults = root.find("faults"); faults != root.end() && faults->is_array())
        for (const auto& entry : *faults) {
            if (!entry.is_object() || !entry.contains("endpoint") || !entry["endpoint"].is_string()) continue;
            // The fault entry itself is read as the answer, so "status" or "drop" stand directly
            // beside "endpoint"; fromJson ignores the keys it doesn't know.
            PeerFault fault{entry["endpoint"].get<std::string>(), std::nullopt, PeerAnswer::fromJson(entry)};
            if (entry.contains("request") && entry["request"].is_number_integer())
                fault.requestNumber = entry["request"].get<int>();
            script.faults.push_back(std::move(fault));
        }
    return script;
}

bool matches(const PeerFault& fault, const std::string& endpoint, int n) {
    return fault.endpoint == endpoint && (!fault.requestNumber || *fault.requestNumber == n);
}

}  // namespace

void PeerFaultScript::setAnswer(const std::string& endpoint, const PeerAnswer& answer) {
    std::lock_guard<std::mutex> guard(mutex_);
    for (auto& [name, existing] : answers_)
        if (name == endpoint) {
            // The new answer replaces the old one whole instead of merging, so fields set by an
            // earlier call don't linger, and each endpoint has one entry at most.
            existing = answer;
            return;
        }
    answers_.emplace_back(endpoint, answer);
}

void PeerFaultScript::addFault(const PeerFault& fault) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Faults pile up in order and the first match wins, so a general fault added early hides a
    // later one for a specific request.
    faults_.push_back(fault);
}

void PeerFaultScript::clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    answers_.clear();
    faults_.clear();
}

PeerAnswer PeerFaultScript::answerFor(const std::string& endpoint, int n, const PeerAnswer& own) const {
    // The file is read before the lock is taken, so slow disk access doesn't hold up other
    // threads.
    FileScript file = readScript(file_);
    PeerAnswer answer = own;
    std::optional<PeerFault> fault;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (const auto& [name, configured] : answers_)
            if (name == endpoint) answer = answer.overriddenBy(configured);
        for (const auto& candidate : faults_)
            if (matches(candidate, endpoint, n)) {
                // Copied, because the fault is applied after the lock is released, when another
                // thread may already have cleared the list.
                fault = candidate;
                break;
            }
    }
    for (const auto& [name, configured] : file.answers)
        if (name == endpoint) answer = answer.overriddenBy(configured);
    // Faults aren't combined: once one from the API matches, those of the file are not looked at.
    if (!fault)
        for (const auto& candidate : file.faults)
            if (matches(candidate, endpoint, n)) {
                fault = candidate;
                break;
            }
    // With an own status of 200, a configured 202 and a matching fault of 500, the result is 500,
    // still with the configured body if the fault has none.
    return fault ? answer.overriddenBy(fault->answer) : answer;
}

}  // namespace peers
