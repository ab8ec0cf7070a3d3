// The `profiles` stand-in: installs (-I -F file), lists (-P [-o path]) and removes (-R -p id)
// configuration profiles of the simulated Mac. With root's rights it works on the computer-level
// profiles (and lists every scope); as a user, on that user's own profiles.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>

#include "FileWrite.h"
#include "ConfigurationProfiles.h"
#include "Machine.h"
#include "ToolRegistry.h"
#include "platform/Paths.h"

namespace {

namespace profiles = simmac::profiles;

// Returns the failure status, so a caller can print the usage and finish in one statement.
int usage() {
    std::cerr << "Usage: profiles -I -F file | -P [-o path] | -R -p identifier\n";
    return 1;
}

std::string userName() {
    return simtools::isPrivileged() ? "root" : simmac::loggedInUser();
}

// The scopes this run may change: one entry in both cases, which is why install can take front().
// A privileged run gets the computer level here, not the users' scopes.
std::vector<std::string> ownScopes() {
    if (simtools::isPrivileged()) return {profiles::kComputerLevel};
    return {simmac::loggedInUser()};
}

int install(const std::string& file) {
    std::ifstream in(platform::Paths::resolve(file), std::ios::binary);
    if (!in) {
        std::cerr << "profiles: unable to read file '" << file << "'\n";
        return 1;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The profile's raw bytes go to profiles::install with the target scope, the file name as the
    // caller typed it, and the acting user.
    profiles::Outcome outcome = profiles::install(bytes, ownScopes().front(), file, userName());
    if (outcome.status != 0) std::cerr << outcome.message << "\n";
    return outcome.status;
}

// The listing file is written as the caller names it, with ".plist" added, never through a link
// planted at that name.
bool writeListing(const std::string& path, const std::string& xml) {
    std::string target = platform::Paths::resolve(path);
    // The length test comes first because size() - 6 would wrap around for a shorter name. "out"
    // becomes "out.plist", while "out.plist" stays as it is.
    if (target.size() < 6 || target.compare(target.size() - 6, 6, ".plist") != 0) target += ".plist";
    ::unlink(target.c_str());
    // The unlink above clears an earlier listing. If the name still exists, O_EXCL makes the open
    // fail and list reports the error. Mode 0600 leaves the new file to its owner.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // The result is kept so that the descriptor is closed after a failed write too.
    const bool written = simmac::writeFully(fd, xml);
    ::close(fd);
    return written;
}

int list(const std::optional<std::string>& output) {
    // Listing reaches further than install and remove: a privileged run sees all scopes, not just
    // the computer level.
    std::vector<std::string> scopes = simtools::isPrivileged() ? profiles::allScopes() : ownScopes();
    int count = 0;
    std::string xml = profiles::listing(scopes, &count);
    // A listing that can't be written ends the run before the count is printed.
    if (output && !writeListing(*output, xml)) {
        std::cerr << "profiles: unable to write to '" << *output << "'\n";
        return 1;
    }
    if (count == 0)
        std::cout << "There are no configuration profiles installed\n";
    else
        std::cout << "There are " << count << " configuration profiles installed\n";
    return 0;
}

int removeProfile(const std::string& identifier) {
    profiles::Outcome outcome = profiles::remove(identifier, ownScopes());
    if (outcome.status != 0) std::cerr << outcome.message << "\n";
    return outcome.status;
}

int profilesMain(const std::vector<std::string>& args) {
    // Zero means no command yet. A second one, even the same again, is a usage error.
    char command = 0;
    std::optional<std::string> file, output, identifier;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Advances the loop's own i, so the value is not read again as an option. The next
        // argument is taken whatever it looks like: "-F -P" makes "-P" the file name.
        auto value = [&](std::optional<std::string>& into) {
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        if (a == "-I" || a == "-P" || a == "-R") {
            if (command) return usage();
            command = a[1];
        } else if (a == "-F") {
            if (!value(file)) return usage();
        } else if (a == "-o") {
            if (!value(output)) return usage();
        } else if (a == "-p") {
            if (!value(identifier)) return usage();
        } else {
            return usage();
        }
    }
    // Options the chosen command doesn't use are ignored, so "-P -F x" simply lists.
    switch (command) {
        case 'I':
            return file ? install(*file) : usage();
        case 'P':
            return list(output);
        case 'R':
            return identifier ? removeProfile(*identifier) : usage();
        default:
            return usage();
    }
}

}  // namespace

SIMMAC_TOOL("profiles", profilesMain);
