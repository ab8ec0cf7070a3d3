#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "ActionOperations/PathHandlers/ZVAppPathHandler.h"
#include "ActionOperations/PathHandlers/ZVDMGPathHandler.h"
#include "ActionOperations/PathHandlers/ZVDefaultPathHandler.h"
#include "ActionOperations/PathHandlers/ZVPKGPathHandler.h"
#include "ActionOperations/PathHandlers/ZVPathHandlersFactory.h"
#include "ActionOperations/PathHandlers/ZVZipPathHandler.h"
#include "DiskImage.h"
#include "SimMacFixture.h"
#include "Utils/ZVExtensions.h"
#include "Utils/ZVZipArchive.h"
#include "ZipTestArchive.h"
#include "platform/Bundle.h"

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

namespace {

// Makes missing parent folders first, so one call can build a nested bundle. The stream is a
// temporary and is closed at the end of its statement, so the bytes are written before chmod sets
// the mode, and the umask has no say in the final mode.
void writeFile(const fs::path& file, const std::string& bytes, unsigned mode = 0644) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    ::chmod(file.c_str(), mode);
}

class PathHandlerTest : public SimMacFixture {
protected:
    void SetUp() override {
        SimMacFixture::SetUp();
        bundle_ = root() / "Applications/Tornvale Vantrel.app";
        fs::create_directories(bundle_ / "Contents/Resources");
        // With the override, the Resources folder made above is the one in which handler
        // parameters are looked up.
        platform::Bundle::setBundlePathOverride(bundle_.string());
        temp_ = ZVExtensions::tempDirectoryPath();
    }

    fs::path resources() const { return bundle_ / "Contents/Resources"; }

    // The stand-in tools' command lines, in order (installer scripts run by the default handler
    // are no stand-ins and do not show).
    std::vector<Strings> commands() const {
        // Built anew from the call log each time, so a test can look again after performCleanup().
        // Deleting the log file starts the list from empty.
        std::vector<Strings> out;
        for (const auto& call : toolCalls()) out.push_back(call["argv"].get<Strings>());
        return out;
    }

    // A disk image of the folder's contents.
    fs::path diskImage(const std::string& name, const std::string& volume, const fs::path& contents) {
        fs::path image = fs::path(temp_) / name;
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(simmac::writeDiskImage(simmac::diskImageOfFolder(contents, volume), image));
        return image;
    }

    fs::path bundle_;
    std::string temp_;
};

TEST_F(PathHandlerTest, TheFactoryChoosesByTheExtensionExactlyAsWritten) {
    struct Case {
        const char* path;
        // A plain function pointer is enough because the lambdas below capture nothing.
        bool (*is)(const std::shared_ptr<ZVPathHandler>&);
    };
    auto dmg = [](const std::shared_ptr<ZVPathHandler>& h) { return !!std::dynamic_pointer_cast<ZVDMGPathHandler>(h); };
    auto pkg = [](const std::shared_ptr<ZVPathHandler>& h) { return !!std::dynamic_pointer_cast<ZVPKGPathHandler>(h); };
    auto zip = [](const std::shared_ptr<ZVPathHandler>& h) { return !!std::dynamic_pointer_cast<ZVZipPathHandler>(h); };
    auto app = [](const std::shared_ptr<ZVPathHandler>& h) { return !!std::dynamic_pointer_cast<ZVAppPathHandler>(h); };
    auto other = [](const std::shared_ptr<ZVPathHandler>& h) {
        return !!std::dynamic_pointer_cast<ZVDefaultPathHandler>(h);
    };
    // The last extension decides, and its case counts: "/x/Setup.PKG" goes to the default handler,
    // and so does "tools.tar.gz". Trailing slashes do not hide an extension, so "/x/Tool.app//" is
    // still an application.
    for (Case c : {Case{"/x/Tools.dmg", dmg}, Case{"/x/Agent.pkg", pkg}, Case{"/x/Suite.mpkg", pkg},
                   Case{"/x/Bundle.zip", zip}, Case{"/x/Agent.app", app}, Case{"/x/Tool.app/", app},
                   Case{"/x/Tool.app//", app}, Case{"/x/Setup.PKG", other}, Case{"/", other},
                   Case{"/x/install", other}, Case{"/x/tools.tar.gz", other}}) {
        SCOPED_TRACE(c.path);
        auto handler = ZVPathHandlersFactory::pathHandlerForPath(c.path, "");
        EXPECT_TRUE(c.is(handler));
        // The path is kept as given, trailing slashes included, and children appear only once a
        // launch has walked the contents.
        EXPECT_EQ(handler->path(), c.path);
        EXPECT_TRUE(handler->childHandlers().empty());
    }
}

TEST_F(PathHandlerTest, ParametersNamingAResourceFileBecomeItsQuotedFullPath) {
    writeFile(resources() / "settings.plist", "<plist/>");
    writeFile(resources() / "conf/my site.cfg", "x");
    // Two of the words name files under Resources, "settings.plist" and the quoted "conf/my
    // site.cfg", and each becomes a full path in one pair of quotes. "missing.plist" and "a/b"
    // match no file there and stay as they are. The three spaces before "--quiet" come out as one.
    auto handler = ZVPathHandlersFactory::pathHandlerForPath("/x/run", "--config settings.plist   --quiet "
                                                                         "\"conf/my site.cfg\" missing.plist a/b");
    const std::string res = resources().string();
    EXPECT_EQ(handler->parameters(), "--config \"" + res + "/settings.plist\" --quiet \"" + res +
                                         "/conf/my site.cfg\" missing.plist a/b");
    EXPECT_TRUE(logContains("Parameters now are \n--config \"" + res + "/settings.plist\""));
    EXPECT_EQ(ZVPathHandlersFactory::pathHandlerForPath("/x/run", "")->parameters(), "");
}

TEST_F(PathHandlerTest, ADiskImageIsConvertedAttachedWalkedAndUnmountedOnCleanUp) {
    fs::path contents = root() / "build-volume";
    writeFile(contents / "Agent.app/Contents/Info.plist", "<plist/>");
    writeFile(contents / "Agent.pkg", "package");
    writeFile(contents / ".hidden/setup", "#!/bin/sh\necho never\n", 0755);
    fs::path image = diskImage("Corp Tools.dmg", "Corp Tools", contents);

    auto handler = ZVPathHandlersFactory::pathHandlerForPath(image.string(), "");
    auto dmg = std::dynamic_pointer_cast<ZVDMGPathHandler>(handler);
    ASSERT_TRUE(dmg);
    EXPECT_EQ(handler->launchPath(), nullptr);

    // The image format UDTO makes hdiutil add ".cdr" to the name given with -o, so the file to
    // attach is this name plus ".cdr".
    const std::string converted = temp_ + "/Corp Tools.dmg_converted.dmg";
    // Convert and attach must come before the walk, since the volume's entries do not exist until
    // then. The application needs only "open -a", while the package is made executable before it
    // is opened.
    EXPECT_EQ(commands(), (std::vector<Strings>{
                              {"hdiutil", "convert", image.string(), "-format", "UDTO", "-o", converted},
                              {"hdiutil", "attach", converted + ".cdr"},
                              {"open", "-a", "/Volumes/Corp Tools/Agent.app"},
                              {"chmod", "-R", "+x", "/Volumes/Corp Tools/Agent.pkg"},
                              {"open", "/Volumes/Corp Tools/Agent.pkg"},
                          }));
    EXPECT_TRUE(fs::exists(converted + ".cdr"));
    EXPECT_EQ(dmg->mountPath(), "/Volumes/Corp Tools");
    ASSERT_EQ(handler->childHandlers().size(), 2u);  // the hidden folder is skipped
    EXPECT_TRUE(std::dynamic_pointer_cast<ZVAppPathHandler>(handler->childHandlers()[0]));
    EXPECT_TRUE(std::dynamic_pointer_cast<ZVPKGPathHandler>(handler->childHandlers()[1]));
    // Commands name "/Volumes/...", but the simulated volume lies below root(), so checks on its
    // files need that prefix.
    EXPECT_TRUE(fs::exists(root() / "Volumes/Corp Tools/Agent.pkg"));

    // The launch leaves the volume mounted, as the check above shows; it goes away only with this
    // call.
    handler->performCleanup();
    EXPECT_EQ(commands().back(), (Strings{"umount", "/Volumes/Corp Tools"}));
    EXPECT_FALSE(fs::exists(root() / "Volumes/Corp Tools"));
    EXPECT_TRUE(fs::exists(converted + ".cdr"));  // the converted image stays
}

TEST_F(PathHandlerTest, ADiskImageThatDoesNotConvertAnswersTheConvertErrorAndAttachesNothing) {
    writeFile(fs::path(temp_) / "broken.dmg", "not an image");
    auto handler = ZVPathHandlersFactory::pathHandlerForPath(temp_ + "/broken.dmg", "");
    ZVErrorPtr error = handler->launchPath();
    ASSERT_NE(error, nullptr);
    // The runner's domain, not the disk image handler's: a failed convert ends the launch before
    // there is a volume to walk.
    EXPECT_EQ(error->domain, "ScriptExecutionDomain");
    // An empty mount path means no volume was attached, and the cleanup below then has nothing to
    // unmount.
    EXPECT_EQ(std::dynamic_pointer_cast<ZVDMGPathHandler>(handler)->mountPath(), "");
    handler->performCleanup();  // nothing mounted: no umount
    EXPECT_EQ(commands().size(), 1u) << "only the convert ran";
}

TEST_F(PathHandlerTest, ASecondDiskImageOfTheSameNameIsConvertedAndAttachedItself) {
    writeFile(root() / "first-volume/Old.pkg", "old");
    writeFile(root() / "second-volume/New.pkg", "new");
    // The two images share file name and volume name and differ only in the package inside. If the
    // second launch reused the converted file or the volume of the first, Old.pkg would be opened
    // again and New.pkg not at all.
    const fs::path first = root() / "download-1/Setup.dmg", second = root() / "download-2/Setup.dmg";
    fs::create_directories(first.parent_path());
    fs::create_directories(second.parent_path());
    ASSERT_TRUE(simmac::writeDiskImage(simmac::diskImageOfFolder(root() / "first-volume", "Setup"), first));
    ASSERT_TRUE(simmac::writeDiskImage(simmac::diskImageOfFolder(root() / "second-volume", "Setup"), second));

    // No cleanup follows this launch, so "/Volumes/Setup" stays taken and the second volume is
    // mounted as "/Volumes/Setup 1".
    EXPECT_EQ(ZVPathHandlersFactory::pathHandlerForPath(first.string(), "")->launchPath(), nullptr);
    auto handler = ZVPathHandlersFactory::pathHandlerForPath(second.string(), "");
    EXPECT_EQ(handler->launchPath(), nullptr);

    // Only the open commands are compared, which leaves the names of the converted files out of
    // this test.
    std::vector<Strings> opened;
    for (const auto& command : commands())
        if (command[0] == "open") opened.push_back(command);
    EXPECT_EQ(opened, (std::vector<Strings>{{"open", "/Volumes/Setup/Old.pkg"}, {"open", "/Volumes/Setup 1/New.pkg"}}));
    // The path must be the one the volume really got. One built from the image name would be
    // "/Volumes/Setup", and a cleanup would then unmount the first image's volume.
    EXPECT_EQ(std::dynamic_pointer_cast<ZVDMGPathHandler>(handler)->mountPath(), "/Volumes/Setup 1");
}

TEST_F(PathHandlerTest, FailingEntriesOfAVolumeGiveTheLastFailureAsTheCause) {
    fs::path contents = root() / "build-volume";
    writeFile(contents / "a.zip", "not a zip");
    writeFile(contents / "b.zip", "not a zip either");
    auto handler = ZVPathHandlersFactory::pathHandlerForPath(diskImage("Two.dmg", "Two", contents).string(), "");
    ZVErrorPtr error = handler->launchPath();

    ASSERT_NE(error, nullptr);
    // The launch error and the walk error inside it share this domain and the code -144, so the
    // nested text is needed to tell which entry failed.
    EXPECT_EQ(error->domain, "ZVDMGPathHandlerDomain");
    EXPECT_EQ(error->code, -144);
    // The walk's own -144 error, caused by the second entry's failure.
    const std::string walkCause = error->info("caused_by");
    EXPECT_NE(walkCause.find("ZVDMGPathHandlerDomain Code=-144"), std::string::npos);
    EXPECT_NE(walkCause.find("/Volumes/Two/b.zip"), std::string::npos);
    EXPECT_EQ(walkCause.find("/Volumes/Two/a.zip"), std::string::npos);
    // A failing entry does not stop the walk: b.zip gets its handler although a.zip has already
    // failed.
    EXPECT_EQ(handler->childHandlers().size(), 2u);
}

TEST_F(PathHandlerTest, APackageIsMadeExecutableAndOpened) {
    // The package is a folder here, and its file starts with mode 0644, so the execute bit checked
    // at the end can only come from the recursive chmod.
    writeFile(fs::path(temp_) / "Agent.pkg/Contents/Archive.pax", "payload");
    auto handler = ZVPathHandlersFactory::pathHandlerForPath(temp_ + "/Agent.pkg", "");
    EXPECT_EQ(handler->launchPath(), nullptr);
    EXPECT_EQ(commands(), (std::vector<Strings>{{"chmod", "-R", "+x", temp_ + "/Agent.pkg"},
                                                {"open", temp_ + "/Agent.pkg"}}));
    EXPECT_EQ(fs::status(fs::path(temp_) / "Agent.pkg/Contents/Archive.pax").permissions() & fs::perms::owner_exec,
              fs::perms::owner_exec);
}

TEST_F(PathHandlerTest, AnApplicationThatCannotBeOpenedGivesTheRunnersError) {
    // No such volume is mounted, so the open command itself fails. It is still recorded, which
    // shows that the handler leaves it to the tool to notice a missing path.
    auto handler = ZVPathHandlersFactory::pathHandlerForPath("/Volumes/Gone/Agent.app", "");
    ZVErrorPtr error = handler->launchPath();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain, "ScriptExecutionDomain");
    EXPECT_EQ(commands(), (std::vector<Strings>{{"open", "-a", "/Volumes/Gone/Agent.app"}}));
}

TEST_F(PathHandlerTest, AZipWithAFolderNamedLikeItIsWalkedInThatFolderOnly) {
    // Tools.zip holds a folder called "Tools", so the walk starts in that folder and not at the
    // top of the unpacked tree. The .DS_Store entry is hidden and is passed over, which leaves one
    // child.
    writeZipTestArchive(fs::path(temp_) / "Tools.zip",
                        {{"Tools/", "", ZipTestEntry::Kind::directory, 0755},
                         {"Tools/Agent.pkg", "package"},
                         {"Tools/.DS_Store", "x"}});
    auto handler = ZVPathHandlersFactory::pathHandlerForPath(temp_ + "/Tools.zip", "");
    EXPECT_EQ(handler->launchPath(), nullptr);
    const std::string unpacked = temp_ + "/vantrel_tmp";
    EXPECT_EQ(std::dynamic_pointer_cast<ZVZipPathHandler>(handler)->unzipPath(), unpacked);
    EXPECT_EQ(commands(), (std::vector<Strings>{{"chmod", "-R", "+x", unpacked + "/Tools/Agent.pkg"},
                                                {"open", unpacked + "/Tools/Agent.pkg"}}));
    ASSERT_EQ(handler->childHandlers().size(), 1u);

    handler->performCleanup();
    // Cleanup removes the whole unpack folder, not just the entries that were launched.
    EXPECT_FALSE(fs::exists(unpacked));
}

TEST_F(PathHandlerTest, AZipWithOnlyAPackageLaunchesItAndReplacesAnEarlierUnpackFolder) {
    // Had the new archive been unpacked on top of this folder, the walk would find leftover.pkg as
    // well and the handler would end with two children instead of one.
    writeFile(fs::path(temp_) / "vantrel_tmp/leftover.pkg", "old");
    // There is no folder named "Agent" in this archive, so the unpack folder itself is walked.
    writeZipTestArchive(fs::path(temp_) / "Agent.zip", {{"Agent.pkg", "package"}});
    auto handler = ZVPathHandlersFactory::pathHandlerForPath(temp_ + "/Agent.zip", "");
    EXPECT_EQ(handler->launchPath(), nullptr);
    EXPECT_FALSE(fs::exists(fs::path(temp_) / "vantrel_tmp/leftover.pkg"));
    EXPECT_EQ(commands().back(), (Strings{"open", temp_ + "/vantrel_tmp/Agent.pkg"}));
    EXPECT_EQ(handler->childHandlers().size(), 1u);
}

TEST_F(PathHandlerTest, ZipEntriesLeadingOutsideTheUnpackFolderAreRefused) {
    struct Case {
        const char* what;
        std::vector<ZipTestEntry> entries;
    };
    using K = ZipTestEntry::Kind;
    // Each archive would leave the unpack folder, or write by way of a link. "a/../../escaped"
    // goes down one level and up two, ending beside the folder. The link "l" to "m/.." looks
    // harmless until "m" becomes a link to "."; then it leads to the parent, so a link cannot be
    // judged from its own target alone. In the last case "in/x" would land in "sub", still inside
    // the folder, yet an entry whose path passes through a link is refused as well.
    const std::vector<Case> cases = {
        {"absolute name", {{"Agent.pkg", "ok"}, {"/tmp/escaped-by-zip", "x"}}},
        {"parent component", {{"Agent.pkg", "ok"}, {"../escaped", "x"}}},
        {"inner parent component", {{"a/../../escaped", "x"}}},
        {"link to a parent", {{"up", "..", K::symlink}}},
        {"absolute link", {{"etc", "/etc", K::symlink}}},
        {"link made outside by a later link", {{"l", "m/..", K::symlink}, {"m", ".", K::symlink}}},
        {"write through a link", {{"in", "sub", K::symlink}, {"sub/", "", K::directory, 0755}, {"in/x", "x"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(fs::path(temp_) / "bad.zip");
        writeZipTestArchive(fs::path(temp_) / "bad.zip", c.entries);
        auto handler = ZVPathHandlersFactory::pathHandlerForPath(temp_ + "/bad.zip", "");
        ZVErrorPtr error = handler->launchPath();
        // Fatal, since the next checks read through the pointer; a null error therefore ends the
        // remaining cases too.
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain, "ZVZipArchiveErrorDomain");
        EXPECT_EQ(error->code, ZVZipArchive::unsafeEntry);
        // In the first two cases a good Agent.pkg comes before the refused entry, and even that
        // must not be left behind. The folder itself has to exist, because fs::is_empty throws for
        // a missing path.
        EXPECT_TRUE(fs::is_empty(fs::path(temp_) / "vantrel_tmp"));
        // Both "../escaped" and "a/../../escaped", counted from vantrel_tmp, would end up at this
        // path.
        EXPECT_FALSE(fs::exists(fs::path(temp_) / "escaped"));
        // An absolute path outside root(), just as the archive entry spells it.
        EXPECT_FALSE(fs::exists("/tmp/escaped-by-zip"));
        EXPECT_TRUE(commands().empty());
    }
}

TEST_F(PathHandlerTest, LinksInsideTheArchiveStay) {
    // These links are relative and stay inside the bundle. Contents/lib leads to
    // Versions/Current/lib, and Current leads to A, so the chain ends at Versions/A/lib.
    writeZipTestArchive(fs::path(temp_) / "Kit.zip",
                        {{"Kit.app/Contents/Versions/A/lib", "code"},
                         {"Kit.app/Contents/Versions/Current", "A", ZipTestEntry::Kind::symlink},
                         {"Kit.app/Contents/lib", "Versions/Current/lib", ZipTestEntry::Kind::symlink}});
    auto handler = ZVPathHandlersFactory::pathHandlerForPath(temp_ + "/Kit.zip", "");
    EXPECT_EQ(handler->launchPath(), nullptr);
    // Opening this path follows both links, so the bytes "code" can be read only if each one leads
    // where the archive says.
    std::ifstream in(fs::path(temp_) / "vantrel_tmp/Kit.app/Contents/lib");
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "code");
    EXPECT_EQ(commands(), (std::vector<Strings>{{"open", "-a", temp_ + "/vantrel_tmp/Kit.app"}}));
}

TEST_F(PathHandlerTest, TheDefaultHandlerRunsTheFileWithEachParameterAsOneWord) {
    const fs::path out = fs::path(temp_) / "args.txt";
    // Prints its own path and then each argument in brackets on a line of its own, so a word that
    // was split or joined on the way shows up in the output.
    const std::string script = "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" +
                               out.string() + "'\n";
    writeFile(fs::path(temp_) / "install", script, 0755);
    auto handler = ZVPathHandlersFactory::pathHandlerForPath(temp_ + "/install", "-a \"two words\" --flag=x");
    EXPECT_EQ(handler->launchPath(), nullptr);
    std::ifstream in(out);
    std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The quotes in the parameter text group "two words" into one argument and are gone when the
    // script receives it.
    EXPECT_EQ(printed, "[" + temp_ + "/install]\n[-a]\n[two words]\n[--flag=x]\n");
    EXPECT_TRUE(logContains("PWD IS "));
    // The log shows the command with each word in single quotes, the program's path included.
    EXPECT_TRUE(logContains("Install software command executed \n '" + temp_ + "/install' '-a' 'two words' '--flag=x'"));
}

TEST_F(PathHandlerTest, AFolderWithoutAKnownExtensionFailsInTheDefaultHandler) {
    // With no extension to go by, the factory picks the default handler, which tries to run the
    // folder as a program; the runner's error comes back.
    fs::create_directories(fs::path(temp_) / "Tools");
    ZVErrorPtr error = ZVPathHandlersFactory::pathHandlerForPath(temp_ + "/Tools", "")->launchPath();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain, "ScriptExecutionDomain");
}

// Names and parameters from a document reach each command as exactly the words they are: no
// quote, expansion or line break makes another command run.
TEST_F(PathHandlerTest, HostileNamesAndParametersStayOneWord) {
    const std::vector<std::string> hostile = {
        "it's here", "$(hdiutil attach x)", "`umount y`", "two\nlines; open z", "a \"b\" c", "x' ; open -a 'q",
    };
    for (const std::string& name : hostile) {
        SCOPED_TRACE(name);
        // Without this, the calls made for the previous name would still be in the list compared
        // below.
        fs::remove(root() / "var/log/calls.jsonl");
        const fs::path folder = fs::path(temp_) / name;
        writeFile(folder / (name + ".pkg"), "package");
        writeFile(folder / (name + ".app/Contents/Info.plist"), "<plist/>");
        fs::path out = folder / "args.txt";
        // The script finds its own folder through $0 and writes beside itself, so the name under
        // test need not be quoted inside the script text.
        writeFile(folder / name, "#!/bin/sh\nprintf '[%s]\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n", 0755);

        EXPECT_EQ(ZVPathHandlersFactory::pathHandlerForPath((folder / (name + ".pkg")).string(), "")->launchPath(),
                  nullptr);
        EXPECT_EQ(ZVPathHandlersFactory::pathHandlerForPath((folder / (name + ".app")).string(), "")->launchPath(),
                  nullptr);
        // The name has no extension and so reaches the default handler, this time with the same
        // text as a parameter too.
        EXPECT_EQ(ZVPathHandlersFactory::pathHandlerForPath((folder / name).string(), "-p " + name)->launchPath(),
                  nullptr);

        const std::string pkg = (folder / (name + ".pkg")).string();
        EXPECT_EQ(commands(), (std::vector<Strings>{{"chmod", "-R", "+x", pkg},
                                                    {"open", pkg},
                                                    {"open", "-a", (folder / (name + ".app")).string()}}));
        std::ifstream in(out);
        std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The same split as the document's text; each token handed over literally.
        std::string expected = "[-p]\n";
        for (const auto& token : ZVExtensions::componentsSeparatedBySpaces(name)) {
            std::string word = token;
            // One surrounding pair of double quotes only groups a word and is not passed on, so a
            // "b" c prints as a, b and c. The size check keeps a token made of a single quote mark
            // from counting as both ends of a pair.
            if (word.size() >= 2 && word.front() == '"' && word.back() == '"') word = word.substr(1, word.size() - 2);
            expected += "[" + word + "]\n";
        }
        EXPECT_EQ(printed, expected);

        // A disk image and a zip archive of that name, whose volume and folder hold a package
        // of that name too.
        fs::remove(root() / "var/log/calls.jsonl");
        const fs::path volume = root() / "volume-source";
        // The source folder is used again for each name; the previous name's package would
        // otherwise end up in this image as a second entry.
        fs::remove_all(volume);
        writeFile(volume / (name + ".pkg"), "package");
        const fs::path image = diskImage(name + ".dmg", name, volume);
        auto dmg = ZVPathHandlersFactory::pathHandlerForPath(image.string(), "");
        EXPECT_EQ(dmg->launchPath(), nullptr);
        // Called before the comparison so that the umount, which also carries the name, is part of
        // the expected list.
        dmg->performCleanup();
        const std::string converted = temp_ + "/" + name + ".dmg_converted.dmg";
        const std::string mounted = "/Volumes/" + name;
        EXPECT_EQ(commands(), (std::vector<Strings>{{"hdiutil", "convert", image.string(), "-format", "UDTO", "-o", converted},
                                                    {"hdiutil", "attach", converted + ".cdr"},
                                                    {"chmod", "-R", "+x", mounted + "/" + name + ".pkg"},
                                                    {"open", mounted + "/" + name + ".pkg"},
                                                    {"umount", mounted}}));

        fs::remove(root() / "var/log/calls.jsonl");
        writeZipTestArchive(folder / (name + ".zip"), {{name + ".pkg", "package"}});
        EXPECT_EQ(ZVPathHandlersFactory::pathHandlerForPath((folder / (name + ".zip")).string(), "")->launchPath(),
                  nullptr);
        // The archive lies in the name's own folder but is unpacked into the common vantrel_tmp.
        // No cleanup is called here, because the next unpack replaces that folder.
        const std::string unpacked = temp_ + "/vantrel_tmp/" + name + ".pkg";
        EXPECT_EQ(commands(), (std::vector<Strings>{{"chmod", "-R", "+x", unpacked}, {"open", unpacked}}));
    }
}

}  // namespace
