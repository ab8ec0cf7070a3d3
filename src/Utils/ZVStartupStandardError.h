#pragma once
#include <string>

// The standard error the application was started with (a terminal, or the program that started
// it). The log takes standard error over and lives in the run's temporary folder, which goes when
// the application ends: what a user must still be able to read afterwards (which step a quit cut
// off) is written here as well.
class ZVStartupStandardError {
public:
    ZVStartupStandardError() = delete;

    // Keeps the current standard error; once per process, before the log takes it over (later
    // calls keep the first).
    static void keep();
    // Writes "<process name>: <text>" as one line, in one write; to the current standard error when
    // none was kept.
    static void tell(const std::string& text);
};
