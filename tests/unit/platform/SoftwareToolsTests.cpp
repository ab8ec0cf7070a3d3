#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "DiskImage.h"
#include "InstalledApplications.h"
#include "Machine.h"
#include "PropertyList.h"
#include "SimMacFixture.h"
#include "WorkspaceLog.h"
#include "platform/Process.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The stream is a temporary, so the file is closed and its bytes written before chmod runs and
// before a tool can read it. The mode is set separately because a stream never creates an
// executable file.
void writeFile(const fs::path& file, const std::string& bytes, unsigned mode = 0644) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    ::chmod(file.c_str(), mode);
}

class SoftwareToolsTest : public SimMacFixture {
protected:
    // Arguments travel as a list, so "/Volumes/Agent Installer" needs no quoting for its space.
    platform::Process::Result tool(const std::string& name, const std::vector<std::string>& args) {
        return platform::Process::run({"/usr/bin/" + name, args, false, false});
    }
    // The entries of contents become the top level of the volume: src/Agent.app turns up as
    // Agent.app, without src. The volume name is independent of the file name.
    fs::path image(const std::string& file, const std::string& volume, const fs::path& contents) {
        fs::path path = root() / "images" / file;
        EXPECT_TRUE(simmac::writeDiskImage(simmac::diskImageOfFolder(contents, volume), path));
        return path;
    }
};

TEST_F(SoftwareToolsTest, AttachMountsUnderVolumesAndPrintsTheMountPointLast) {
    writeFile(root() / "src/Agent.app/Contents/MacOS/Agent", "#!/bin/sh\n", 0755);
    fs::path dmg = image("Agent.dmg", "Agent Installer", root() / "src");

    auto first = tool("hdiutil", {"attach", dmg.string()});
    EXPECT_EQ(first.exitStatus, 0);
    // The fields are separated by tabs and the mount point comes last, so a caller can cut at the
    // last tab.
    EXPECT_EQ(first.output,
              "/dev/disk2          \tGUID_partition_scheme           \t\n"
              "/dev/disk2s1        \tApple_HFS                       \t/Volumes/Agent Installer\n");
    EXPECT_EQ(first.error, "");
    fs::path agent = root() / "Volumes/Agent Installer/Agent.app/Contents/MacOS/Agent";
    ASSERT_TRUE(fs::exists(agent));
    // The image has to carry file modes, or the application could not be started from the volume.
    EXPECT_EQ(fs::status(agent).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);

    // A second volume of the same name gets its own folder, as the Finder numbers it.
    auto second = tool("hdiutil", {"attach", dmg.string()});
    EXPECT_NE(second.output.find("/dev/disk3s1"), std::string::npos);
    // Everything after the last tab is the mount point. Splitting at spaces would break a name
    // like this one.
    EXPECT_EQ(second.output.substr(second.output.rfind('\t') + 1), "/Volumes/Agent Installer 1\n");

    EXPECT_EQ(tool("umount", {"/Volumes/Agent Installer"}).exitStatus, 0);
    EXPECT_FALSE(fs::exists(root() / "Volumes/Agent Installer"));
    EXPECT_TRUE(fs::exists(root() / "Volumes/Agent Installer 1"));
    auto again = tool("umount", {"/Volumes/Agent Installer"});
    EXPECT_EQ(again.exitStatus, 1);
    EXPECT_EQ(again.error, "umount: /Volumes/Agent Installer: not currently mounted\n");
    // Two images were attached and one was unmounted, which leaves one. The failed second umount
    // must not take another away.
    EXPECT_EQ(simmac::machine()["mountedImages"].size(), 1u);
}

TEST_F(SoftwareToolsTest, ConvertWritesTheFormatsExtensionAndRefusesWhatItCannotRead) {
    writeFile(root() / "src/readme", "hello");
    fs::path dmg = image("Kit.dmg", "Kit", root() / "src");
    const std::string out = (root() / "images/Kit_converted.dmg").string();

    auto converted = tool("hdiutil", {"convert", dmg.string(), "-format", "UDTO", "-o", out});
    EXPECT_EQ(converted.exitStatus, 0);
    // The extension is added even to a name that has one: Kit_converted.dmg becomes
    // Kit_converted.dmg.cdr.
    EXPECT_NE(converted.output.find("created: " + out + ".cdr\n"), std::string::npos);
    EXPECT_TRUE(simmac::readDiskImage(out + ".cdr"));
    // A second run finds its output already there and refuses to overwrite it.
    EXPECT_EQ(tool("hdiutil", {"convert", dmg.string(), "-format", "UDTO", "-o", out}).error,
              "hdiutil: convert failed - File exists\n");

    writeFile(root() / "images/junk.dmg", "junk");
    auto junk = tool("hdiutil", {"attach", (root() / "images/junk.dmg").string()});
    EXPECT_EQ(junk.exitStatus, 1);
    EXPECT_EQ(junk.error, "hdiutil: attach failed - image not recognized\n");
    // A missing file and a file that is no image get different messages.
    EXPECT_EQ(tool("hdiutil", {"attach", "/Volumes/none.dmg"}).error,
              "hdiutil: attach failed - No such file or directory\n");
}

TEST_F(SoftwareToolsTest, AnImageWithAnEntryLeadingOutsideItsVolumeIsNotMounted) {
    // The harmless entry comes first, so an attach that unpacked before checking every path would
    // leave Volumes/Evil behind. Seen from that folder, ../escaped.txt is Volumes/escaped.txt, and
    // neither may exist afterwards.
    simmac::DiskImage bad{"Evil", {{"ok.txt", false, "x", 0644}, {"../escaped.txt", false, "x", 0644}}};
    ASSERT_TRUE(simmac::writeDiskImage(bad, root() / "images/evil.dmg"));
    auto result = tool("hdiutil", {"attach", (root() / "images/evil.dmg").string()});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_FALSE(fs::exists(root() / "Volumes/escaped.txt"));
    EXPECT_FALSE(fs::exists(root() / "Volumes/Evil"));
}

TEST_F(SoftwareToolsTest, OpeningAPackageInstallsItsApplications) {
    // A package is a JSON file here. Agent names no path and gets /Applications/Agent.app, while
    // Evil's path begins in /Applications but resolves to /Library/Evil.app.
    writeFile(root() / "Volumes/Kit/Agent.pkg",
              json{{"format", "simmac-package"},
                   {"applications", {{{"name", "Agent"}, {"bundleIdentifier", "com.example.agent"}},
                                     {{"name", "Evil"}, {"path", "/Applications/../Library/Evil.app"}}}}}
                  .dump());
    auto result = tool("open", {"/Volumes/Kit/Agent.pkg"});
    EXPECT_EQ(result.exitStatus, 0);

    auto agent = simmac::installedApplicationNamed("Agent");
    ASSERT_TRUE(agent);
    EXPECT_EQ(agent->bundleIdentifier, "com.example.agent");
    EXPECT_EQ(agent->path, "/Applications/Agent.app");
    EXPECT_TRUE(fs::is_directory(root() / "Applications/Agent.app/Contents/MacOS"));
    // The entry leading out of /Applications is left out, yet the tool still succeeds and installs
    // the other one.
    EXPECT_FALSE(simmac::installedApplicationNamed("Evil"));
    // The log names Installer as the application that opened the package.
    EXPECT_EQ(simmac::workspaceRequests().back(),
              (json{{"request", "open"},
                    {"path", "/Volumes/Kit/Agent.pkg"},
                    {"application", "/System/Library/CoreServices/Installer.app"}}));
}

TEST_F(SoftwareToolsTest, LaunchingAnApplicationFromAVolumeCopiesItIntoApplications) {
    writeFile(root() / "Volumes/Kit/Agent.app/Contents/MacOS/Agent", "binary", 0755);
    // The property list holds only the identifier, so the name "Agent" has to come from the bundle
    // itself.
    ASSERT_TRUE(simmac::writePropertyListFile(root() / "Volumes/Kit/Agent.app/Contents/Info.plist",
                                              {{"CFBundleIdentifier", "com.example.agent"}}));
    EXPECT_EQ(tool("open", {"-a", "/Volumes/Kit/Agent.app"}).exitStatus, 0);

    EXPECT_EQ(simmac::installedApplicationNamed("Agent"),
              (simmac::InstalledApplication{"Agent", "com.example.agent", "/Applications/Agent.app"}));
    EXPECT_TRUE(fs::exists(root() / "Applications/Agent.app/Contents/MacOS/Agent"));
    // The request records the path on the volume that was asked for, not the copy in
    // /Applications.
    EXPECT_EQ(simmac::workspaceRequests().back(), (json{{"request", "open"}, {"application", "/Volumes/Kit/Agent.app"}}));

    // By name, an installed application just launches.
    size_t before = simmac::installedApplications().size();
    EXPECT_EQ(tool("open", {"-a", "Firefox"}).exitStatus, 0);
    EXPECT_EQ(simmac::workspaceRequests().back(), (json{{"request", "open"}, {"application", "/Applications/Firefox.app"}}));
    // Launching something already installed must not add a second entry.
    EXPECT_EQ(simmac::installedApplications().size(), before);
}

TEST_F(SoftwareToolsTest, OpenComplainsAsTheRealToolDoes) {
    auto unknown = tool("open", {"-a", "Nowhere"});
    EXPECT_EQ(unknown.exitStatus, 1);
    EXPECT_EQ(unknown.error, "Unable to find application named 'Nowhere'\n");
    auto missing = tool("open", {"/Volumes/Kit/missing.pkg"});
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_EQ(missing.error, "The file /Volumes/Kit/missing.pkg does not exist.\n");
    // Neither failure may leave a request behind, so a logged request means that open found its
    // target.
    EXPECT_TRUE(simmac::workspaceRequests().empty());
}

TEST_F(SoftwareToolsTest, ChmodChangesTheMachinesFileForAMacPath) {
    // The script starts without an execute bit and lies below the path given to chmod, so both +x
    // and -R have to work. Here Agent.pkg is a folder.
    writeFile(root() / "Volumes/Kit/Agent.pkg/Contents/postinstall", "#!/bin/sh\n", 0644);
    auto result = tool("chmod", {"-R", "+x", "/Volumes/Kit/Agent.pkg"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(fs::status(root() / "Volumes/Kit/Agent.pkg/Contents/postinstall").permissions() & fs::perms::owner_exec,
              fs::perms::owner_exec);
    // The log keeps the Mac path as it was given, not the path under the fixture's root.
    EXPECT_EQ(toolCalls().back()["argv"], (json{"chmod", "-R", "+x", "/Volumes/Kit/Agent.pkg"}));
}

}  // namespace
