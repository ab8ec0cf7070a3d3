/*
 * Writes a profile under a fixed name in the temporary folder and has the profiles tool install it
 * from there. The order is write(), install() once that gave no error, then remove(), since
 * install() leaves the file in place. In a root run the script prints a marker line with the
 * tool's exit status, which reportedExitStatus() picks out of the output and install() turns into
 * its outcome.
 */
#include "ActionOperations/ZVMobileConfigFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "Utils/CommandLine/ZVCommandLineScript.h"
#include "Utils/ZVExtensions.h"
#include "Utils/ZVUtils.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFileName = "tempZelvane.mobileconfig";
constexpr const char* kStatusMarker = "ZV_RC=";

ZVErrorPtr posixError(int code, const std::string& path) {
    return ZVMakeError("NSPOSIXErrorDomain", code, {{"message", std::strerror(code)}, {"path", path}});
}

}  // namespace

std::string ZVMobileConfigFile::path() {
    return (fs::path(ZVExtensions::tempDirectoryPath()) / kFileName).string();
}

ZVErrorPtr ZVMobileConfigFile::write(const ZVPropertyList& profile) {
    std::string target = path();
    ::unlink(target.c_str());
    // O_EXCL makes the open fail if something has appeared at the name since the unlink, so the
    // text goes only into a file created here with mode 0600.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return posixError(errno, target);
    std::string xml = profile.xmlData();
    size_t done = 0;
    // An empty XML text counts as a failed write, so an empty file is not reported as a success.
    int failure = xml.empty() ? EIO : 0;
    while (!failure && done < xml.size()) {
        // A write may take only part of the text: if 600 of 1000 bytes went out, the next round
        // sends the remaining 400. An interrupted call is simply repeated.
        ssize_t n = ::write(fd, xml.data() + done, xml.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) failure = n < 0 ? errno : EIO;
        else done += static_cast<size_t>(n);
    }
    // An error from close counts only when nothing failed before, so the first cause is the one
    // reported.
    if (::close(fd) != 0 && !failure) failure = errno;
    if (failure) {
        ::unlink(target.c_str());
        return posixError(failure, target);
    }
    return nullptr;
}

void ZVMobileConfigFile::remove() {
    ::unlink(path().c_str());
}

std::optional<int> ZVMobileConfigFile::reportedExitStatus(const std::optional<std::string>& output) {
    if (!output) return std::nullopt;
    // The last line that starts with the marker is the script's own report.
    std::optional<int> status;
    size_t lineStart = 0;
    while (lineStart < output->size()) {
        size_t lineEnd = output->find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = output->size();
        std::string line = output->substr(lineStart, lineEnd - lineStart);
        size_t marker = std::strlen(kStatusMarker);
        // Accepts one to three digits and nothing else, which also keeps stoi in range: "ZV_RC=12"
        // gives 12, while "ZV_RC=1234" and "ZV_RC=" are passed over.
        if (line.compare(0, marker, kStatusMarker) == 0 && line.size() > marker && line.size() <= marker + 3 &&
            std::all_of(line.begin() + static_cast<long>(marker), line.end(),
                        [](unsigned char c) { return std::isdigit(c) != 0; }))
            status = std::stoi(line.substr(marker));
        lineStart = lineEnd + 1;
    }
    return status;
}

ZVMobileConfigFile::InstallResult ZVMobileConfigFile::install() {
    InstallResult result;
    std::string file = path();
    if (!ZVUtils::isAdminUser()) {
        // Any printed text, even a mere warning, leads on to the authorized run below, which hands
        // the same file to the tool again.
        std::string sudoText = ZVUtils::runCommand("/usr/bin/sudo", {"profiles", "-I", "-F", file});
        if (sudoText.empty()) {
            result.outcome = Outcome::Installed;
            return result;
        }
    }
    ZVAuthorization authorization = ZVAuthorizationManager::authorization();
    if (!authorization) {
        result.outcome = Outcome::NoAuthorization;
        return result;
    }
    // The root run's own failure is not seen by the runner: the script reports the tool's status.
    ZVCommandLineScript runner("profiles -I -F " + ZVCommandLineScript::quotedArgument(file) + "\necho \"" +
                                   kStatusMarker + "$?\"\n",
                               authorization);
    // In the script the echo directly follows the tool, because $? holds the status of the last
    // command only.
    runner.execute();
    if (runner.error()) {
        result.error = runner.error();
    } else {
        // No marker line means the script did not get as far as its report, so that is a failure
        // with code -1.
        std::optional<int> status = reportedExitStatus(runner.output());
        if (!status)
            result.error = ZVMakeError("ScriptExecutionDomain", -1, {{"message", "profiles reported no exit status"}});
        else if (*status != 0)
            result.error = ZVMakeError("ScriptExecutionDomain", *status,
                                       {{"message", ZVStringWithFormat("profiles exited with status %d", *status)}});
    }
    result.outcome = result.error ? Outcome::Failed : Outcome::Installed;
    return result;
}
