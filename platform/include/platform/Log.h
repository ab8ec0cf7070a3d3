#pragma once
#include <functional>
#include <string>
#include <string_view>

// The system log call: one line per message, with the date, time and process prefix in front,
// written to standard error in a single write so lines from several threads never interleave.
// A line costs one system call: the date text is made again only when the second changes.
namespace platform::Log {

void writeLine(std::string_view message);
// The line `first` followed by `second` (a level name and its message), without joining them first.
void writeLine(std::string_view first, std::string_view second);

// While a Batch lives, the lines this thread writes are gathered and written in a few large
// writes (when 64 KiB have gathered, and when the batch ends) instead of one write each. Lines
// stay whole and in order, each with the time stamp of its own call. For bursts of thousands of
// lines on one thread, such as reading the configuration document. Batches nest.
class Batch {
public:
    Batch();
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
};

// Tests can send lines elsewhere; an empty sink restores standard error.
using Sink = std::function<void(const std::string& message)>;
void setSink(Sink sink);

}  // namespace platform::Log
