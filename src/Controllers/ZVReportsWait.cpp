#include "Controllers/ZVReportsWait.h"

#include <optional>

#include "ActionOperations/BaseOperations/ZVActionOperation.h"
#include "Requests/ZVHTTPClient.h"
#include "platform/MainLoop.h"

namespace {

struct Wait {
    std::vector<std::shared_ptr<ZVActionOperation>> reports;
    std::vector<ZVActionOperation::ObserverId> observers;
    std::function<void()> done;
    std::optional<platform::MainLoop::TimerId> deadline;
    bool over = false;
};

void end(const std::shared_ptr<Wait>& wait) {
    if (wait->over) return;
    wait->over = true;
    if (wait->deadline) platform::MainLoop::invalidateTimer(*wait->deadline);
    for (std::size_t i = 0; i < wait->observers.size(); ++i) wait->reports[i]->removeFinishObserver(wait->observers[i]);
    wait->reports.clear();
    std::function<void()> done = std::move(wait->done);
    done();
}

bool allFinished(const Wait& wait) {
    for (const auto& report : wait.reports)
        if (!report->isFinished()) return false;
    return true;
}

}  // namespace

platform::Clock::Duration ZVReportsWait::reportTimeout() {
    // The report post keeps the HTTP client's default request time-out.
    return std::chrono::seconds(ZVHTTPRequest{}.timeoutSeconds);
}

void ZVReportsWait::whenFinished(std::vector<std::shared_ptr<ZVActionOperation>> reports,
                                 platform::Clock::Duration limit, std::function<void()> done) {
    auto wait = std::make_shared<Wait>();
    for (auto& report : reports)
        if (report && !report->isFinished()) wait->reports.push_back(std::move(report));
    wait->done = std::move(done);
    if (wait->reports.empty()) {
        end(wait);
        return;
    }
    // The deadline timer owns the wait until it ends; a report's finish only looks again, on the
    // main thread.
    wait->deadline = platform::MainLoop::scheduleRepeatingTimer(limit, [wait] { end(wait); });
    std::weak_ptr<Wait> weak = wait;
    for (const auto& report : wait->reports)
        wait->observers.push_back(report->addFinishObserver([weak](const std::shared_ptr<ZVActionOperation>&) {
            platform::MainLoop::post([weak] {
                if (auto w = weak.lock(); w && allFinished(*w)) end(w);
            });
        }));
    // A report that finished before its observer was added calls nothing: look once now.
    if (allFinished(*wait)) end(wait);
}
