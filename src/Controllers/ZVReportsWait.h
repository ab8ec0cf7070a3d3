#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/Clock.h"

class ZVActionOperation;

// Lets the reports already under way end before the application does: a final report queued
// when the result page showed is still posting when the user presses Done at once, and a report
// cut off by the end of the process never reaches the organization. Main thread only.
class ZVReportsWait {
public:
    ZVReportsWait() = delete;

    // How long a report may take: the request time-out of the report post.
    static platform::Clock::Duration reportTimeout();

    // Runs `done` once, on the main thread, when every one of `reports` has finished, or when
    // `limit` of the current clock has passed, whichever comes first; at once (inline) when none
    // of them is still under way. The main loop must keep running meanwhile.
    static void whenFinished(std::vector<std::shared_ptr<ZVActionOperation>> reports, platform::Clock::Duration limit,
                             std::function<void()> done);
};
