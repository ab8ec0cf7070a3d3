#include <filesystem>

#include "Utils/CommandLine/ZVCommandLineScript.h"
#include "Utils/ZVExtensions.h"
#include "Utils/ZVUtils.h"
#include "platform/Process.h"
#include "platform/ProcessInfo.h"

namespace fs = std::filesystem;

bool ZVUtils::removeTempFolder() {
    std::string home = ZVExtensions::userHomeDirectoryPath();
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(home, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.find("ZelvaneTemp") != std::string::npos) names.push_back(name);
    }
    for (const std::string& name : names) {
        TVLLOG(MyTNLogLevelInfo, "removing temp folder: %@", name);
        // Work cut off at the quit may still put a file into it while it goes (it makes no folder
        // any more, see ZVExtensions::closeTempFolder): the removal is tried again then.
        const fs::path folder = fs::path(home) / name;
        std::error_code ignored;
        for (int attempt = 0; attempt < 5 && fs::exists(fs::symlink_status(folder, ignored)); ++attempt)
            fs::remove_all(folder, ignored);
    }
    return true;
}

std::string ZVUtils::runCommand(const std::string& path, const std::vector<std::string>& args) {
    return platform::Process::run({path, args, false, true}).output;
}

bool ZVUtils::isAdminUser() {
    // The name reaches the shell as one quoted word, whatever it holds.
    std::string script = ZVStringWithFormat(
        "if id -Gn %@ | grep -q -w admin; then echo \"Is admin\"; else echo \"Not admin\";fi\n",
        ZVCommandLineScript::quotedArgument(platform::ProcessInfo::userName()));
    ZVCommandLineScript runner(script, nullptr);
    runner.execute();
    const auto& output = runner.output();
    return output && !output->empty() && output->find("Is admin") != std::string::npos;
}
