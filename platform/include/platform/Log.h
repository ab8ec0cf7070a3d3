#pragma once
#include <functional>
#include <string>

// The system log call: one line per message, with the date, time and process prefix in front,
// written to standard error in a single write so lines from several threads never interleave.
namespace platform::Log {

void writeLine(const std::string& message);

// Tests can send lines elsewhere; an empty sink restores standard error.
using Sink = std::function<void(const std::string& message)>;
void setSink(Sink sink);

}  // namespace platform::Log
