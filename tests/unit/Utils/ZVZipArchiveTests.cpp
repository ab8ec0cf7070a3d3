/*
 * Checks what extracting a ZIP archive leaves on disk: a test writes an archive from a list of
 * entries, unpacks it into one folder under the fixture's root and compares the returned error and
 * the files with what is expected. A null error means success. Refusals come under two codes,
 * unsafeEntry for names and link targets that may not be used and cannotExtract for a limit passed
 * or a folder in the way, and both must leave the destination empty. unzip() replaces the archive
 * but does not clear the destination, so loops over cases depend on that emptiness or reset the
 * folder themselves.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "SimMacFixture.h"
#include "Utils/ZVZipArchive.h"
#include "ZipTestArchive.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The generator has a fixed seed, so each run gets the same bytes and a failure can be repeated.
// Random bytes give deflate nothing to shorten, which keeps the compression ratio near 1 and lets
// a test reach a size limit without passing a ratio limit.
std::string incompressible(size_t length) {
    std::mt19937 random(7);
    std::string bytes(length, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

class ZVZipArchiveTest : public SimMacFixture {
protected:
    void SetUp() override {
        SimMacFixture::SetUp();
        fs::create_directories(destination());
    }
    fs::path archive() const { return root() / "Kit.zip"; }
    fs::path destination() const { return root() / "unpacked"; }

    // Removes the archive of an earlier call first, so one test can unpack several in turn;
    // whatever is in the destination stays. With no limits given, the defaults of
    // ZVZipExtractionLimits apply.
    ZVErrorPtr unzip(const std::vector<ZipTestEntry>& entries, const ZVZipExtractionLimits& limits = {}) {
        fs::remove(archive());
        writeZipTestArchive(archive(), entries);
        return ZVZipArchive::unzipFileAtPath(archive().string(), destination().string(), limits);
    }

    // Everything of the machine but the destination's contents and the archive, with the kind of
    // each: what an extraction must leave as it was.
    std::set<std::string> besideTheDestination() const {
        std::set<std::string> found;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(root(), ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            // The folder itself is still recorded, only not entered. If an entry took its place as
            // a link, its record would gain an "@" and the comparison would fail.
            if (it->path() == destination()) it.disable_recursion_pending();
            // A set taken before the first unzip() has no archive in it, so it is left out of
            // later ones too.
            if (it->path() == archive()) continue;
            found.insert(it->path().lexically_relative(root()).string() + (it->is_symlink() ? "@" : "") +
                         (it->is_directory() ? "/" : ""));
        }
        return found;
    }
};

}  // namespace

TEST_F(ZVZipArchiveTest, NamesAndLinkTargetsNoPathCanHoldAreRefusedAsUnsafe) {
    using K = ZipTestEntry::Kind;
    struct Case {
        const char* what;
        std::vector<ZipTestEntry> entries;
    };
    // Where a good Agent.pkg comes first, the empty destination also shows that nothing of the
    // entries before the bad one stays. The 60,000 byte name still fits the two-byte length field
    // of the ZIP format, which ends at 65,535.
    const std::vector<Case> cases = {
        {"a name of 4,096 bytes", {{"Agent.pkg", "ok"}, {std::string(4096, 'n'), "x"}}},
        {"a name of 60,000 bytes", {{std::string(60000, 'n'), "x"}}},
        {"a link target of 4,096 bytes", {{"Agent.pkg", "ok"}, {"link", std::string(4096, 'a'), K::symlink}}},
        // Cut at the NUL it would lead to Agent.pkg: a link other than the archive's.
        {"a link target holding a NUL byte",
         {{"Agent.pkg", "ok"}, {"link", std::string("Agent.pkg\0/../../escaped", 24), K::symlink}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZVErrorPtr error = unzip(c.entries);
        // Stops on a null error, since the next lines read through the pointer.
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain, ZVZipArchiveErrorDomain);
        EXPECT_EQ(error->code, ZVZipArchive::unsafeEntry);
        EXPECT_TRUE(fs::is_empty(destination()));
    }
}

TEST_F(ZVZipArchiveTest, ANameHoldingANulByteIsRefusedAsUnsafe) {
    // The '#' at index 9 holds the place of the NUL. Swapping one byte for one after the archive
    // is written keeps the lengths and offsets recorded in it true.
    const std::string written = "Agent.pkg#../../escaped";
    writeZipTestArchive(archive(), {{written, "x"}});
    std::string bytes = readFile(archive());
    std::string nul = written;
    nul[9] = '\0';
    // A ZIP file holds the name in the local header and again in the central directory, so each
    // copy is changed. The search can resume at the same place because the patched bytes no longer
    // match.
    for (size_t at = bytes.find(written); at != std::string::npos; at = bytes.find(written, at)) bytes.replace(at, nul.size(), nul);
    std::ofstream(archive(), std::ios::binary | std::ios::trunc) << bytes;

    ZVErrorPtr error = ZVZipArchive::unzipFileAtPath(archive().string(), destination().string());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, ZVZipArchive::unsafeEntry);
    EXPECT_TRUE(fs::is_empty(destination()));
}

// Modes are written in octal but the file names use decimal: 0755 gives tool-493 and 04755 gives
// tool-2541, so each case has its own file. Expecting exactly 0777 for 01777 means the mode must
// not be narrowed by a umask such as 022.
TEST_F(ZVZipArchiveTest, FilesKeepTheirPermissionsButNeverSetIdOrStickyBits) {
    struct Case {
        unsigned stored;
        unsigned written;
    } cases[] = {
        {0755, 0755}, {0600, 0600}, {04755, 0755}, {02755, 0755}, {06711, 0711}, {01777, 0777},
    };
    std::vector<ZipTestEntry> entries;
    for (const auto& c : cases) entries.push_back({"tool-" + std::to_string(c.stored), "x", ZipTestEntry::Kind::file, c.stored});
    ASSERT_EQ(unzip(entries), nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored as 0" << std::oct << c.stored);
        EXPECT_EQ(static_cast<unsigned>(fs::status(destination() / ("tool-" + std::to_string(c.stored))).permissions()),
                  c.written);
    }
}

TEST_F(ZVZipArchiveTest, LargeEntriesAreWrittenWholeInPieces) {
    // The length is odd, so with a buffer of any even size the last piece is a short one. The 1
    // MiB of zeros must pass the default limits, while the next test expects 2 MiB to be refused.
    const std::string payload = incompressible(3 * 1024 * 1024 + 17);
    ASSERT_EQ(unzip({{"Kit/Agent.pkg", payload}, {"Kit/zeros", std::string(1024 * 1024, '\0')}}), nullptr);
    EXPECT_EQ(readFile(destination() / "Kit/Agent.pkg"), payload);
    EXPECT_EQ(fs::file_size(destination() / "Kit/zeros"), 1024u * 1024u);
}

TEST_F(ZVZipArchiveTest, AnArchiveThatUnpacksPastTheLimitsLeavesNothing) {
    struct Case {
        const char* what;
        std::vector<ZipTestEntry> entries;
        ZVZipExtractionLimits limits;
    };
    const std::vector<Case> cases = {
        // 2 MiB of zeros deflate to about 2 KiB: a ratio no installer has.
        {"an entry compressed a thousand times", {{"Agent.pkg", "ok"}, {"bomb", std::string(2 * 1024 * 1024, '\0')}}, {}},
        {"the total past the limit",
         {{"Agent.pkg", incompressible(600)}, {"Second.pkg", incompressible(600)}},
         {.maxTotalBytes = 1000}},
    };
    // The folder is not emptied between cases, as each must leave nothing: in the second,
    // Agent.pkg's 600 bytes fit under 1000 before Second.pkg brings the total to 1200.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZVErrorPtr error = unzip(c.entries, c.limits);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain, ZVZipArchiveErrorDomain);
        EXPECT_EQ(error->code, ZVZipArchive::cannotExtract);
        EXPECT_TRUE(fs::is_empty(destination()));
    }
    // The limit is inclusive: 600 + 600 = 1200 bytes pass at exactly 1200.
    EXPECT_EQ(unzip(cases[1].entries, {.maxTotalBytes = 1200}), nullptr);
}

// A name that resolves to the destination itself: a folder entry for it asks for a folder that is
// there; a file or link of that name would have to take the folder's place, and is refused before
// anything is written, as a name leading outside is.
TEST_F(ZVZipArchiveTest, EntriesNamingTheFolderItselfNeverTakeItsPlace) {
    using K = ZipTestEntry::Kind;
    struct Case {
        const char* what;
        std::vector<ZipTestEntry> entries;
        bool refused;
    };
    // The way a name is spelled matters: "a/../" is refused even as a folder entry, while "./" and
    // "." are accepted. "Kit/." names a subfolder rather than the destination, and a link there is
    // refused too, with no Kit left behind.
    const std::vector<Case> cases = {
        {"a link named \".\"", {{".", "anything", K::symlink}, {"Agent.pkg", "ok"}}, true},
        {"a link named \"./.\" after a file", {{"Agent.pkg", "ok"}, {"./.", "Agent.pkg", K::symlink}}, true},
        {"a link named \"Kit/.\"", {{"Kit/", "", K::directory, 0755}, {"Kit/.", "elsewhere", K::symlink}}, true},
        {"a file named \".\"", {{".", "x"}, {"Agent.pkg", "ok"}}, true},
        {"an empty name", {{"", "x"}, {"Agent.pkg", "ok"}}, true},
        {"a file named \"a/..\"", {{"a/..", "x"}, {"Agent.pkg", "ok"}}, true},
        {"a folder named \"a/../\"", {{"a/../", "", K::directory, 0755}, {"Agent.pkg", "ok"}}, true},
        {"a folder entry \"./\"", {{"./", "", K::directory, 0755}, {"Agent.pkg", "ok"}}, false},
        {"a folder entry \".\"", {{".", "", K::directory, 0755}, {"Agent.pkg", "ok"}}, false},
    };
    std::ofstream(root() / "beside.txt") << "kept";
    const std::set<std::string> beside = besideTheDestination();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZVErrorPtr error = unzip(c.entries);
        // symlink_status does not follow links, so a link to a folder in the destination's place
        // fails here.
        ASSERT_TRUE(fs::is_directory(fs::symlink_status(destination())));
        EXPECT_EQ(besideTheDestination(), beside);
        if (c.refused) {
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->code, ZVZipArchive::unsafeEntry);
            EXPECT_TRUE(fs::is_empty(destination()));
        } else {
            EXPECT_EQ(error, nullptr);
            EXPECT_EQ(readFile(destination() / "Agent.pkg"), "ok");
        }
        // Without this reset the "." case would find the "ok" left by the "./" case and pass
        // without unpacking anything.
        fs::remove_all(destination());
        fs::create_directories(destination());
    }
}

// A file or link entry takes the place of the file or link already there by unlinking it, so
// nothing is written through it; a folder in its place is an error, never removed to make room.
TEST_F(ZVZipArchiveTest, AFileOrLinkReplacesWhatIsThereButNeverAFolder) {
    using K = ZipTestEntry::Kind;
    const fs::path outside = root() / "outside.txt";
    std::ofstream(outside) << "kept";

    // A file of the folder that is a second name of one outside it: unlinked, the outside one stays.
    fs::create_hard_link(outside, destination() / "Agent.pkg");
    // Kit/link comes twice in one archive, and the later link entry must replace the file written
    // by the earlier one.
    ASSERT_EQ(unzip({{"Agent.pkg", "new"}, {"Kit/real", "x"}, {"Kit/link", "old"}, {"Kit/link", "real", K::symlink}}),
              nullptr);
    EXPECT_EQ(readFile(destination() / "Agent.pkg"), "new");
    // Both names shared one inode, so writing into the existing Agent.pkg would have made this
    // file read "new" as well.
    EXPECT_EQ(readFile(outside), "kept");
    EXPECT_EQ(fs::read_symlink(destination() / "Kit/link"), "real");
    fs::remove_all(destination());
    fs::create_directories(destination());

    struct Case {
        const char* what;
        std::vector<ZipTestEntry> entries;
    };
    // The names are harmless by themselves and only collide with a folder from the same archive,
    // hence cannotExtract and not unsafeEntry. The Kit folder must be gone as well after the
    // failure.
    const std::vector<Case> cases = {
        {"a link over a folder entry", {{"Kit/", "", K::directory, 0755}, {"Kit", "Agent.pkg", K::symlink}}},
        {"a link over a folder of a file", {{"Kit/Agent.pkg", "ok"}, {"Kit", "Kit/Agent.pkg", K::symlink}}},
        {"a file over a folder entry", {{"Kit/", "", K::directory, 0755}, {"Kit", "x"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZVErrorPtr error = unzip(c.entries);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->code, ZVZipArchive::cannotExtract);
        ASSERT_TRUE(fs::is_directory(fs::symlink_status(destination())));
        EXPECT_TRUE(fs::is_empty(destination()));
    }
}
