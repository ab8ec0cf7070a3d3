/*
 * Obtains the client certificate a credential needs, from an optional pre-authentication through a
 * keychain search to the enrollment request and the import of its answer. operationStart runs the
 * flow for the first credential and passes one Enrollment record along: decideReuseOrRenewal picks
 * an existing certificate or lists old ones, challengesAndProofs adds proofs of the keys held,
 * handleAnswer and importAndReport act on the reply. Results are left in the shared
 * ZVActionsContext under the credential's UUID. Fields with public getters are guarded by
 * fieldsMutex_. Building the request, importing with it and freeing it run on the main loop while
 * the flow waits.
 */
#include "Requests/ZVCredentialsOperation.h"

#include <openssl/evp.h>

#include <chrono>
#include <ctime>

#include "Controllers/PromptHandlers/ZVCredentialsPromptHandler.h"
#include "Model/Actions/ZVCredentialsAction.h"
#include "Model/Credentials/ZVCredentials.h"
#include "Model/Credentials/ZVPreAuth.h"
#include "Model/Credentials/ZVTLSEnrollment.h"
#include "Model/Localization/ZVLanguageResourceManager.h"
#include "Model/WLANProfile/ZVCertificate.h"
#include "Model/ZVActionsContext.h"
#include "Model/ZVCloudConfig.h"
#include "Model/ZVConfiguration.h"
#include "Model/ZVHandOverValues.h"
#include "Model/ZVReportingDetails.h"
#include "Requests/ZVEnrollmentAnswer.h"
#include "Requests/ZVEnrollmentTransport.h"
#include "Requests/ZVEventReport.h"
#include "Requests/ZVReportPost.h"
#include "Requests/ZVSCEPRequest.h"
#include "Requests/ZVTLSChallenge.h"
#include "Utils/ZVBase64.h"
#include "Utils/ZVCertificateUtils.h"
#include "Utils/ZVCrypto.h"
#include "Utils/ZVDomainUtils.h"
#include "Utils/ZVExtensions.h"
#include "Utils/ZVUtils.h"
#include "platform/Clock.h"
#include "platform/MainLoop.h"
#include "platform/UserDefaults.h"

namespace {

constexpr char kActionName[] = "CredentialsAction";
constexpr char kComputerAuthChallenge[] = "computerAuth-Challenge";

// True for 10.0 to 10.6; macOS 11 and later fail the major test and so count as after Lion. Many
// error codes depend on this: the older systems get small ones such as 6 and 2, the later ones
// 401, 405 or the service's combined code.
bool beforeLion() {
    return ZVUtils::osMajorVersion() == 10 && ZVUtils::osMinorVersion() < 7;
}

// The time is UTC, hence gmtime_r and the fixed +0000. Fractions of a second are dropped, and the
// 25 characters fit the buffer with room to spare.
std::string dateText(std::chrono::system_clock::time_point when) {
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return text;
}

// A distinguished name as log lines show it: "oid=value, oid=value".
std::string nameText(const std::optional<ZVDistinguishedName>& name) {
    if (!name) return "(null)";
    std::string text;
    for (const auto& [oid, value] : *name) text += (text.empty() ? "" : ", ") + oid + "=" + value;
    return text;
}

// compare clips the count to the text's length, so a text shorter than the prefix is simply
// unequal and nothing is read past its end.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Uses the library context of ZVSCEPRequest because OpenSSL 3 does not offer MD4 in its default
// provider. A digest that cannot be fetched or computed gives an empty vector, not an error.
std::vector<unsigned char> digest(const char* name, const std::vector<unsigned char>& bytes) {
    std::vector<unsigned char> out;
    EVP_MD* md = EVP_MD_fetch(ZVSCEPRequest::legacyLibraryContext(), name, nullptr);
    unsigned char buffer[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (md && EVP_Digest(bytes.data(), bytes.size(), buffer, &length, md, nullptr) == 1) out.assign(buffer, buffer + length);
    // Freeing a null digest does nothing, so a failed fetch needs no branch of its own.
    EVP_MD_free(md);
    return out;
}

// UTF-8 to UTF-16 little-endian, two bytes per unit, no terminator.
std::vector<unsigned char> utf16LE(const std::string& text) {
    std::vector<unsigned char> out;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        unsigned long point = c;
        // The lead byte tells how many continuation bytes follow: 0xC3 one, 0xE2 two, 0xF0 three.
        // ASCII has none, and a stray continuation byte is taken as a character by itself.
        size_t extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 0;
        // The mask strips the length marker. For the bytes C3 A9, 0xC3 & 0x1F gives 3, and the
        // loop below makes (3 << 6) | 0x29, which is 0xE9.
        if (extra) point = c & (0x3F >> extra);
        // The second condition keeps a sequence cut off at the end of the text from reading beyond
        // it.
        for (size_t k = 1; k <= extra && i + k < text.size(); ++k) point = (point << 6) | (text[i + k] & 0x3F);
        i += extra + 1;
        auto put = [&out](unsigned long unit) {
            out.push_back(static_cast<unsigned char>(unit & 0xFF));
            out.push_back(static_cast<unsigned char>((unit >> 8) & 0xFF));
        };
        // A code point above 0xFFFF needs a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose
        // upper ten bits give 0xD83D and lower ten 0xDE00.
        if (point >= 0x10000) {
            point -= 0x10000;
            put(0xD800 + (point >> 10));
            put(0xDC00 + (point & 0x3FF));
        } else {
            put(point);
        }
    }
    return out;
}


// The service's answer, logged as read, with its combined code logged when it has one.
ZVEnrollmentAnswer readServiceAnswer(const ZVEnrollmentReply& reply) {
    ZVEnrollmentAnswer answer = ZVEnrollmentAnswer::read(reply.body);
    ZVUtils::TVLLOG(MyTNLogLevelDebug, "Parsed response is \n %@", answer.object.dump());
    if (answer.combinedCode)
        ZVUtils::TVLLOG(MyTNLogLevelDebug, "Parsed detail error is:%@", std::to_string(*answer.combinedCode));
    return answer;
}

}  // namespace

// What one run of the flow carries from step to step.
struct ZVCredentialsOperation::Enrollment {
    std::shared_ptr<ZVCredentials> credential;
    std::shared_ptr<ZVTLSEnrollment> settings;
    // Key of the credential's entry in ZVActionsContext. Without it the flow still runs, but
    // records no names and no identity there.
    std::optional<std::string> uuid;
    // Empty for a browser sign-on and when the entry has no login; the key label prefix is built
    // from its hash all the same.
    std::string login;
    // Collects the secrets and proofs sent with the request: type 0 holds the password or sign-on
    // code, type 1 a signature made with an existing key.
    std::shared_ptr<ZVTLSChallenge> challenge;
    // Set just for an administrator on a domain-bound Mac; it asks the service for a challenge to
    // answer with the machine password.
    std::optional<nlohmann::ordered_json> computerAuth;
    // What the keychain search returned, in its order; reused and the renewal list are both drawn
    // from it.
    std::vector<ZVIdentityDictionaryPtr> identities;
    // The identity picked for reuse, null when a new certificate is to be requested.
    ZVIdentityDictionaryPtr reused;
    // One entry per own identity to be renewed, named by its challenge; absent, not empty, when
    // there is none.
    std::optional<nlohmann::ordered_json> renewalList;
    // Agrees with reused once decideReuseOrRenewal has returned: true exactly when that is set.
    bool reuseCertificate = false;
    // Comes from the challenge reply and goes back to the service in the enrollment request.
    std::optional<std::string> transactionID;
    std::optional<nlohmann::ordered_json> attributes;
    std::optional<std::vector<std::string>> clientCertificates;
    // Must live until the answer has been handled, since the new certificate is imported through
    // this same object.
    std::shared_ptr<ZVSCEPRequest> request;
};

// ---- fields ----

std::optional<std::string> ZVCredentialsOperation::serialNumber() const {
    // The copy is made under the lock, so the caller holds no reference into a field that another
    // thread may be changing.
    std::lock_guard<std::mutex> guard(fieldsMutex_);
    return serialNumber_;
}
int ZVCredentialsOperation::parseDetailedErrorInt() const {
    std::lock_guard<std::mutex> guard(fieldsMutex_);
    return parseDetailedErrorInt_;
}
int ZVCredentialsOperation::parseDetailedErrorIntPreAuth() const {
    std::lock_guard<std::mutex> guard(fieldsMutex_);
    return parseDetailedErrorIntPreAuth_;
}
// The value 1 marks a failed pre-authentication and makes operationStart stop;
// preauthSuccessReport puts it back to 0.
int ZVCredentialsOperation::preAuthFailFlag() const {
    std::lock_guard<std::mutex> guard(fieldsMutex_);
    return preAuthFailFlag_;
}

// The lock ends with the inner block, so it is not held while the language manager is asked for
// the default text.
std::optional<std::string> ZVCredentialsOperation::statusString() const {
    {
        std::lock_guard<std::mutex> guard(fieldsMutex_);
        if (statusString_) return statusString_;
    }
    return ZVLanguageResourceManager::sharedManager().textForID("IDS_CONFIGURING");
}

// A text that cannot be found empties the field, and statusString then falls back to its default.
void ZVCredentialsOperation::setStatus(const std::string& textID) {
    std::optional<std::string> text = ZVLanguageResourceManager::sharedManager().textForID(textID);
    {
        std::lock_guard<std::mutex> guard(fieldsMutex_);
        statusString_ = text;
    }
    // Fired after the lock is released: the mutex is not recursive, so a listener that reads
    // statusString on this thread would hang if it were still held.
    fireStatusStringDidChange();
}

// ---- the action ----

std::shared_ptr<ZVCredentialsAction> ZVCredentialsOperation::credentialsAction() const {
    // Null when the operation's action is missing or of another kind, so the result must be tested
    // before use.
    return std::dynamic_pointer_cast<ZVCredentialsAction>(action());
}

// Enrollment runs for this credential alone. The others in the list count for the prompt, the
// reports and the user description.
std::shared_ptr<ZVCredentials> ZVCredentialsOperation::firstCredential() const {
    auto credentialsAction = this->credentialsAction();
    if (!credentialsAction || !credentialsAction->credentials() || credentialsAction->credentials()->empty())
        return nullptr;
    return credentialsAction->credentials()->front();
}

bool ZVCredentialsOperation::anyBrowserSignOn() const {
    auto credentialsAction = this->credentialsAction();
    if (!credentialsAction || !credentialsAction->credentials()) return false;
    for (const auto& credential : *credentialsAction->credentials())
        if (credential && credential->type() == ZVCredentialTypeBrowserSignOn) return true;
    return false;
}

// A pre-shared key needs the prompt if it says so itself; a credential of any other type needs it
// regardless. One pre-shared key with its value configured therefore gives false as long as it
// does not ask for a prompt.
bool ZVCredentialsOperation::requiresPrompt() const {
    auto credentialsAction = this->credentialsAction();
    if (!credentialsAction || !credentialsAction->credentials()) return false;
    for (const auto& credential : *credentialsAction->credentials()) {
        if (!credential) continue;
        if (credential->type() != ZVCredentialTypePreSharedKey || credential->requiresPrompt()) return true;
    }
    return false;
}

std::shared_ptr<ZVOperationPromptBaseHandler> ZVCredentialsOperation::promptHandler() {
    return ZVCredentialsPromptHandler::make(credentialsAction(), cloudConfig());
}

// Puts the error in the operation's own domain. Pre-authentication failures from Lion on use
// ZVPreAuthFailed instead and are built where they occur.
ZVErrorPtr ZVCredentialsOperation::makeError(long code, const std::string& message) {
    return ZVMakeError(ZVCredentialsOperationErrorDomain, code, {{"message", message}, {"action", kActionName}});
}

// Called when an enrollment fails, so that names from an earlier run do not stay in the entry. It
// writes empty strings outright, because the updates made on success skip empty names and would
// not clear them.
void ZVCredentialsOperation::blankNames() {
    auto credential = firstCredential();
    if (!credential || !credential->uuid()) return;
    ZVActionsContext::sharedContext().updateCredentialsForUUID(*credential->uuid(), [](ZVCredentialsEntry& entry) {
        entry.sanName = "";
        entry.commonName = "";
    });
}

// ---- logging ----

void ZVCredentialsOperation::printRequestClean(const std::string& body) {
    // The last argument turns exceptions off: text that is not JSON comes back as discarded and is
    // not logged. The key is erased from this parsed copy, so the body that gets sent stays whole.
    nlohmann::ordered_json document = nlohmann::ordered_json::parse(body, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return;
    document.erase("challenge");  // the password, the sign-on code and the proofs
    ZVUtils::TVLLOG(MyTNLogLevelDebug, "sending request\n%@", document.dump(2));
}

// ---- pre-authentication ----

void ZVCredentialsOperation::preAuthCheck() {
    // Sends the login and password to the pre-authentication address before the enrollment.
    // Calling finishWithError here does not stop operationStart, which learns of the failure from
    // preAuthFailFlag_; the flag must therefore be set before finishing on each failing path.
    auto action = this->action();
    // Just the exact text true switches the check on; True or 1 leaves it off.
    if (!action || !action->preAuth() || action->preAuth()->enable() != std::optional<std::string>("true")) return;
    auto credential = firstCredential();
    std::optional<ZVCredentialsEntry> entry;
    if (credential && credential->uuid()) entry = ZVActionsContext::sharedContext().credentialsForUUID(*credential->uuid());

    nlohmann::ordered_json document = {{"version", "1.0"}, {"type", "enroll"}};
    if (entry && entry->login) document["identity"] = *entry->login;
    if (entry && entry->pass) {
        ZVTLSChallenge challenge;
        challenge.addChallengeRecordWithType(0, entry->pass);
        if (auto text = challenge.base64EncodedData()) document["challenge"] = *text;
    }
    // Both keys are sent even though there is nothing to put in them.
    document["deviceAttributes"] = nlohmann::ordered_json::object();
    document["certificateRequests"] = nlohmann::ordered_json::array();
    std::string body = document.dump();
    printRequestClean(body);

    ZVEnrollmentReply reply = ZVEnrollmentTransport::post(action->preAuth()->preauthURL().value_or(""), body,
                                                          credential ? credential->certificatePinning() : nullptr);
    if (reply.pinned) ZVUtils::TVLLOG(MyTNLogLevelDebug, "Response: %@", reply.object() ? reply.object()->dump() : "(null)");
    if (reply.error) {
        {
            std::lock_guard<std::mutex> guard(fieldsMutex_);
            preAuthFailFlag_ = 1;
        }
        if (beforeLion()) finishWithError(makeError(6, "Challenge request error"));
        else finishWithError(ZVMakeError(ZVPreAuthFailed, 29, {{"message", "Challenge request error"}}));
        return;
    }
    if (reply.status != 200) return;
    ZVEnrollmentAnswer parsed = readServiceAnswer(reply);
    std::optional<long> apiError = parsed.error;
    if (parsed.combinedCode) {
        std::lock_guard<std::mutex> guard(fieldsMutex_);
        parseDetailedErrorIntPreAuth_ = *parsed.combinedCode;
    }
    // An absent error and error 0 both count as success.
    if (!apiError || *apiError == 0) {
        if (!beforeLion()) preauthSuccessReport();
        return;
    }
    {
        std::lock_guard<std::mutex> guard(fieldsMutex_);
        preAuthFailFlag_ = 1;
    }
    if (beforeLion()) {
        // The service's error 43 keeps its number and any other is reported as 6, so 17 becomes 6.
        finishWithError(makeError(*apiError == 43 ? 43 : 6, "API request failed with error"));
    } else {
        int code = parseDetailedErrorIntPreAuth();
        finishWithError(ZVMakeError(ZVPreAuthFailed, code,
                                    {{"message", ZVStringWithFormat("Error in PreAuth response %d", code)},
                                     {"action", kActionName}}));
    }
}

// The flag is cleared before the early returns, so it is reset even where reporting is switched
// off or there is no configuration.
void ZVCredentialsOperation::preauthSuccessReport() {
    {
        std::lock_guard<std::mutex> guard(fieldsMutex_);
        preAuthFailFlag_ = 0;
    }
    auto config = cloudConfig();
    if (!config || !config->deviceConfigurations()) return;
    auto settings = config->deviceConfigurations()->reportingDetails();
    if (!settings || !settings->enableReporting()) return;
    std::optional<std::string> document = ZVEventReport::preAuthSuccessDocument(*config, anyBrowserSignOn(), serialNumber());
    ZVUtils::TVLLOG(MyTNLogLevelDebug, "Sending report with %@", std::string("ZVCredentialsOperation"));
    ZVUtils::TVLLOG(MyTNLogLevelDebug, "Report Content %@", document.value_or("(null)"));
    // The value postJSON returns is dropped here, unlike in sendEnrollmentSuccess, so a failed
    // report does not end the operation.
    ZVReportPost::postJSON(settings, document, [](const std::optional<std::string>& reply) {
        ZVUtils::TVLLOG(MyTNLogLevelDebug, "result %@", reply.value_or("(null)"));
    });
}

// ---- challenge exchange ----

std::optional<nlohmann::json> ZVCredentialsOperation::performChallengeRequest(
    const std::optional<nlohmann::ordered_json>& computerAuth, const std::optional<nlohmann::ordered_json>& certRequests,
    std::optional<std::string>* transactionId) {
    // Asks the service for the challenge values named in the two arguments. A failure gives an
    // absent result and not an operation error, so enrollment can go on without proofs. The
    // caller's transaction id is touched only after a reply with status 200.
    auto credential = firstCredential();
    auto settings = credential ? credential->tlsEnrollment() : nullptr;
    nlohmann::ordered_json requests = nlohmann::ordered_json::array();
    if (computerAuth) requests.push_back(*computerAuth);
    // The renewal entries are added one by one behind the computer entry, which keeps requests a
    // flat list.
    if (certRequests)
        for (const auto& entry : *certRequests) requests.push_back(entry);
    nlohmann::ordered_json document = {
        {"version", "1.3"}, {"type", "challengeRequest"}, {"identity", ""}, {"requests", requests}};
    std::string body = document.dump();
    std::string url = settings ? settings->url().value_or("") : "";
    auto pinning = credential ? credential->certificatePinning() : nullptr;
    bool pinned = ZVEnrollmentTransport::usesPinnedClient(url, pinning);
    // Logged without printRequestClean, since this body holds the requested lengths and names but
    // no challenge key.
    if (!pinned) ZVUtils::TVLLOG(MyTNLogLevelDebug, "sending request\n%@", body);
    ZVEnrollmentReply reply = ZVEnrollmentTransport::post(url, body, pinning);
    int level = pinned ? MyTNLogLevelDebug : MyTNLogLevelError;
    if (pinned) ZVUtils::TVLLOG(MyTNLogLevelDebug, "Response: %@", reply.object() ? reply.object()->dump() : "(null)");
    if (reply.error) {
        ZVUtils::TVLLOG(level, "Challenge request error %@", reply.error);
        return std::nullopt;
    }
    if (reply.status != 200) {
        ZVUtils::TVLLOG(level, "challenge request status code %ld", reply.status);
        return std::nullopt;
    }
    // A reply without a readable object becomes a JSON null, which the is_object tests below turn
    // away.
    nlohmann::json answer = reply.object().value_or(nlohmann::json());
    if (transactionId) {
        // Cleared first, so that an id from an earlier exchange does not outlive a reply that
        // brings none.
        transactionId->reset();
        if (answer.is_object() && answer.contains("transaction-id") && answer["transaction-id"].is_string())
            *transactionId = answer["transaction-id"].get<std::string>();
    }
    // By now the transaction id has been stored, so the caller keeps it even when the reply has no
    // challenges.
    if (!answer.is_object() || !answer.contains("challenges")) return std::nullopt;
    return answer["challenges"];
}

// Shows knowledge of the machine password without sending it. The password in UTF-16LE is hashed
// with MD4, the decoded challenge is appended, and MD5 is taken over both. With a challenge of 24
// bytes the input is 16 + 24 = 40 bytes; the 16-byte result makes 24 Base64 characters.
std::string ZVCredentialsOperation::computerAuthDigest(const std::string& machinePassword,
                                                       const std::string& challengeBase64) {
    std::vector<unsigned char> ntHash = digest("MD4", utf16LE(machinePassword));
    std::vector<unsigned char> input = ntHash;
    std::vector<unsigned char> challenge = ZVBase64::decode(challengeBase64);
    // The hash must come first and the challenge second, or the service computes a different
    // digest.
    input.insert(input.end(), challenge.begin(), challenge.end());
    std::vector<unsigned char> result = digest("MD5", input);
    return ZVBase64::encode(result);
}

// ---- reuse ----

bool ZVCredentialsOperation::issuedByTrustedCa(const ZVIdentityDictionary& identity,
                                               const std::vector<std::shared_ptr<ZVCertificate>>& caCertificates) {
    // Looks for a configured CA whose subject is the identity's issuer. Where both sides carry a
    // key identifier these must agree as well, which tells apart two CAs of the same name.
    const auto& issuer = identity.info.issuerName;
    ZVUtils::TVLLOG(MyTNLogLevelDebug, "s.issuerName: %@", nameText(issuer));
    for (const auto& ca : caCertificates) {
        if (!ca) continue;
        // Data that cannot be read as a certificate costs just this CA; the search goes on with
        // the next.
        std::optional<ZVCertificateInfo> info = ZVCertificateUtils::certificateInfoForCertificateData(ca->certificateData());
        if (!info) {
            ZVUtils::TVLLOG(MyTNLogLevelWarning, "Could not create CA Certificate with provided data");
            continue;
        }
        ZVUtils::TVLLOG(MyTNLogLevelDebug, "i.subjectName: %@", nameText(info->subjectName));
        // Both names must be present, because comparing the optionals directly would make two
        // absent names equal.
        bool namesMatch = info->subjectName && issuer && *info->subjectName == *issuer;
        if (!namesMatch) ZVUtils::TVLLOG(MyTNLogLevelWarning, "subjectName/issuerName mismatch");
        if (namesMatch && info->subjectKeyIdentifier && identity.info.authorityKeyIdentifier) {
            if (*info->subjectKeyIdentifier == *identity.info.authorityKeyIdentifier) return true;
            ZVUtils::TVLLOG(MyTNLogLevelDebug, "subjectKeyIdentifier/authorityKeyIdentifier mismatch");
            // Rules out this CA alone: another one later in the list may have the same name and
            // the right key.
            continue;
        }
        // Reached when an identifier is missing and also when the names differ. In the first case
        // the name alone decides below; in the second the loop moves on.
        ZVUtils::TVLLOG(MyTNLogLevelWarning,
                        "Could not check subjectKeyIdentifier/authorityKeyIdentifier as one/all of them is/are missing");
        if (namesMatch) return true;
    }
    return false;
}

// Accepts an identity if it has a certificate with an expiry date, enough validity left, a
// matching CA, and a later expiry than previousIdentity. A null previousIdentity, or one without a
// date, skips that last comparison.
bool ZVCredentialsOperation::validateIdentityForReuse(const ZVIdentityDictionaryPtr& identity,
                                                      const ZVIdentityDictionaryPtr& previousIdentity,
                                                      const ZVTLSEnrollment& tlsEnrollment) {
    if (!identity || !identity->certificate) return false;
    // Named from the identity search's one reading of the certificate, not parsed again.
    const std::string& summary = identity->info.summary;
    ZVUtils::TVLLOG(MyTNLogLevelInfo, "Validating certificate %@", summary);
    if (!identity->info.invalidityDate) {
        ZVUtils::TVLLOG(MyTNLogLevelWarning, "Certificate did not contain an invalidityDate: %@", summary);
        return false;
    }
    auto expiry = *identity->info.invalidityDate;
    // The last moment at which reuse is still allowed. With a minimum of 30 days and an expiry on
    // 31 March the limit is 1 March at the same hour, and after that the certificate is turned
    // down.
    auto limit = expiry - std::chrono::hours(24) * tlsEnrollment.minimalRemainingValidity();
    auto now = std::chrono::system_clock::now();
    ZVUtils::TVLLOG(MyTNLogLevelInfo, "Validating Expiration using offset %@ against current %@", dateText(limit),
                    dateText(now));
    // A negative minimum would move the limit past the expiry: an expired certificate never passes.
    if (limit < now || expiry <= now) {
        ZVUtils::TVLLOG(MyTNLogLevelInfo, "Certificate does not meet reuse policy (minimalRemainingValidity)");
        return false;
    }
    // With no CA certificates configured there is nothing to compare the issuer with, so reuse is
    // refused.
    if (tlsEnrollment.caCertificates().empty()) return false;
    if (!issuedByTrustedCa(*identity, tlsEnrollment.caCertificates())) return false;
    std::string lastText = "(null)";
    if (previousIdentity && previousIdentity->info.invalidityDate) {
        lastText = dateText(*previousIdentity->info.invalidityDate);
        // Strictly later is required: with equal expiry dates the candidate found first stays.
        if (!(*previousIdentity->info.invalidityDate < expiry)) {
            ZVUtils::TVLLOG(MyTNLogLevelDebug, "Previous reusable certificate (expires: %@) is prefered over current (expires: %@)",
                            lastText, dateText(expiry));
            return false;
        }
    }
    ZVUtils::TVLLOG(MyTNLogLevelDebug, "Found valid reusable certificate %@ (expires: %@, last: %@)", summary,
                    dateText(expiry), lastText);
    return true;
}

// Leaves the record in one of two states: reused and reuseCertificate set, or a renewal list
// naming the own identities, if there are any. The caller makes sure that identities is not empty.
void ZVCredentialsOperation::decideReuseOrRenewal(Enrollment& e) {
    std::string sha = ZVKeychainUtils::calculateSHA(e.login);
    const auto& keyName = e.credential->privateKeyNameMacOS();
    // A key counts as this user's when its label starts with this prefix or with the default one,
    // each followed by the hash of the login. With the key name Office the label starts with
    // Office, a spaced hyphen and the hash.
    std::string ownPrefix = (keyName ? *keyName + " - " : std::string(ZVKeychainDefaultLabelPrefix)) + sha;
    std::string ownPattern = (keyName ? *keyName + " - " : std::string(ZVKeychainDefaultLabelPrefix)) + "%@";
    std::string defaultPrefix = std::string(ZVKeychainDefaultLabelPrefix) + sha;
    auto ours = [&](const ZVIdentityDictionaryPtr& identity) {
        return startsWith(identity->privateKeyLabel, ownPrefix) || startsWith(identity->privateKeyLabel, defaultPrefix);
    };
    if (e.settings->allowExistingCertificateReuse()) {
        // Pass 0 looks at keys with the user's own labels, pass 1 at the others, and only if pass
        // 0 found none. Within a pass the search does not stop at the first hit: the current
        // choice is handed in as the previous identity, so of certificates expiring in May, March
        // and July the July one is kept.
        for (int pass = 0; pass < 2 && !e.reused; ++pass)
            for (const auto& identity : e.identities)
                if (ours(identity) == (pass == 0) && validateIdentityForReuse(identity, e.reused, *e.settings))
                    e.reused = identity;
        if (e.reused) {
            ZVUtils::TVLLOG(MyTNLogLevelInfo, "reusing Certificate: %@", e.reused->privateKeyLabel);
            std::vector<unsigned char> der = e.reused->certificateData();
            std::optional<std::string> san = der.empty() ? std::nullopt : ZVCertificateUtils::SANForCertificateData(der);
            std::optional<std::string> cn =
                der.empty() ? std::nullopt : ZVCertificateUtils::subjectCommonNameForCertificateData(der);
            // A name the certificate does not carry, or carries empty, leaves the entry's value as
            // it was.
            if (e.uuid)
                ZVActionsContext::sharedContext().updateCredentialsForUUID(*e.uuid, [&](ZVCredentialsEntry& entry) {
                    entry.identity = e.reused->identity;
                    if (san && !san->empty()) entry.sanName = san;
                    if (cn && !cn->empty()) entry.commonName = cn;
                });
            // True for a key found under the default label while a key name is configured, and for
            // one taken in the second pass. The new label starts with the own prefix, so later
            // runs recognize the key as this user's.
            if (!startsWith(e.reused->privateKeyLabel, ownPrefix)) {
                ZVUtils::TVLLOG(MyTNLogLevelInfo, "Found a privateKey with the incorrect label: %@, renaming the prefix with: %@",
                                e.reused->privateKeyLabel, ownPattern);
                // The random part at the end keeps the labels of several keys with the same prefix
                // apart.
                ZVKeychainUtils::updatePrivateKeyWithlabel(e.reused->privateKey,
                                                           ownPrefix + " - " + ZVExtensions::randomUUID());
            }
            e.reuseCertificate = true;
            // Returning here leaves renewalList absent, so no existing certificate is listed for
            // revocation while one is being reused.
            return;
        }
    }
    // No reuse was possible, so the user's own certificates are listed for renewal without regard
    // to their expiry; those of others are left alone.
    for (const auto& identity : e.identities) {
        if (!ours(identity)) continue;
        if (!e.renewalList) e.renewalList = nlohmann::ordered_json::array();
        // The name is the link back: challengesAndProofs finds the identity again by comparing it
        // with the identity's challenge.
        e.renewalList->push_back({{"length", 64}, {"name", identity->challenge}});
        ZVUtils::TVLLOG(MyTNLogLevelInfo, "Adding '%@' to list of clientCertificates(revoke)", identity->privateKeyLabel);
    }
}

// Fetches the challenge values and answers them: a digest made with the machine password, and one
// signature for each listed certificate whose key can sign. If the service returns none, the
// enrollment request goes out without these proofs.
void ZVCredentialsOperation::challengesAndProofs(Enrollment& e) {
    std::optional<nlohmann::json> challenges = performChallengeRequest(e.computerAuth, e.renewalList, &e.transactionID);
    if (!challenges || !challenges->is_object() || challenges->empty()) {
        ZVUtils::TVLLOG(MyTNLogLevelDebug, "No challenge-responses returned");
        return;
    }
    // A name that is missing from the reply, or whose value is not text, reads as an empty string
    // and raises no exception.
    auto textOf = [&](const std::string& name) {
        auto it = challenges->find(name);
        return it != challenges->end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    if (e.computerAuth) {
        // Without the machine password just the digest is left out; the signatures below are still
        // made.
        std::optional<std::string> password = ZVDomainUtils::domainMachinePasswordAccount(nullptr);
        if (!password || password->empty()) {
            ZVUtils::TVLLOG(MyTNLogLevelDebug, "Failed to retrieve domain password");
        } else {
            // jsonData lays these attributes over the default device attributes, so the digest
            // ends up in deviceAttributes.
            e.attributes = nlohmann::ordered_json{
                {"computerAuth-Digest", computerAuthDigest(*password, textOf(kComputerAuthChallenge))}};
        }
    }
    if (e.renewalList && !e.identities.empty()) {
        std::vector<std::string> certificates;
        for (const auto& entry : *e.renewalList) {
            std::string name = entry["name"].get<std::string>();
            ZVIdentityDictionaryPtr identity;
            for (const auto& candidate : e.identities)
                if (candidate->challenge == name) {
                    identity = candidate;
                    break;
                }
            // An entry with no matching identity cannot be signed and is skipped.
            if (!identity) continue;
            // The signature covers the decoded challenge followed by the 64 characters of a fresh
            // nonce. The nonce travels beside the signature in Base64, because the service has to
            // rebuild the same bytes to check it.
            std::vector<unsigned char> data = ZVBase64::decode(textOf(name));
            std::string nonce = ZVExtensions::randomStringWithLength(64);
            data.insert(data.end(), nonce.begin(), nonce.end());
            std::optional<std::string> signature = ZVCrypto::signatureUsingKeyRef(data, identity->privateKey);
            if (!signature) {
                ZVUtils::TVLLOG(MyTNLogLevelError, "Got existing certificate, but signature calculation failed");
                // A key that cannot sign drops its own certificate from the proofs, and the
                // remaining ones are still tried.
                continue;
            }
            e.challenge->addChallengeRecordWithType(
                1, signature, nlohmann::ordered_json{{"challenge", name}, {"clientNonce", ZVBase64::encode(nonce)}});
            std::vector<unsigned char> der = identity->certificateData();
            if (der.empty()) ZVUtils::TVLLOG(MyTNLogLevelError, "SecCertificateCopyData failed");
            else certificates.push_back(ZVBase64::encode(der));
        }
        // Set just when there is something in it, so the request leaves out clientCertificate
        // instead of sending an empty list.
        if (!certificates.empty()) e.clientCertificates = certificates;
    }
}

// ---- the main flow ----

void ZVCredentialsOperation::operationStart() {
    // Runs the whole flow in order and waits at each network or main loop step. Each way out goes
    // through finishWithError, called here or, for a failed pre-authentication, in preAuthCheck; a
    // null error means nothing went wrong.
    auto credential = firstCredential();
    // Captured by the block below, so the operation stays alive while the main loop runs it.
    auto self = std::static_pointer_cast<ZVCredentialsOperation>(shared_from_this());
    if (!credential) {
        finishWithError(nullptr);
        return;
    }
    // The call waits for the check to end, so the flag tested further down already holds its
    // result.
    if (credential->type() != ZVCredentialTypeBrowserSignOn)
        platform::MainLoop::performOnMainAndWait([self] { self->preAuthCheck(); });
    // Done before the enrollment settings are looked at, because a plain pre-shared key credential
    // needs no certificate: its key is handed over and the flow may end right after.
    if (credential->type() == ZVCredentialTypePreSharedKey && !requiresPrompt() && credential->psk())
        ZVHandOverValues::setConfiguredPSK(credential->psk());
    if (preAuthFailFlag() == 1) return;

    Enrollment e;
    e.credential = credential;
    e.settings = credential->tlsEnrollment();
    // No enrollment settings means there is no certificate to fetch, so the operation ends without
    // an error.
    if (!e.settings) {
        finishWithError(nullptr);
        return;
    }
    e.uuid = credential->uuid();
    std::optional<ZVCredentialsEntry> entry;
    if (e.uuid) entry = ZVActionsContext::sharedContext().credentialsForUUID(*e.uuid);
    bool browser = credential->type() == ZVCredentialTypeBrowserSignOn;
    e.login = browser ? std::string() : (entry && entry->login ? *entry->login : std::string());
    e.challenge = ZVTLSChallenge::challenge();
    // The first record is the user's secret: the code handed over by the browser sign-on, or else
    // the password from the entry, which may be absent.
    e.challenge->addChallengeRecordWithType(0, browser ? ZVHandOverValues::authCode() : (entry ? entry->pass : std::nullopt));

    // Both must hold. The domain is asked first: its answer is cached for the run and is empty on
    // a Mac that is not bound, while the administrator check runs a shell script on every call.
    std::optional<std::string> domain = ZVDomainUtils::connectedDomain();
    if (domain && !domain->empty() && ZVUtils::isAdminUser())
        e.computerAuth = nlohmann::ordered_json{{"length", 24}, {"name", kComputerAuthChallenge}};

    if (ZVUtils::osMajorVersion() == 10 && ZVUtils::osMinorVersion() > 6) {
        ZVKeychainUtils::retrieveIdentities(&e.identities, std::nullopt, std::nullopt);
        if (!e.identities.empty()) decideReuseOrRenewal(e);
    } else {
        ZVUtils::TVLLOG(MyTNLogLevelDebug, "Skipping retrieval of identities from keychain on macOS 10.6");
    }
    // With nothing to prove there is no exchange, and the enrollment request then carries no
    // transaction id.
    if (e.computerAuth || e.renewalList) challengesAndProofs(e);

    // The prompt keeps one description, in the entry; a browser sign-on keeps its own in the
    // user defaults. The last credential that has one names it.
    std::optional<std::string> userDescription;
    if (auto credentialsAction = this->credentialsAction(); credentialsAction && credentialsAction->credentials()) {
        for (const auto& each : *credentialsAction->credentials()) {
            if (!each) continue;
            std::optional<std::string> candidate =
                each->type() == ZVCredentialTypeBrowserSignOn
                    ? platform::UserDefaults::standard().stringForKey("userDescription")
                    : (entry ? entry->userDescription : std::nullopt);
            // An empty description does not displace one found earlier in the list.
            if (candidate && !candidate->empty()) userDescription = candidate;
        }
    }
    if (!e.reuseCertificate) setStatus("IDS_GENERATING_KEY");

    auto config = cloudConfig();
    ZVAPIRequestValues values;
    // A pre-shared key typed at the prompt has no login: the request then names no identity
    // (the certificate request's name and the key labels still use the empty login).
    if (browser || (entry && entry->login)) values.identity = e.login;
    values.organization = config ? config->organization() : nullptr;
    values.deviceConfiguration = config ? config->deviceConfigurations() : nullptr;
    values.challenge = e.challenge;
    values.transactionID = e.transactionID;
    values.attributes = e.attributes;
    values.clientCertificates = e.clientCertificates;
    values.caIdentity = e.settings->caIdentity();
    values.userDescription = userDescription;
    // The configuration and its reporting details may each be missing, and then no address is
    // reported.
    values.reportIP = values.deviceConfiguration && values.deviceConfiguration->reportingDetails() &&
                      values.deviceConfiguration->reportingDetails()->reportIP();
    values.reuseCertificate = e.reuseCertificate;

    std::optional<std::string> body;
    // The block captures locals by reference, which holds because this call does not return before
    // the block has run.
    platform::MainLoop::performOnMainAndWait([&] {
        auto request = ZVBaseAPIActionRequest::requestWithValues<ZVSCEPRequest>(values);
        body = request->jsonData();
        // The request is kept just when its body could be built, so a set e.request means there is
        // something to import with later.
        if (body) e.request = request;
        else ZVUtils::TVLLOG(MyTNLogLevelError, "Failed to create initial enrollment request (jsonData==NULL)");
    });
    if (!body) {
        ZVUtils::TVLLOG(MyTNLogLevelError, "Could not create enrollment request");
        finishWithError(makeError(6, "Could not create enrollment request"));
        return;
    }

    printRequestClean(*body);
    std::string url = e.settings->url().value_or("");
    bool pinned = ZVEnrollmentTransport::usesPinnedClient(url, credential->certificatePinning());
    if (!pinned) {
        ZVUtils::TVLLOG(MyTNLogLevelDebug, "url is %@", url);
        setStatus("IDS_ENROLLING");
    }
    ZVEnrollmentReply reply = ZVEnrollmentTransport::post(url, *body, credential->certificatePinning());
    if (pinned) {
        ZVUtils::TVLLOG(MyTNLogLevelDebug, "Response: %@", reply.object() ? reply.object()->dump() : "(null)");
        ZVUtils::TVLLOG(MyTNLogLevelDebug, "Data is %@", reply.body);
    }
    // importAndReport still uses the request, so its parameters may be freed only after this call.
    // The outcome is held back until that is done, and the operation finishes last.
    ZVErrorPtr outcome = handleAnswer(e, reply);
    platform::MainLoop::performOnMainAndWait([&] {
        if (e.request) e.request->freeParams();
    });
    finishWithError(outcome);
}

// Turns the reply into the operation's error, or null for success. Connection, HTTP status,
// service error, revoked certificates and the issued certificate are examined in that order, and
// the first failure decides. The first three failures also blank the names in the entry.
ZVErrorPtr ZVCredentialsOperation::handleAnswer(Enrollment& e, const ZVEnrollmentReply& reply) {
    long transportCode = beforeLion() ? 6 : 401;
    if (reply.error) {
        blankNames();
        return makeError(transportCode, "URL connection failed with error");
    }
    if (reply.status != 200) {
        blankNames();
        return makeError(transportCode, ZVStringWithFormat("HTTP error %ld", reply.status));
    }
    ZVEnrollmentAnswer answer = readServiceAnswer(reply);
    std::optional<long> apiError = answer.error;
    // Stored before the service error is tested, because the message and code below are read from
    // this field.
    if (answer.combinedCode) {
        std::lock_guard<std::mutex> guard(fieldsMutex_);
        parseDetailedErrorInt_ = *answer.combinedCode;
    }
    if (apiError && *apiError != 0) {
        blankNames();
        if (beforeLion()) return makeError(*apiError == 43 ? 43 : 6, "API request failed with error");
        int code = parseDetailedErrorInt();
        return makeError(code, ZVStringWithFormat("API request failed with error %d", code));
    }

    long noCertificatesCode = beforeLion() ? 2 : 405;
    bool reusedRevoked = false;
    if (!answer.revokedCertificates.empty()) {
        const auto& keyName = e.credential->privateKeyNameMacOS();
        // Unlike the prefix in decideReuseOrRenewal, this one does not contain the hash of the
        // login.
        std::string labelPrefix = keyName ? *keyName + " -" : std::string(ZVKeychainDefaultLabelPrefix);
        std::string reusedHash;
        if (e.reused) {
            // Brought to the same form as the service's hashes, upper-case hex, so that the two
            // can be compared as text.
            auto sha = ZVKeychainUtils::sha1(e.reused->certificateData());
            reusedHash = ZVKeychainUtils::hexStringValue(sha.data(), sha.size());
            for (char& c : reusedHash) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        for (const auto& text : answer.revokedCertificates) {
            // The service sends a hash as Base64 of its raw bytes: q80= decodes to AB CD and
            // becomes the text ABCD.
            std::vector<unsigned char> bytes = ZVBase64::decode(text);
            std::string hash = ZVKeychainUtils::hexStringValue(bytes.data(), bytes.size());
            for (char& c : hash) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            hash = ZVExtensions::trimmedWhitespace(hash);
            // Just noted here, so that the loop still removes the other revoked certificates
            // before the error is returned.
            if (e.reuseCertificate && hash == reusedHash) reusedRevoked = true;
            ZVKeychainUtils::deletePrivateKeyAndCertificateForHash(hash, labelPrefix);
        }
    }
    if (e.reuseCertificate) {
        // A reused certificate that was not revoked needs no import: it is in the keychain
        // already, and decideReuseOrRenewal has put it in the entry.
        if (!reusedRevoked) return nullptr;
        // The reused identity is gone: nothing may point at it any more.
        if (e.uuid)
            ZVActionsContext::sharedContext().updateCredentialsForUUID(*e.uuid, [](ZVCredentialsEntry& entry) {
                entry.identity = nullptr;
                entry.sanName = "";
                entry.commonName = "";
            });
        return makeError(noCertificatesCode, "no certificates returned");
    }

    // A new certificate was asked for, so a reply without one is a failure even though the service
    // reported no error.
    if (!answer.issuedCertificate) return makeError(noCertificatesCode, "no certificates returned");
    return importAndReport(e, ZVBase64::decode(*answer.issuedCertificate));
}

// Stores the certificate's details, imports it through the request that asked for it, then
// searches the keychain for the result, because the entry needs the identity and the import gives
// a label. The serial number is set before the success report, which includes it.
ZVErrorPtr ZVCredentialsOperation::importAndReport(Enrollment& e, const std::vector<unsigned char>& certificate) {
    std::optional<std::string> cn = ZVCertificateUtils::subjectCommonNameForCertificateData(certificate);
    std::optional<std::string> serial = ZVCertificateUtils::serialNumberForCertificateData(certificate);
    std::optional<std::string> san = ZVCertificateUtils::SANForCertificateData(certificate);
    {
        std::lock_guard<std::mutex> guard(fieldsMutex_);
        serialNumber_ = serial;
    }
    if (e.uuid)
        ZVActionsContext::sharedContext().updateCredentialsForUUID(*e.uuid, [&](ZVCredentialsEntry& entry) {
            if (san && !san->empty()) entry.sanName = san;
            if (cn && !cn->empty()) entry.commonName = cn;
        });

    std::optional<std::string> label;
    const auto& keyName = e.credential->privateKeyNameMacOS();
    bool keyStore = ZVUtils::osMajorVersion() == 10 && ZVUtils::osMinorVersion() > 11;
    // The PKCS#12 import wraps key and certificate under a password made for this one call; the
    // direct key pair import, used from 10.12 on in the 10 series, needs none.
    std::string password = keyStore ? std::string() : ZVExtensions::randomStringWithLength(16);
    platform::MainLoop::performOnMainAndWait([&] {
        if (!e.request) return;
        label = keyStore ? e.request->allocImportKeyPair(certificate, e.login, keyName)
                         : e.request->allocImportPkcs12WithPassword(certificate, e.login, password, keyName);
    });
    // The label stays absent both when there is no request and when the import fails, so this one
    // test covers the two cases.
    if (!label) return makeError(6, "Failed to import identity");
    ZVUtils::TVLLOG(MyTNLogLevelDebug, "Using label:%@", *label);
    std::vector<ZVIdentityDictionaryPtr> found;
    ZVKeychainUtils::retrieveIdentities(&found, std::nullopt, *label);
    // An import that gave a label but left nothing to find is still a failure, as there would be
    // no identity to put in the entry.
    if (found.empty()) return makeError(6, "Could not find imported identity");
    if (e.uuid)
        ZVActionsContext::sharedContext().updateCredentialsForUUID(
            *e.uuid, [&](ZVCredentialsEntry& entry) { entry.identity = found.front()->identity; });
    // The report comes last, and an error from it becomes the result of the operation although the
    // certificate is already imported.
    if (!beforeLion()) return sendEnrollmentSuccess();
    return nullptr;
}

// Having no configuration, no reporting details or reporting switched off counts as success, since
// the enrollment itself is complete.
ZVErrorPtr ZVCredentialsOperation::sendEnrollmentSuccess() {
    auto config = cloudConfig();
    if (!config || !config->deviceConfigurations()) return nullptr;
    auto settings = config->deviceConfigurations()->reportingDetails();
    if (!settings || !settings->enableReporting()) return nullptr;
    std::optional<std::string> document = ZVEventReport::enrollmentSuccessDocument(*config, anyBrowserSignOn(), serialNumber());
    ZVUtils::TVLLOG(MyTNLogLevelDebug, "Sending report with %@", std::string("ZVCredentialsOperation"));
    ZVUtils::TVLLOG(MyTNLogLevelDebug, "Report Content %@", document.value_or("(null)"));
    return ZVReportPost::postJSON(settings, document, [](const std::optional<std::string>& reply) {
        ZVUtils::TVLLOG(MyTNLogLevelDebug, "result %@", reply.value_or("(null)"));
    });
}
