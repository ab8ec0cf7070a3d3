/*
 * Writes the queued certificates as PEM files into the temporary folder, copies them into the
 * Firefox bundle, then builds and copies the two configuration files that make Firefox import
 * them. The name derived from a certificate ties these steps together: it names the temporary
 * file, the copy and the importCert line. Every copy goes through one routine that picks its
 * method by the user's administrator status. A failed copy is logged and the next step still runs;
 * the temporary files go last because the copies read from them.
 */
#include "ActionOperations/ZVAddCertificateFirefoxActionOperation.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "ActionOperations/BaseOperations/Globals.h"
#include "Utils/ZVBase64.h"
#include "Utils/ZVCertificateUtils.h"
#include "Utils/ZVExtensions.h"
#include "Utils/ZVTextEncoding.h"
#include "Utils/ZVUtils.h"
#include "platform/AppleScript.h"
#include "platform/Bundle.h"

namespace fs = std::filesystem;

// The values follow the member order of CopyTexts. The removed and successful texts are logged
// without an argument, so they must not contain %@; the other texts take exactly one.
const ZVAddCertificateFirefoxActionOperation::CopyTexts ZVAddCertificateFirefoxActionOperation::kCertificateTexts = {
    "Cert File removed", nullptr, "Cert File Copied(Non Admin): %@", "Cert Copy successful", "Cert Copy failed: %@",
    MyTNLogLevelError};
const ZVAddCertificateFirefoxActionOperation::CopyTexts ZVAddCertificateFirefoxActionOperation::kConfigTexts = {
    "CFG File removed", nullptr, "CFG File Copied(Non Admin): %@", "CFG Copy successful", "CFG Copy failed: %@",
    MyTNLogLevelInfo};
const ZVAddCertificateFirefoxActionOperation::CopyTexts ZVAddCertificateFirefoxActionOperation::kAutoConfigTexts = {
    "JS File removed", "JS Remove failed: %@", "JS File Copied(Non Admin): %@", "JS Copy successful",
    "JS Copy failed: %@", MyTNLogLevelError};

namespace {

struct FirefoxCertificateFile {
    std::string temporaryPath;
    std::string destinationPath;
    std::string fileName;
};

// Also false for a file that does not exist, which lets operationStart pass over a temporary file
// that was never written.
bool isReadable(const std::string& path) {
    return ::access(path.c_str(), R_OK) == 0;
}

// A copy failure as the file manager reports it.
ZVErrorPtr copyError(const std::error_code& ec, const std::string& destination) {
    long code = 512;  // file write error
    // The likely case when an old copy is still in place, because copyAsUser does not overwrite.
    // The codes below are chosen the same way, and anything unlisted keeps 512.
    if (ec == std::errc::file_exists) code = 516;
    else if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) code = 513;
    else if (ec == std::errc::no_such_file_or_directory) code = 4;
    return ZVMakeError("NSCocoaErrorDomain", code, {{"message", ec.message()}, {"path", destination}});
}

// Removes C0 and C1 control characters (CR, LF and TAB included) and "/" from UTF-8 text.
std::string withoutControlCharactersAndSlashes(const std::string& text) {
    std::string out;
    // Going byte by byte is enough: in UTF-8 a byte below 0x80 is never part of a longer
    // character. "A/B" followed by a line feed becomes "AB".
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F || c == '/') continue;
        // C1 controls are the pairs C2 80 to C2 9F, so both bytes must go; dropping one would
        // leave broken UTF-8. C2 A0 and above are ordinary characters and stay.
        if (c == 0xC2 && i + 1 < text.size()) {
            unsigned char next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {  // U+0080..U+009F
                ++i;
                continue;
            }
        }
        out += static_cast<char>(c);
    }
    return out;
}

// The next code point of UTF-8 text; an invalid sequence gives U+FFFD for its first byte.
char32_t nextCodePoint(const std::string& text, size_t& i) {
    // The caller must pass i below text.size(). Each path moves i forward by at least one byte, so
    // a loop over the text ends even on invalid input.
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The leading bits give the sequence length: 0xE2 >> 4 is 0xE, so 3 bytes. A stray
    // continuation byte such as 0x82 matches nothing and gives 0.
    size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 1) {
        ++i;
        return c;
    }
    if (length == 0 || i + length > text.size()) {
        ++i;
        return 0xFFFD;
    }
    // Keeps the payload bits of the first byte, then each further byte adds six. For E2 82 AC the
    // mask is 0x0F: 0x2, then 0x82, then 0x20AC.
    char32_t value = c & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k) {
        unsigned char part = static_cast<unsigned char>(text[i + k]);
        if ((part & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        value = (value << 6) | (part & 0x3F);
    }
    // Indexed by sequence length, to reject values written longer than necessary: C0 AF would
    // decode to 0x2F, below the two-byte minimum of 0x80. Surrogates and values above 0x10FFFF are
    // no characters either.
    static const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += length;
    return value;
}

}  // namespace

std::optional<std::string> ZVAddCertificateFirefoxActionOperation::getFirefoxPath() {
    const std::string script = ZVStringWithFormat(
        "tell application \"Finder\"\n    POSIX path of (application file id \"%@\" as alias)\n    end tell",
        kFirefoxBundleIdentifier);
    platform::AppleScript::Result result = platform::AppleScript::execute(script);
    // A failed script is treated as Firefox not being installed, whatever the reason for the
    // failure.
    if (!result.succeeded) {
        ZVNSLog("Error: %@", script);
        return std::nullopt;
    }
    ZVNSLog("Result: %@", result.text);
    return result.text;
}

std::string ZVAddCertificateFirefoxActionOperation::pemForCertificate(const std::vector<unsigned char>& der) {
    return "-----BEGIN CERTIFICATE-----\n" + ZVBase64::encode(der) + "\n-----END CERTIFICATE-----";
}

std::optional<std::string> ZVAddCertificateFirefoxActionOperation::certificateName(
    const std::vector<unsigned char>& der) {
    for (auto reader : {&ZVCertificateUtils::subjectCommonNameForCertificateData,
                        &ZVCertificateUtils::organizationUnitForCertificateData,
                        &ZVCertificateUtils::serialNumberForCertificateData}) {
        std::optional<std::string> field = reader(der);
        if (!field) continue;
        // Emptiness is tested after the cleaning, so a common name of just "/" falls through to
        // the organisational unit instead of giving a file called ".cer".
        std::string name = withoutControlCharactersAndSlashes(*field);
        if (!name.empty()) return name;
    }
    return std::nullopt;
}

std::string ZVAddCertificateFirefoxActionOperation::javaScriptStringContent(const std::string& text) {
    std::string out;
    auto unit = [&out](unsigned value) { out += ZVStringWithFormat("\\u%04X", value); };
    for (size_t i = 0; i < text.size();) {
        char32_t c = nextCodePoint(text, i);
        if (c >= 0x20 && c <= 0x7E && c != '\\' && c != '"') {
            out += static_cast<char>(c);
        } else if (c > 0xFFFF) {
            char32_t v = c - 0x10000;
            unit(static_cast<unsigned>(0xD800 + (v >> 10)));
            unit(static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
        } else {
            unit(static_cast<unsigned>(c));
        }
    }
    return out;
}

std::string ZVAddCertificateFirefoxActionOperation::importLines(const std::vector<std::string>& fileNames) {
    std::string lines;
    // The escaping keeps a quote in a certificate name from ending the string literal, and lets
    // characters that Windows-1250 lacks survive the later write in that encoding.
    for (const auto& name : fileNames) lines += ZVStringWithFormat("importCert(\"%@\");\n", javaScriptStringContent(name));
    return lines;
}

void ZVAddCertificateFirefoxActionOperation::copyAsUser(const std::string& source, const std::string& destination,
                                                         const CopyTexts& texts) {
    std::error_code ec;
    // The error-code overload reports failure through ec instead of throwing, so a failed copy
    // ends as a log line and the operation continues.
    fs::copy_file(source, destination, ec);  // refuses to replace, as the file manager's copy does
    if (!ec)
        ZVUtils::TVLLOG(MyTNLogLevelInfo, texts.successful);
    else
        ZVUtils::TVLLOG(texts.failedLevel, texts.failed, copyError(ec, destination));
}

void ZVAddCertificateFirefoxActionOperation::copyIntoFirefox(const std::string& source,
                                                             const std::string& destination, const CopyTexts& texts) {
    if (ZVUtils::isAdminUser()) {
        ZVErrorPtr removeError;
        // The old file has to go first because copyAsUser will not replace it. If the removal
        // fails, the copy is still tried and logs its own error. A false result without an error
        // logs nothing.
        if (ZVExtensions::removePathIfExists(destination, &removeError))
            ZVUtils::TVLLOG(MyTNLogLevelInfo, texts.removed);
        else if (removeError && texts.removeFailed)
            ZVUtils::TVLLOG(MyTNLogLevelError, texts.removeFailed, removeError);
        copyAsUser(source, destination, texts);
        return;
    }
    // Arguments, not a script line: the names come from certificates.
    std::string printed = ZVUtils::runCommand("/usr/bin/sudo", {"cp", source, destination});
    // Logged even when nothing was printed. Unlike the fallback, cp overwrites an existing file,
    // so this branch needs no removal beforehand.
    ZVUtils::TVLLOG(MyTNLogLevelInfo, texts.copiedNonAdmin, printed);
    // Anything printed means sudo refused or cp complained: try as the user.
    if (!printed.empty()) copyAsUser(source, destination, texts);
}

void ZVAddCertificateFirefoxActionOperation::writeFromTemplate(const char* templateName,
                                                               const std::optional<std::string>& importLines,
                                                               const std::string& path) {
    std::string templatePath = (fs::path(platform::Bundle::resourcePath()) / (std::string(templateName) + ".txt")).string();
    std::optional<std::string> text = ZVTextEncoding::stringWithContentsOfFile(templatePath, ZVTextEncoding::kWindows1250);
    if (!text) return;  // a missing template leaves nothing to copy
    // An empty string and no value differ here: with no certificates the placeholder is replaced
    // by nothing, while nullopt leaves the template text as it is.
    if (importLines) {
        const std::string placeholder = kImportCertPlaceholder;
        // The search resumes behind the inserted text, so inserted lines are never scanned again
        // and the loop ends. With a placeholder at 10 and 40 bytes of lines, it continues at 50.
        for (size_t at = text->find(placeholder); at != std::string::npos;
             at = text->find(placeholder, at + importLines->size()))
            text->replace(at, placeholder.size(), *importLines);
    }
    ZVTextEncoding::writeToFileAtomically(*text, path, ZVTextEncoding::kWindows1250);
}

void ZVAddCertificateFirefoxActionOperation::operationStart() {
    // Comes first because every destination is built by appending to this path; without it no
    // temporary file is created.
    std::optional<std::string> firefoxPath = getFirefoxPath();
    if (!firefoxPath) {
        ZVUtils::TVLLOG(MyTNLogLevelInfo, "Firefox not detected");
        finishWithError(nullptr);
        return;
    }
    const fs::path temporaryFolder = ZVExtensions::tempDirectoryPath();

    std::vector<FirefoxCertificateFile> files;
    for (const auto& der : Globals::globals().firefoxCertArray()) {
        std::optional<std::string> name = certificateName(der);
        if (!name) {
            ZVUtils::TVLLOG(MyTNLogLevelError, "Firefox certificate without a name skipped");
            continue;
        }
        FirefoxCertificateFile file;
        file.fileName = ZVStringWithFormat("%@.cer", *name);
        file.temporaryPath = (temporaryFolder / file.fileName).string();
        // No "/" is put before Contents, as the Finder's path already ends with one.
        file.destinationPath =
            ZVStringWithFormat("%@Contents/Resources/defaults/pref/%@", *firefoxPath, file.fileName);
        std::string pem = pemForCertificate(der);
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is copied below.
        std::ofstream(file.temporaryPath, std::ios::binary | std::ios::trunc) << pem;
        files.push_back(std::move(file));
    }

    ZVUtils::TVLLOG(MyTNLogLevelDebug, "Copying certificates");
    for (const auto& file : files)
        if (isReadable(file.temporaryPath)) copyIntoFirefox(file.temporaryPath, file.destinationPath, kCertificateTexts);

    std::vector<std::string> fileNames;
    for (const auto& file : files) fileNames.push_back(file.fileName);
    // Built from the same names as the copied files, in the order the certificates were queued. A
    // certificate skipped for lack of a name gets no line.
    std::string lines = importLines(fileNames);

    ZVUtils::TVLLOG(MyTNLogLevelDebug, "Creating mozilla2.cfg file");
    std::string configPath = (temporaryFolder / "mozilla2.cfg").string();
    writeFromTemplate(kConfigTemplateName, lines, configPath);
    // When the template is missing and no file was written, this test skips the copy; the same
    // holds for autoconfig.js below.
    if (isReadable(configPath))
        copyIntoFirefox(configPath, ZVStringWithFormat("%@Contents/Resources/%@", *firefoxPath, "mozilla2.cfg"),
                        kConfigTexts);

    ZVUtils::TVLLOG(MyTNLogLevelDebug, "Creating autoconfig.js");
    std::string autoConfigPath = (temporaryFolder / "autoconfig.js").string();
    writeFromTemplate(kAutoConfigTemplateName, std::nullopt, autoConfigPath);
    if (isReadable(autoConfigPath))
        copyIntoFirefox(autoConfigPath,
                        ZVStringWithFormat("%@Contents/Resources/defaults/pref/%@", *firefoxPath, "autoconfig.js"),
                        kAutoConfigTexts);

    ZVUtils::TVLLOG(MyTNLogLevelDebug, "Remove files after cert installation");
    std::error_code ec;
    // ec is shared and not read: a file that is already absent or cannot be removed does not keep
    // the operation from finishing.
    for (const auto& file : files) fs::remove(file.temporaryPath, ec);
    fs::remove(autoConfigPath, ec);
    fs::remove(configPath, ec);
    ZVUtils::TVLLOG(MyTNLogLevelDebug, "Cleanup");
    finishWithError(nullptr);
}
