/*
 * Builds a credentials action for enrollment tests and reads back what the service, the keychain
 * and the shared context hold afterwards. A test calls credentialsDocument first, adjusts the
 * action, credential and settings it leaves in the members, fills the entry with typeCredentials,
 * and passes operation() to the inherited run(). The context, the caches and the hand-over values
 * outlive a single test, so the fixture resets them. The peers' record keeps growing while a test
 * runs, so tests with several rounds set marks and look only at what came after them.
 */
#pragma once
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "KeychainTestIdentities.h"
#include "Model/Actions/ZVCredentialsAction.h"
#include "Model/Credentials/ZVCertificatePinning.h"
#include "Model/Credentials/ZVCredentials.h"
#include "Model/Credentials/ZVPinningCertificate.h"
#include "Model/Credentials/ZVPreAuth.h"
#include "Model/Credentials/ZVTLSEnrollment.h"
#include "Model/WLANProfile/ZVCertificate.h"
#include "Model/ZVActionsContext.h"
#include "Model/ZVHandOverValues.h"
#include "PkiTestAuthority.h"
#include "ReportTestSupport.h"
#include "Requests/ZVCredentialsOperation.h"
#include "Requests/ZVHTTPClient.h"
#include "Utils/ZVBase64.h"
#include "Utils/ZVDomainUtils.h"
#include "platform/Keychain.h"

// A credentials action against the in-process peers' enrollment service, whose user alice has a
// password, and helpers to read what the service received.
class EnrollmentFixture : public ReportFixture {
protected:
    static constexpr const char* kUUID = "6C1F0E2A-5B7D-4C3E-9A8F-1D2E3F4A5B6C";
    static constexpr const char* kLogin = "alice";
    static constexpr const char* kPassword = "S3cret-Passw0rd!";

    // The base is set up first, and only then are the service's domain and user entered. The
    // resets in between drop process-wide state that an earlier test may have left.
    void SetUp() override {
        ReportFixture::SetUp();
        ZVActionsContext::sharedContext().resetForTesting();
        ZVDomainUtils::resetCachesForTesting();
        // The hand-over values are static and are cleared here but not in TearDown, so a value a
        // test hands over stays until the next SetUp.
        ZVHandOverValues::setAuthCode(std::nullopt);
        ZVHandOverValues::setConfiguredPSK(std::nullopt);
        enrollment().setDomain("corp.example.com");
        addUser(kLogin, kPassword);
    }
    void TearDown() override {
        // A test may shorten the time-out for all requests. Lifting the cap here, rather than in
        // the test, also covers a test that a failed assertion ended early.
        ZVHTTPClient::setTimeoutCapForTesting(std::nullopt);
        ZVActionsContext::sharedContext().resetForTesting();
        ZVDomainUtils::resetCachesForTesting();
        ReportFixture::TearDown();
    }

    // ---- the document ----
    std::shared_ptr<ZVCredentialsAction> action;
    std::shared_ptr<ZVCredentials> credential;
    // Hides the member of the same name in ReportFixture, which holds the reporting details. The
    // inherited document() still fills that one, so code in this class and below it gets the
    // enrollment settings under this name.
    std::shared_ptr<ZVTLSEnrollment> settings;

    // Replaces the three members with new objects on each call, so changes from an earlier round
    // are lost and must be made again. The action is not added to the returned document:
    // operation() passes both on. The listener decides whether the URL leads to plain http, to
    // https or to the self-signed server.
    std::shared_ptr<ZVCloudConfig> credentialsDocument(const std::string& listener = peers::PeerServer::kHttps) {
        auto config = document();
        action = std::make_shared<ZVCredentialsAction>();
        action->setType(23);
        credential = std::make_shared<ZVCredentials>();
        credential->setType(1);
        credential->setUuid(std::string(kUUID));
        settings = std::make_shared<ZVTLSEnrollment>();
        settings->setUrl(enrollmentURL(listener));
        settings->setCaIdentity(std::string("Tornvale Issuing CA"));
        credential->setTlsEnrollment(settings);
        action->addCredentials(credential);
        return config;
    }
    // Makes sure that the entry for the UUID exists before it is updated. Passing nullopt as the
    // login gives the state of a pre-shared key that was typed without one.
    void typeCredentials(std::optional<std::string> login = std::string(kLogin),
                         std::optional<std::string> password = std::string(kPassword)) {
        ZVActionsContext::sharedContext().ensureCredentialsForUUID(kUUID);
        ZVActionsContext::sharedContext().updateCredentialsForUUID(kUUID, [&](ZVCredentialsEntry& entry) {
            entry.login = login;
            entry.pass = password;
        });
    }
    // Returns a copy, so fetch it after the operation has ended to see its results. value() throws
    // if no entry was made for the UUID.
    ZVCredentialsEntry entry() { return ZVActionsContext::sharedContext().credentialsForUUID(kUUID).value(); }
    // Type 1 compares certificates and type 0 compares public keys, as the pinning matrix uses
    // them. It changes the current credential, so it must follow credentialsDocument.
    void pin(int type, const pki::Bytes& der) {
        auto pinning = std::make_shared<ZVCertificatePinning>();
        pinning->setType(type);
        auto certificate = std::make_shared<ZVPinningCertificate>();
        certificate->setData(ZVBase64::encode(der));
        pinning->setPinningCertificate(certificate);
        credential->setCertificatePinning(pinning);
    }
    static pki::Bytes derOf(X509* certificate) {
        // The first call, with no buffer, only returns the encoded length. The second writes the
        // bytes and moves the pointer it is given, which is why it gets a copy of data().
        int length = i2d_X509(certificate, nullptr);
        pki::Bytes der(static_cast<size_t>(length));
        unsigned char* cursor = der.data();
        i2d_X509(certificate, &cursor);
        return der;
    }
    pki::Bytes serverCertificate(peers::PeerServerCertificate which) {
        return derOf(peers().authority().serverIdentity(which).certificate.get());
    }
    // Lists the CA that issues the test identities. Without a listed CA an existing certificate is
    // never reused but renewed, so reuse tests need this call after credentialsDocument has made
    // the settings.
    void trustPeersIssuingCA() {
        auto ca = std::make_shared<ZVCertificate>();
        ca->setData(ZVBase64::encode(derOf(peers().authority().intermediate().get())));
        settings->addCertificate(ca);
    }

    std::shared_ptr<ZVCredentialsOperation> operation(const std::shared_ptr<ZVCloudConfig>& config) {
        auto made = std::make_shared<ZVCredentialsOperation>();
        made->setAction(action);
        made->setCloudConfig(config);
        return made;
    }

    // ---- what the service received (since the last mark) ----
    std::map<std::string, size_t> marks;
    // Remembers how many requests each endpoint has had so far. If three had come before the mark
    // and there are five later, newRequests returns the last two.
    void markRecord() {
        for (const char* endpoint : {peers::EnrollmentService::kEndpoint, peers::EnrollmentService::kPreAuthEndpoint,
                                     peers::ReportingService::kJsonEndpoint})
            marks[endpoint] = peers().record().requestsTo(endpoint).size();
    }
    std::vector<peers::PeerRequest> newRequests(const std::string& endpoint) {
        auto all = peers().record().requestsTo(endpoint);
        // An endpoint that was never marked gets 0 from the map and so returns all its requests.
        // The minimum keeps the iterator in range should the record be shorter than the mark.
        size_t mark = std::min(marks[endpoint], all.size());
        return std::vector<peers::PeerRequest>(all.begin() + static_cast<long>(mark), all.end());
    }
    std::vector<nlohmann::json> newReports() {
        std::vector<nlohmann::json> reports;
        for (const auto& request : newRequests(peers::ReportingService::kJsonEndpoint))
            reports.push_back(nlohmann::json::parse(request.body));
        return reports;
    }
    // Certificates and private keys are separate items that form an identity together, so both
    // lists are emptied. A leftover identity of the login would turn the next enrollment into a
    // renewal.
    void clearLoginKeychain() {
        auto keychain = platform::Keychain::login();
        for (const auto& certificate : keychain->certificates()) keychain->deleteCertificate(*certificate);
        for (const auto& key : keychain->privateKeys()) keychain->deletePrivateKey(*key);
    }
    std::vector<nlohmann::json> enrollRequests(const std::string& type) {
        std::vector<nlohmann::json> found;
        for (const auto& request : newRequests(peers::EnrollmentService::kEndpoint)) {
            // With false as the last argument a broken body gives a discarded value instead of an
            // exception, and such requests are skipped.
            nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
            if (!body.is_discarded() && body.value("type", "") == type) found.push_back(body);
        }
        return found;
    }
    // The challenge travels as Base64 text around a JSON array of records, so it has to be decoded
    // before it can be compared.
    static nlohmann::json challengeRecords(const nlohmann::json& body) {
        return nlohmann::json::parse(ZVBase64::decodeToString(body["challenge"].get<std::string>()));
    }
    std::vector<ZVIdentityDictionaryPtr> loginIdentities() {
        std::vector<ZVIdentityDictionaryPtr> found;
        ZVKeychainUtils::retrieveIdentities(&found, std::nullopt, std::nullopt);
        return found;
    }

    static std::string sha1Base64(const pki::Bytes& der) {
        unsigned char digest[20];
        unsigned int length = 0;
        EVP_Digest(der.data(), der.size(), digest, &length, EVP_sha1(), nullptr);
        return ZVBase64::encode(digest, length);
    }
    // Reads the service's own verdicts. These do not follow the marks, so the result covers the
    // whole test and not just the current round.
    std::vector<peers::EnrollmentService::Outcome> outcomesOf(const std::string& type) {
        std::vector<peers::EnrollmentService::Outcome> found;
        for (const auto& outcome : enrollment().outcomes())
            if (outcome.type == type) found.push_back(outcome);
        return found;
    }

    // An identity issued by the peers' intermediate (so a listed CA) straight into the keychain.
    pki::TestCertificate addPeersIdentity(int keyIndex, const std::string& label, long expiresInSeconds) {
        peers::PeerIdentity issuer = peers().authority().intermediateIdentity();
        const pki::TestKey& key = pki::TestKey::shared(keyIndex);
        X509* c = X509_new();
        // The value 2 stands for X.509 version 3, which a certificate must have to carry the
        // extension added below.
        X509_set_version(c, 2);
        peers::PeerCertificateAuthority::setRandomSerial(c);
        X509_NAME* subject = X509_NAME_new();
        X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(kLogin), -1, -1, 0);
        X509_set_subject_name(c, subject);
        X509_NAME_free(subject);
        X509_set_issuer_name(c, X509_get_subject_name(issuer.certificate.get()));
        X509_gmtime_adj(X509_getm_notBefore(c), -7200);
        // Counted from now, so a negative number of seconds makes a certificate that has already
        // expired.
        X509_gmtime_adj(X509_getm_notAfter(c), expiresInSeconds);
        X509_set_pubkey(c, key.get());
        X509V3_CTX context;
        X509V3_set_ctx(&context, issuer.certificate.get(), c, nullptr, nullptr, 0);
        // The "keyid" setting takes the identifier from the issuer given in the context, which
        // ties the certificate to the intermediate's key as well as to its name.
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, NID_authority_key_identifier, "keyid");
        X509_add_ext(c, extension, -1);
        X509_EXTENSION_free(extension);
        // The signature covers all the fields set above, so signing has to come last. A change
        // after it would make the certificate invalid.
        X509_sign(c, issuer.key.get(), EVP_sha256());
        pki::TestCertificate certificate(c);
        addTestIdentity(platform::Keychain::login(), key, certificate, label);
        return certificate;
    }
};
