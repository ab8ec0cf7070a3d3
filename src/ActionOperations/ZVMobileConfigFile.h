#pragma once
#include <optional>
#include <string>

#include "Utils/ZVError.h"
#include "Utils/ZVPropertyList.h"

// The configuration-profile file that the Wi-Fi and wired operations hand to the `profiles`
// tool: "tempZelvane.mobileconfig" in the run's temporary folder. It may hold the user's
// password in clear text, so it is a fresh file only the user can read, and it goes as soon as
// the install command has run (or its writing failed).
class ZVMobileConfigFile {
public:
    ZVMobileConfigFile() = delete;

    static std::string path();

    // Removes an earlier file of that name and writes the profile there as an XML property list,
    // created 0600 and never through a link planted at the name. On failure the error, and no
    // file is left behind.
    static ZVErrorPtr write(const ZVPropertyList& profile);
    static void remove();

    enum class Outcome { Installed, NoAuthorization, Failed };
    struct InstallResult {
        Outcome outcome = Outcome::Failed;
        // The root run's failure: the runner's error, or the tool's non-zero exit status
        // ("ScriptExecutionDomain", the status). Null when installed or through sudo.
        ZVErrorPtr error;
    };

    // Installs the file: through sudo for a user who is not an administrator (no printed text
    // counts as installed); otherwise, or when sudo printed anything, as root under the run's
    // administrator authorization, where the script reports the tool's exit status and anything
    // but 0 is a failure. Does not remove the file.
    static InstallResult install();

    // The exit status a root script reported with its last "ZV_RC=<status>" line; nil when none.
    static std::optional<int> reportedExitStatus(const std::optional<std::string>& output);
};
