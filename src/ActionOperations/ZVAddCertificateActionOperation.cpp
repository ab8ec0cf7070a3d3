/*
 * Writes the action's certificate to a temporary file, because the keychain tool takes a path,
 * runs one shell script on it and deletes the file. Whether the user is an administrator decides
 * both the keychain and the script. A certificate meant for Firefox is also handed on through
 * Globals, independently of the keychain step.
 */
#include "ActionOperations/ZVAddCertificateActionOperation.h"

#include <filesystem>
#include <fstream>

#include "ActionOperations/BaseOperations/Globals.h"
#include "Model/Actions/ZVAddCertificateAction.h"
#include "Model/Localization/ZVLanguageResourceManager.h"
#include "Model/WLANProfile/ZVCertificate.h"
#include "Utils/CommandLine/ZVAuthorizationManager.h"
#include "Utils/CommandLine/ZVCommandLineScript.h"
#include "Utils/ZVCertificateUtils.h"
#include "Utils/ZVExtensions.h"
#include "Utils/ZVUtils.h"

namespace fs = std::filesystem;

// Compares names only. "Example CA" issued by "Example CA" gives trustRoot; issued by "Example
// Root", or lacking either name, it gives trustAsRoot.
std::string ZVAddCertificateActionOperation::trustSettingForCertificate(const std::vector<unsigned char>& der) {
    std::optional<std::string> subject = ZVCertificateUtils::subjectCommonNameForCertificateData(der);
    std::optional<std::string> issuer = ZVCertificateUtils::issuerCommonNameForCertificateData(der);
    return subject && issuer && *subject == *issuer ? "trustRoot" : "trustAsRoot";
}

// The trust setting enters the command unquoted, so it must stay one of the two fixed words; only
// the path is quoted.
std::string ZVAddCertificateActionOperation::systemKeychainScript(const std::string& trustSetting,
                                                                  const std::string& certificatePath) {
    return ZVStringWithFormat(
        "if ! security add-trusted-cert -d -r %@ -p basic -p eap -p ssl -k /Library/Keychains/System.keychain %@; "
        "then\nexit 1\nfi\n",
        trustSetting, ZVCommandLineScript::quotedArgument(certificatePath));
}

// The "~" stands outside quotes so that the shell expands it to the home folder of the user
// running the script.
std::string ZVAddCertificateActionOperation::loginKeychainScript(const std::string& certificatePath) {
    return ZVStringWithFormat("if ! security import %@ -k ~/Library/Keychains/login.keychain; then\nexit 1\nfi\n",
                              ZVCommandLineScript::quotedArgument(certificatePath));
}

void ZVAddCertificateActionOperation::operationStart() {
    // The cast gives null for an action of another type, which then ends the same way as an action
    // without a certificate.
    auto action = std::dynamic_pointer_cast<ZVAddCertificateAction>(this->action());
    std::shared_ptr<ZVCertificate> certificate = action ? action->certificate() : nullptr;
    if (!certificate) {
        finishWithError(nullptr);
        return;
    }
    const std::vector<unsigned char>& der = certificate->certificateData();
    std::string path =
        (fs::path(ZVExtensions::tempDirectoryPath()) / ZVStringWithFormat("%@.cer", ZVExtensions::randomUUID())).string();
    {
        // The enclosing block closes the stream, so the bytes are written out before a script
        // opens the file.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(der.data()), static_cast<std::streamsize>(der.size()));
    }
    if (certificate->useFirefoxCertStore()) Globals::globals().addFirefoxCert(der);

    if (ZVUtils::isAdminUser()) {
        // Without the authorization (the user refused) the same script runs as the user.
        ZVCommandLineScript script(systemKeychainScript(trustSettingForCertificate(der), path),
                                   ZVAuthorizationManager::authorization());
        script.execute();
    } else {
        ZVCommandLineScript script(loginKeychainScript(path), nullptr);
        script.execute();
    }
    std::error_code ec;
    // Must come after the script has run, since the script reads the file by its path. The
    // error-code overload keeps a failed removal from throwing past finishWithError.
    fs::remove(path, ec);
    finishWithError(nullptr);
}

std::optional<std::string> ZVAddCertificateActionOperation::statusString() const {
    return ZVLanguageResourceManager::sharedManager().textForID("IDS_CONFIGURING");
}

double ZVAddCertificateActionOperation::progress() const {
    return ZVConfiguringValue;
}
