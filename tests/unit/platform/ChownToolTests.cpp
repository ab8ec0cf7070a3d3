#include <gtest/gtest.h>

#include <fstream>

#include "KeychainToolRun.h"
#include "SimMacFixture.h"

class ChownToolTests : public SimMacFixture {
protected:
    KeychainToolResult chown(const std::vector<std::string>& args, bool privileged) {
        // Root is played through an environment variable, so the tests need no real privileges.
        return runStandInTool("chown", args, {{"SIMMAC_PRIVILEGED", privileged ? "1" : "0"}});
    }
};

TEST_F(ChownToolTests, GivesFilesOnlyAsRootToKnownUsers) {
    std::string file = (root() / "some.plist").string();
    std::ofstream(file) << "x";
    editMachine([](nlohmann::json& m) { m["users"].push_back({{"name", "sam"}, {"uid", 502}}); });

    struct Case {
        std::vector<std::string> args;
        bool privileged;
        int status;
        // Checked as a part of the error output, so the tool may print more around it.
        const char* complaint;
    } cases[] = {
        {{"sam", file}, true, 0, ""},
        {{"alex", file}, false, 0, ""},
        {{"sam", file}, false, 1, "Operation not permitted"},
        {{"nobody", file}, true, 1, "nobody: illegal user name"},
        {{"sam", file + ".missing"}, true, 1, "No such file or directory"},
        {{"sam"}, true, 1, "usage: chown"},
    };
    for (const auto& c : cases) {
        KeychainToolResult r = chown(c.args, c.privileged);
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_NE(r.err.find(c.complaint), std::string::npos) << r.err;
    }
    // One recorded call per case: refused runs are logged too.
    EXPECT_EQ(toolCalls().size(), 6u);
}
