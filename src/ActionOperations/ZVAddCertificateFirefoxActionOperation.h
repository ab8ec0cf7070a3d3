#pragma once
#include <vector>

#include "ActionOperations/BaseOperations/ZVActionOperation.h"

// Type 28: puts the certificates the add-certificate operations queued for Firefox into the
// Firefox application (as PEM files in its default preferences folder), with "mozilla2.cfg" made
// from the bundle's "mozillaConfigTemplate" (one importCert line per certificate) and
// "autoconfig.js" from "autoConfigTemplate", so Firefox imports them at its next start. Both
// files are Windows-1250 text, as Firefox reads them. Always finishes without an error; a missing
// Firefox is only logged.
class ZVAddCertificateFirefoxActionOperation : public ZVActionOperation {
public:
    void operationStart() override;

    // The POSIX path of the Firefox application bundle, ending with "/", found through the Finder
    // by Firefox's bundle identifier; nil when there is none.
    static std::optional<std::string> getFirefoxPath();

    // The certificate as PEM text: header, Base64 with CR LF after every 64 characters, footer
    // without a line end after it.
    static std::string pemForCertificate(const std::vector<unsigned char>& der);
    // The file name of a certificate in Firefox (without ".cer"): the subject common name, else
    // the organisational unit, else the serial number in hexadecimal, each with control characters
    // and "/" removed first, so the name is one plain file-name component. Nil when the bytes
    // give none of them (not a certificate).
    static std::optional<std::string> certificateName(const std::vector<unsigned char>& der);
    // The text as the content of a JavaScript string literal: printable ASCII stays, while "\",
    // the double quote and every other character are written as \uXXXX (UTF-16 units), so the
    // file that holds it stays ASCII.
    static std::string javaScriptStringContent(const std::string& text);
    // "importCert("<name>");\n" for each file name, in order.
    static std::string importLines(const std::vector<std::string>& fileNames);

    static constexpr const char* kFirefoxBundleIdentifier = "org.mozilla.firefox";
    static constexpr const char* kConfigTemplateName = "mozillaConfigTemplate";
    static constexpr const char* kAutoConfigTemplateName = "autoConfigTemplate";
    static constexpr const char* kImportCertPlaceholder = "${importCert}";

private:
    // The log texts of one kind of file for the copy into Firefox.
    struct CopyTexts {
        const char* removed;
        const char* removeFailed;  // null: a failed removal is not logged
        const char* copiedNonAdmin;
        const char* successful;
        const char* failed;
        int failedLevel;
    };
    static const CopyTexts kCertificateTexts;
    static const CopyTexts kConfigTexts;
    static const CopyTexts kAutoConfigTexts;

    static void copyIntoFirefox(const std::string& source, const std::string& destination, const CopyTexts& texts);
    static void copyAsUser(const std::string& source, const std::string& destination, const CopyTexts& texts);
    // Reads the template from the bundle and writes it into the temporary folder, with every
    // placeholder replaced by the import lines when they are given, else unchanged.
    static void writeFromTemplate(const char* templateName, const std::optional<std::string>& importLines,
                                  const std::string& path);
};
