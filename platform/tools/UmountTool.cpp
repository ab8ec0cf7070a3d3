// Stand-in for umount: unmounts a volume that hdiutil attached (its folder under Volumes goes
// away with the mount).
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "Machine.h"
#include "ToolRegistry.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Every argument except -f is taken as a mount point. A target that isn't mounted sets the exit
// status to 1, and the loop still goes on to the next one.
int umountMain(const std::vector<std::string>& args) {
    std::vector<std::string> targets;
    for (const auto& a : args)
        if (a != "-f") targets.push_back(a);
    if (targets.empty()) {
        std::cerr << "usage: umount [-fv] [-t fstypelist] special | node ...\n";
        return 1;
    }
    int status = 0;
    // Taken by value so trailing slashes can be trimmed: "/Volumes/App//" matches a recorded
    // "/Volumes/App", while "/" stays as it is.
    for (std::string target : targets) {
        while (target.size() > 1 && target.back() == '/') target.pop_back();
        bool mounted = false;
        simmac::updateMachine([&](json& m) {
            if (!m.contains("mountedImages") || !m["mountedImages"].is_array()) return;
            json kept = json::array();
            for (const auto& image : m["mountedImages"]) {
                // The first match is dropped and a further entry with the same mount point is
                // kept, so one target undoes one mount.
                if (!mounted && image.is_object() && image.value("mountPoint", std::string()) == target)
                    mounted = true;
                else
                    kept.push_back(image);
            }
            m["mountedImages"] = kept;
        });
        if (!mounted) {
            std::cerr << "umount: " << target << ": not currently mounted\n";
            status = 1;
            continue;
        }
        std::error_code ec;
        // relative_path drops the leading slash; given an absolute path, operator/ would discard
        // the simulated root and name the real folder.
        fs::remove_all(simmac::root() / fs::path(target).relative_path(), ec);
    }
    return status;
}

}  // namespace

SIMMAC_TOOL("umount", umountMain);
