/*
 * Runs the operation that installs queued certificates into Firefox and checks the files, log
 * lines and tool calls it leaves behind. Certificates wait in Globals; a run finds Firefox, writes
 * each one as a PEM file into the preference folder, then writes mozilla2.cfg with one import line
 * per queued certificate and finally autoconfig.js. Most tests fill the queue, call run and
 * compare the results byte for byte with the templates from the source tree. Others call the
 * static helpers for names, escaping and the Firefox path directly. A run is expected to end
 * without an error even when Firefox is absent or a copy fails, so those cases are told apart by
 * the log.
 */
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ActionOperations/BaseOperations/Globals.h"
#include "ActionOperations/ZVAddCertificateFirefoxActionOperation.h"
#include "InstalledApplications.h"
#include "OperationRunSupport.h"
#include "PkiTestAuthority.h"
#include "SimMacFixture.h"
#include "Utils/ZVExtensions.h"
#include "platform/Bundle.h"

namespace fs = std::filesystem;
using nlohmann::json;
using Operation = ZVAddCertificateFirefoxActionOperation;

namespace {

// Binary mode keeps CR LF pairs and single-byte letters as they are. A file that cannot be opened
// gives an empty string.
std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The key stays the same, so the certificates differ through the subject and serial a test passes
// in. With no issuer given they are self-signed.
pki::Bytes certificateWithSubject(std::vector<std::pair<std::string, std::string>> subject, pki::Bytes serial = {}) {
    pki::CertificateOptions options;
    options.subject = std::move(subject);
    options.serial = std::move(serial);
    options.isCA = true;
    return pki::makeCertificate(pki::TestKey::shared(0), options).der();
}

}  // namespace

class ZVAddCertificateFirefoxActionOperationTests : public SimMacFixture {
protected:
    void SetUp() override {
        SimMacFixture::SetUp();
        Globals::globals().setFirefoxCertArray({});
        // The app's bundle with the two templates, as the build lays it out.
        fs::path resources = root() / "Applications/Tornvale Vantrel.app/Contents/Resources";
        // copy_file does not create folders, so the path has to exist first.
        fs::create_directories(resources);
        for (const char* name : {"mozillaConfigTemplate.txt", "autoConfigTemplate.txt"})
            fs::copy_file(fs::path(ZV_SOURCE_DIR) / "resources" / name, resources / name);
        // Lets the operation find its templates in the simulated app instead of in the test
        // program's own folder.
        platform::Bundle::setBundlePathOverride((root() / "Applications/Tornvale Vantrel.app").string());
    }
    void TearDown() override {
        Globals::globals().setFirefoxCertArray({});
        SimMacFixture::TearDown();
    }

    fs::path firefox() const { return root() / "Applications/Firefox.app"; }
    fs::path prefs() const { return firefox() / "Contents/Resources/defaults/pref"; }
    static std::string templateBytes(const char* name) {
        return readBytes(fs::path(ZV_SOURCE_DIR) / "resources" / name);
    }
    // The configuration template with its placeholder replaced, byte for byte.
    static std::string expectedConfig(const std::string& importLines) {
        std::string text = templateBytes("mozillaConfigTemplate.txt");
        size_t at = text.find("${importCert}");
        EXPECT_NE(at, std::string::npos);
        // 13 is the length of "${importCert}", so the whole placeholder goes and the text around
        // it stays.
        return text.replace(at, 13, importLines);
    }
    std::shared_ptr<Operation> run() {
        auto operation = std::make_shared<Operation>();
        EXPECT_TRUE(runOperationToEnd(operation));
        // Expected in failure cases too; a test that wants to see a failed copy has to look in the
        // log.
        EXPECT_EQ(operation->error(), nullptr);
        return operation;
    }
    void expectNothingLeftInTheTemporaryFolder() {
        for (const auto& entry : fs::directory_iterator(ZVExtensions::tempDirectoryPath())) {
            std::string name = entry.path().filename().string();
            // Folders are allowed to stay; a plain file here means that a run did not clean up.
            EXPECT_TRUE(entry.is_directory()) << name << " left behind";
        }
    }
};

TEST_F(ZVAddCertificateFirefoxActionOperationTests, InstallsQueuedCertificatesAndBothConfigurationFiles) {
    pki::Bytes rootCA = certificateWithSubject({{"CN", "Tornvale Root CA"}});
    pki::Bytes slashed = certificateWithSubject({{"CN", "Corp/Issuing CA"}});
    // The queue order matters: it sets the order of the import lines checked below.
    Globals::globals().setFirefoxCertArray({rootCA, slashed});
    run();

    // PEM: header, Base64 broken with CR LF after every 64 characters, footer without a line end.
    std::string pem = readBytes(prefs() / "Tornvale Root CA.cer");
    const std::string header = "-----BEGIN CERTIFICATE-----\n", footer = "\n-----END CERTIFICATE-----";
    // Header and footer must be confirmed first, since the substr below subtracts their unsigned
    // sizes from the file size.
    ASSERT_EQ(pem.compare(0, header.size(), header), 0);
    ASSERT_EQ(pem.compare(pem.size() - footer.size(), footer.size(), footer), 0);
    std::string base64 = pem.substr(header.size(), pem.size() - header.size() - footer.size());
    size_t lineCount = 0;
    // Steps over the lines by their CR LF. For 150 Base64 characters the text is 154 long: lines
    // start at 0, 66 and 132, the last has 22 characters, and the count ends at 3.
    for (size_t start = 0; start < base64.size(); ++lineCount) {
        size_t end = base64.find("\r\n", start);
        std::string line = base64.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end != std::string::npos) {
            EXPECT_EQ(line.size(), 64u) << "line " << lineCount;
        }
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
        start = end == std::string::npos ? base64.size() : end + 2;
    }
    // Keeps the loop from passing on an empty or unbroken body, where no line length would have
    // been tested.
    EXPECT_GT(lineCount, 5u);
    EXPECT_EQ(pki::readFile(prefs() / "Tornvale Root CA.cer"), pki::Bytes(pem.begin(), pem.end()));
    EXPECT_TRUE(fs::exists(prefs() / "CorpIssuing CA.cer")) << "the \"/\" is removed from the name";

    EXPECT_EQ(readBytes(firefox() / "Contents/Resources/mozilla2.cfg"),
              expectedConfig("importCert(\"Tornvale Root CA.cer\");\nimportCert(\"CorpIssuing CA.cer\");\n"));
    EXPECT_EQ(readBytes(prefs() / "autoconfig.js"), templateBytes("autoConfigTemplate.txt"));
    expectNothingLeftInTheTemporaryFolder();

    EXPECT_TRUE(logContains("Result: " + firefox().string() + "/"));
    for (const char* line : {"_DEBUG::Copying certificates", "_INFO::Cert Copy successful",
                             "_DEBUG::Creating mozilla2.cfg file", "_INFO::CFG Copy successful",
                             "_DEBUG::Creating autoconfig.js", "_INFO::JS Copy successful",
                             "_DEBUG::Remove files after cert installation", "_DEBUG::Cleanup"})
        EXPECT_TRUE(logContains(line)) << line;
}

TEST_F(ZVAddCertificateFirefoxActionOperationTests, ConfigurationFilesStayWindows1250AndTheImportLinesAscii) {
    // Czech letters have one byte each in Windows-1250; the templates carry an en dash (0x96).
    Globals::globals().setFirefoxCertArray({certificateWithSubject({{"CN", "Žluťoučký kůň"}})});
    run();
    EXPECT_TRUE(fs::exists(prefs() / "Žluťoučký kůň.cer"));
    std::string config = readBytes(firefox() / "Contents/Resources/mozilla2.cfg");
    // The file name keeps its letters, but the import line escapes them by code point, for example
    // U+017D for the first letter. Pure ASCII reads the same in Windows-1250 and UTF-8.
    EXPECT_EQ(config, expectedConfig("importCert(\"\\u017Dlu\\u0165ou\\u010Dk\\u00FD k\\u016F\\u0148.cer\");\n"));
    EXPECT_NE(config.find('\x96'), std::string::npos);
    EXPECT_EQ(config.find("\xE2\x80\x93"), std::string::npos) << "no UTF-8 en dash";
}

TEST_F(ZVAddCertificateFirefoxActionOperationTests, SameNameTwiceGivesOneFileAndTwoImportLines) {
    // The organisation differs so that the two PEM texts differ, which lets the test see that the
    // later certificate overwrites the earlier one.
    pki::Bytes first = certificateWithSubject({{"CN", "Twin CA"}, {"O", "First"}});
    pki::Bytes second = certificateWithSubject({{"CN", "Twin CA"}, {"O", "Second"}});
    Globals::globals().setFirefoxCertArray({first, second});
    run();
    EXPECT_EQ(readBytes(prefs() / "Twin CA.cer"), Operation::pemForCertificate(second));
    EXPECT_EQ(readBytes(firefox() / "Contents/Resources/mozilla2.cfg"),
              expectedConfig("importCert(\"Twin CA.cer\");\nimportCert(\"Twin CA.cer\");\n"));
}

TEST_F(ZVAddCertificateFirefoxActionOperationTests, EmptyQueueStillWritesBothConfigurationFiles) {
    run();
    // With nothing queued the placeholder is replaced by empty text, not left in the file.
    EXPECT_EQ(readBytes(firefox() / "Contents/Resources/mozilla2.cfg"), expectedConfig(""));
    EXPECT_EQ(readBytes(prefs() / "autoconfig.js"), templateBytes("autoConfigTemplate.txt"));
}

TEST_F(ZVAddCertificateFirefoxActionOperationTests, WithoutFirefoxLogsAndSucceeds) {
    // Relies on Firefox being the third entry in the simulated machine's application list.
    editMachine([](json& m) { m["applications"].erase(2); });
    Globals::globals().setFirefoxCertArray({certificateWithSubject({{"CN", "Tornvale Root CA"}})});
    run();
    EXPECT_TRUE(logContains("_INFO::Firefox not detected"));
    EXPECT_TRUE(logContains("Error: tell application \"Finder\"\n    POSIX path of (application file id "
                            "\"org.mozilla.firefox\" as alias)\n    end tell"));
    EXPECT_FALSE(fs::exists(prefs() / "Tornvale Root CA.cer"));
    EXPECT_FALSE(fs::exists(firefox() / "Contents/Resources/mozilla2.cfg"));
}

TEST_F(ZVAddCertificateFirefoxActionOperationTests, FirefoxIsFoundWhereverItIsInstalled) {
    editMachine([](json& m) { m["applications"].erase(2); });
    // Folder and app name both differ from the usual ones, so only the bundle identifier can lead
    // to it.
    simmac::addInstalledApplication({"Firefox", "org.mozilla.firefox", "/Applications/Web/Firefox Browser.app"});
    // The result ends in a slash, so callers can append "Contents/..." directly.
    EXPECT_EQ(Operation::getFirefoxPath(), (root() / "Applications/Web/Firefox Browser.app").string() + "/");
}

TEST_F(ZVAddCertificateFirefoxActionOperationTests, StandardUserCopiesThroughSudoOrElseAsTheUser) {
    editMachine([](json& m) { m["users"][0]["groups"] = json::array({"staff"}); });
    Globals::globals().setFirefoxCertArray({certificateWithSubject({{"CN", "Tornvale Root CA"}})});
    std::string temporary = ZVExtensions::tempDirectoryPath();

    // sudo without a password prompt: the copies are sudo's alone.
    editMachine([](json& m) { m["sudo"] = "nopasswd"; });
    run();
    auto sudo = argvOf(toolCalls(), "sudo");
    // One copy per file, in the order certificate, mozilla2.cfg, autoconfig.js.
    ASSERT_EQ(sudo.size(), 3u);
    EXPECT_EQ(sudo[0], json({"sudo", "cp", temporary + "/Tornvale Root CA.cer", prefs().string() + "/Tornvale Root CA.cer"}));
    EXPECT_EQ(sudo[1], json({"sudo", "cp", temporary + "/mozilla2.cfg", firefox().string() + "/Contents/Resources/mozilla2.cfg"}));
    EXPECT_EQ(sudo[2], json({"sudo", "cp", temporary + "/autoconfig.js", prefs().string() + "/autoconfig.js"}));
    EXPECT_TRUE(logContains("_INFO::Cert File Copied(Non Admin): "));
    // "Copy successful" belongs to the user's own copy; when sudo has done the work that line must
    // not appear.
    EXPECT_FALSE(logContains("Cert Copy successful"));
    EXPECT_TRUE(fs::exists(prefs() / "Tornvale Root CA.cer"));

    // sudo refuses: each copy falls back to the user's own, which cannot replace a file in place.
    editMachine([](json& m) { m["sudo"] = "password"; });
    // Frees one target, so the fallback copy of autoconfig.js succeeds while the certificate and
    // mozilla2.cfg from the first run are still in the way.
    fs::remove(prefs() / "autoconfig.js");
    // The queue is not filled again, yet a certificate copy is expected below: a run leaves the
    // queued certificates where they are.
    run();
    EXPECT_TRUE(logContains("_INFO::JS File Copied(Non Admin): sudo: no tty present and no askpass program specified\n"));
    EXPECT_TRUE(logContains("_INFO::JS Copy successful"));
    EXPECT_TRUE(logContains("_ERROR::Cert Copy failed: Error Domain=NSCocoaErrorDomain Code=516"));
    EXPECT_TRUE(logContains("_INFO::CFG Copy failed: Error Domain=NSCocoaErrorDomain Code=516"));
}

TEST_F(ZVAddCertificateFirefoxActionOperationTests, HostileNamesStayOneFileAndOneStringWithoutAnyCommand) {
    editMachine([](json& m) {
        m["users"][0]["groups"] = json::array({"staff"});
        m["sudo"] = "nopasswd";
    });
    Globals::globals().setFirefoxCertArray(
        {certificateWithSubject({{"CN", "a\"b\\c'd $(id) `id` ../x/y\r\n\tz"}})});
    run();
    // Slashes and control characters are dropped, so "../x/y" and the trailing "z" join up as
    // "..xyz". Quotes, the backslash and the shell characters remain.
    const std::string fileName = "a\"b\\c'd $(id) `id` ..xyz.cer";
    EXPECT_TRUE(fs::exists(prefs() / fileName));
    // Only the administrator test before each copy and the copies themselves.
    EXPECT_EQ(toolNames(toolCalls()), (std::vector<std::string>{"id", "sudo", "id", "sudo", "id", "sudo"}));
    for (const auto& id : argvOf(toolCalls(), "id")) EXPECT_EQ(id, json({"id", "-Gn", "alex"}));
    // Index 3 is the target of the copy, after sudo, cp and the source; the name arrives there
    // unsplit and unexpanded.
    EXPECT_EQ(argvOf(toolCalls(), "sudo")[0][3], prefs().string() + "/" + fileName);
    // Only the double quote and the backslash need escaping here; the apostrophe, "$" and
    // backticks mean nothing special inside a double-quoted JavaScript string.
    EXPECT_EQ(readBytes(firefox() / "Contents/Resources/mozilla2.cfg"),
              expectedConfig("importCert(\"a\\u0022b\\u005Cc'd $(id) `id` ..xyz.cer\");\n"));
}

TEST_F(ZVAddCertificateFirefoxActionOperationTests, NameFallsBackFromCommonNameToUnitToSerial) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> subject;
        std::optional<std::string> name;
    };
    // A part counts only if something is left after slashes and control characters are removed.
    // The first case lists the unit ahead of the common name to show that the kind decides, not
    // the position.
    const std::vector<Case> cases = {
        {{{"OU", "Security Unit"}, {"CN", "Tornvale CA"}}, "Tornvale CA"},
        {{{"O", "Tornvale"}, {"OU", "Security/Unit"}}, "SecurityUnit"},
        {{{"CN", "\r\n\t"}, {"OU", "Unit\x7F"}}, "Unit"},          // control characters only: falls back
        {{{"CN", "/"}, {"OU", "\xC2\x85"}}, "0A1B"},               // NEL is a control character too
        {{{"O", "Tornvale"}}, "0A1B"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Operation::certificateName(certificateWithSubject(c.subject, {0x0A, 0x1B})), c.name);
    // Unreadable bytes give no name at all, which differs from the serial fallback of a valid
    // certificate.
    EXPECT_EQ(Operation::certificateName({1, 2, 3}), std::nullopt);
}

TEST_F(ZVAddCertificateFirefoxActionOperationTests, JavaScriptLiteralEscapesEverythingOutsidePrintableAscii) {
    struct Case {
        std::string text, literal;
    };
    // Characters above U+FFFF need a surrogate pair: U+1F512 less 0x10000 is 0xF512, whose upper
    // ten bits give D83D and lower ten DD12. The byte FF cannot occur in UTF-8 and becomes the
    // replacement character U+FFFD.
    const std::vector<Case> cases = {
        {"Plain CA-1 (test).cer", "Plain CA-1 (test).cer"},
        {"quote\" back\\slash", "quote\\u0022 back\\u005Cslash"},
        {"tab\tline\nend", "tab\\u0009line\\u000Aend"},
        {"Ústav", "\\u00DAstav"},
        {"\xF0\x9F\x94\x92 lock", "\\uD83D\\uDD12 lock"},
        {"bad\xFF", "bad\\uFFFD"},
    };
    for (const auto& c : cases) EXPECT_EQ(Operation::javaScriptStringContent(c.text), c.literal) << c.text;
}

TEST_F(ZVAddCertificateFirefoxActionOperationTests, AnAdministratorsFirstInstallLogsNoFailedRemoval) {
    // Nothing to remove yet: not a failure. The second install replaces what the first wrote.
    ASSERT_FALSE(fs::exists(prefs() / "autoconfig.js"));
    run();
    // These checks have to come before the second run, whose "JS File removed" line would
    // otherwise already be in the log.
    EXPECT_FALSE(logContains("JS Remove failed"));
    EXPECT_FALSE(logContains("JS File removed"));
    EXPECT_TRUE(logContains("_INFO::JS Copy successful"));

    run();
    EXPECT_TRUE(logContains("_INFO::JS File removed"));
    EXPECT_FALSE(logContains("JS Remove failed"));
}
