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
#include "PkiTestAuthority.h"
#include "ReportTestSupport.h"
#include "Requests/ZVCredentialsOperation.h"
#include "Requests/ZVHTTPClient.h"
#include "Utils/ZVBase64.h"
#include "Utils/ZVDomainUtils.h"
#include "platform/Keychain.h"

// A small enrollment service on the in-process peers: the challenge exchange, enroll and renew
// on "/enroll" (by the request's "type"), and the pre-authentication on "/preauth". It issues real
// certificates from the client's requests with the peers' intermediate, checks the proofs of
// possession and lists renewed certificates as revoked.
class EnrollmentFixture : public ReportFixture {
protected:
    static constexpr const char* kUUID = "6C1F0E2A-5B7D-4C3E-9A8F-1D2E3F4A5B6C";
    static constexpr const char* kLogin = "alice";
    static constexpr const char* kPassword = "S3cret-Passw0rd!";

    void SetUp() override {
        ReportFixture::SetUp();
        ZVActionsContext::sharedContext().resetForTesting();
        ZVDomainUtils::resetCachesForTesting();
        ZVCredentialsOperation::setAuthCode(std::nullopt);
        ZVCredentialsOperation::setConfiguredPSK(std::nullopt);
        peers().addEndpoint({"enroll", "POST", "/enroll", [this](const peers::PeerRequest& r) { return enroll(r); }});
        peers().addEndpoint({"preauth", "POST", "/preauth", [](const peers::PeerRequest&) {
                                 return peers::PeerAnswer{200, "application/json", R"({"error":0})", {}, false};
                             }});
    }
    void TearDown() override {
        ZVHTTPClient::setTimeoutCapForTesting(std::nullopt);
        ZVActionsContext::sharedContext().resetForTesting();
        ZVDomainUtils::resetCachesForTesting();
        ReportFixture::TearDown();
    }

    // ---- the document ----
    std::shared_ptr<ZVCredentialsAction> action;
    std::shared_ptr<ZVCredentials> credential;
    std::shared_ptr<ZVTLSEnrollment> enrollment;

    std::shared_ptr<ZVCloudConfig> credentialsDocument(const std::string& listener = peers::PeerServer::kHttps) {
        auto config = document();
        action = std::make_shared<ZVCredentialsAction>();
        action->setType(23);
        credential = std::make_shared<ZVCredentials>();
        credential->setType(1);
        credential->setUuid(std::string(kUUID));
        enrollment = std::make_shared<ZVTLSEnrollment>();
        enrollment->setUrl(baseURL(listener) + "/enroll");
        enrollment->setCaIdentity(std::string("Tornvale Issuing CA"));
        credential->setTlsEnrollment(enrollment);
        action->addCredentials(credential);
        return config;
    }
    void typeCredentials(std::optional<std::string> login = std::string(kLogin),
                         std::optional<std::string> password = std::string(kPassword)) {
        ZVActionsContext::sharedContext().ensureCredentialsForUUID(kUUID);
        ZVActionsContext::sharedContext().updateCredentialsForUUID(kUUID, [&](ZVCredentialsEntry& entry) {
            entry.login = login;
            entry.pass = password;
        });
    }
    ZVCredentialsEntry entry() { return ZVActionsContext::sharedContext().credentialsForUUID(kUUID).value(); }
    void pin(int type, const pki::Bytes& der) {
        auto pinning = std::make_shared<ZVCertificatePinning>();
        pinning->setType(type);
        auto certificate = std::make_shared<ZVPinningCertificate>();
        certificate->setData(ZVBase64::encode(der));
        pinning->setPinningCertificate(certificate);
        credential->setCertificatePinning(pinning);
    }
    static pki::Bytes derOf(X509* certificate) {
        int length = i2d_X509(certificate, nullptr);
        pki::Bytes der(static_cast<size_t>(length));
        unsigned char* cursor = der.data();
        i2d_X509(certificate, &cursor);
        return der;
    }
    pki::Bytes serverCertificate(peers::PeerServerCertificate which) {
        return derOf(peers().authority().serverIdentity(which).certificate.get());
    }
    void trustPeersIssuingCA() {
        auto ca = std::make_shared<ZVCertificate>();
        ca->setData(ZVBase64::encode(derOf(peers().authority().intermediate().get())));
        enrollment->addCertificate(ca);
    }

    std::shared_ptr<ZVCredentialsOperation> operation(const std::shared_ptr<ZVCloudConfig>& config) {
        auto made = std::make_shared<ZVCredentialsOperation>();
        made->setAction(action);
        made->setCloudConfig(config);
        return made;
    }

    // ---- what the service received (since the last mark) ----
    std::map<std::string, size_t> marks;
    void markRecord() {
        for (const char* endpoint : {"enroll", "preauth", peers::ReportingService::kJsonEndpoint})
            marks[endpoint] = peers().record().requestsTo(endpoint).size();
    }
    std::vector<peers::PeerRequest> newRequests(const std::string& endpoint) {
        auto all = peers().record().requestsTo(endpoint);
        size_t mark = std::min(marks[endpoint], all.size());
        return std::vector<peers::PeerRequest>(all.begin() + static_cast<long>(mark), all.end());
    }
    std::vector<nlohmann::json> newReports() {
        std::vector<nlohmann::json> reports;
        for (const auto& request : newRequests(peers::ReportingService::kJsonEndpoint))
            reports.push_back(nlohmann::json::parse(request.body));
        return reports;
    }
    void clearLoginKeychain() {
        auto keychain = platform::Keychain::login();
        for (const auto& certificate : keychain->certificates()) keychain->deleteCertificate(*certificate);
        for (const auto& key : keychain->privateKeys()) keychain->deletePrivateKey(*key);
    }
    std::vector<nlohmann::json> enrollRequests(const std::string& type) {
        std::vector<nlohmann::json> found;
        for (const auto& request : newRequests("enroll")) {
            nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
            if (!body.is_discarded() && body.value("type", "") == type) found.push_back(body);
        }
        return found;
    }
    static nlohmann::json challengeRecords(const nlohmann::json& body) {
        return nlohmann::json::parse(ZVBase64::decodeToString(body["challenge"].get<std::string>()));
    }
    std::vector<ZVIdentityDictionaryPtr> loginIdentities() {
        std::vector<ZVIdentityDictionaryPtr> found;
        ZVKeychainUtils::retrieveIdentities(&found, std::nullopt, std::nullopt);
        return found;
    }

    // ---- the service ----
    long validityDays = 365;
    std::mutex serviceMutex;
    std::map<std::string, std::string> challengesSent;  // name -> bytes
    std::vector<std::string> proofFailures;
    int proofsChecked = 0;

    static std::string sha1Base64(const pki::Bytes& der) {
        unsigned char digest[20];
        unsigned int length = 0;
        EVP_Digest(der.data(), der.size(), digest, &length, EVP_sha1(), nullptr);
        return ZVBase64::encode(digest, length);
    }

    std::string issue(const std::string& csrBase64, long days) {
        pki::Bytes der = ZVBase64::decode(csrBase64);
        const unsigned char* cursor = der.data();
        std::unique_ptr<X509_REQ, decltype(&X509_REQ_free)> csr(d2i_X509_REQ(nullptr, &cursor, static_cast<long>(der.size())),
                                                                X509_REQ_free);
        if (!csr) return {};
        EVP_PKEY* publicKey = X509_REQ_get0_pubkey(csr.get());
        if (!publicKey || X509_REQ_verify(csr.get(), publicKey) != 1) return {};
        peers::PeerIdentity issuer = peers().authority().intermediateIdentity();
        std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
        X509* c = certificate.get();
        X509_set_version(c, 2);
        peers::PeerCertificateAuthority::setRandomSerial(c);
        X509_set_subject_name(c, X509_REQ_get_subject_name(csr.get()));
        X509_set_issuer_name(c, X509_get_subject_name(issuer.certificate.get()));
        X509_gmtime_adj(X509_getm_notBefore(c), -3600);
        X509_gmtime_adj(X509_getm_notAfter(c), days * 24 * 3600);
        X509_set_pubkey(c, publicKey);
        X509V3_CTX context;
        X509V3_set_ctx(&context, issuer.certificate.get(), c, nullptr, nullptr, 0);
        for (auto [nid, value] : std::vector<std::pair<int, std::string>>{
                 {NID_subject_key_identifier, "hash"},
                 {NID_authority_key_identifier, "keyid"},
                 {NID_ext_key_usage, "clientAuth"},
                 {NID_subject_alt_name, "otherName:1.3.6.1.4.1.311.20.2.3;UTF8:alice@corp.example.com"}}) {
            X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
            if (extension) X509_add_ext(c, extension, -1);
            X509_EXTENSION_free(extension);
        }
        X509_sign(c, issuer.key.get(), EVP_sha256());
        return ZVBase64::encode(derOf(c));
    }

    peers::PeerAnswer json(const nlohmann::json& body) {
        return peers::PeerAnswer{200, "application/json", body.dump(), {}, false};
    }

    peers::PeerAnswer enroll(const peers::PeerRequest& request) {
        nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
        if (body.is_discarded()) return peers::PeerAnswer{400, "application/json", R"({"error":1})", {}, false};
        std::string type = body.value("type", "");
        std::lock_guard<std::mutex> guard(serviceMutex);
        if (type == "challengeRequest") {
            nlohmann::json challenges = nlohmann::json::object();
            int n = 0;
            for (const auto& entry : body["requests"]) {
                std::string bytes(static_cast<size_t>(entry["length"].get<int>()), static_cast<char>('a' + n++));
                challengesSent[entry["name"]] = bytes;
                challenges[entry["name"].get<std::string>()] = ZVBase64::encode(bytes);
            }
            return json({{"transaction-id", "tx-42"}, {"challenges", challenges}});
        }
        nlohmann::json revoked = nlohmann::json::array();
        if (type == "renew") {
            // Every proof: a signature over the challenge and the nonce with a listed certificate's key.
            std::vector<pki::Bytes> listed;
            for (const auto& text : body["clientCertificate"]) listed.push_back(ZVBase64::decode(text.get<std::string>()));
            for (const auto& record : challengeRecords(body)) {
                if (record["type"] != 1) continue;
                std::string data = challengesSent[record["challenge"]] +
                                   ZVBase64::decodeToString(record["clientNonce"].get<std::string>());
                pki::Bytes signature = ZVBase64::decode(record["value"].get<std::string>());
                bool verified = false;
                for (const auto& der : listed) {
                    const unsigned char* cursor = der.data();
                    X509* certificate = d2i_X509(nullptr, &cursor, static_cast<long>(der.size()));
                    EVP_MD_CTX* md = EVP_MD_CTX_new();
                    verified = verified ||
                               (EVP_DigestVerifyInit(md, nullptr, EVP_sha1(), nullptr, X509_get0_pubkey(certificate)) == 1 &&
                                EVP_DigestVerify(md, signature.data(), signature.size(),
                                                 reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1);
                    EVP_MD_CTX_free(md);
                    X509_free(certificate);
                }
                ++proofsChecked;
                if (!verified) proofFailures.push_back(record["challenge"]);
            }
            for (const auto& der : listed) revoked.push_back(sha1Base64(der));
        }
        nlohmann::json answer = {{"error", 0}, {"enrollAttributes", {{"Revoked-Certificates", revoked}}}};
        const auto& requests = body["certificateRequests"];
        if (!requests.empty()) {
            std::string issued = issue(requests[0].get<std::string>(), validityDays);
            if (issued.empty()) return json({{"error", 3}, {"detailedError", 2}});
            answer["signedCertificates"] = {issued, ZVBase64::encode(derOf(peers().authority().intermediate().get()))};
        }
        return json(answer);
    }

    // An identity issued by the peers' intermediate (so a listed CA) straight into the keychain.
    pki::TestCertificate addPeersIdentity(int keyIndex, const std::string& label, long expiresInSeconds) {
        peers::PeerIdentity issuer = peers().authority().intermediateIdentity();
        const pki::TestKey& key = pki::TestKey::shared(keyIndex);
        X509* c = X509_new();
        X509_set_version(c, 2);
        peers::PeerCertificateAuthority::setRandomSerial(c);
        X509_NAME* subject = X509_NAME_new();
        X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(kLogin), -1, -1, 0);
        X509_set_subject_name(c, subject);
        X509_NAME_free(subject);
        X509_set_issuer_name(c, X509_get_subject_name(issuer.certificate.get()));
        X509_gmtime_adj(X509_getm_notBefore(c), -7200);
        X509_gmtime_adj(X509_getm_notAfter(c), expiresInSeconds);
        X509_set_pubkey(c, key.get());
        X509V3_CTX context;
        X509V3_set_ctx(&context, issuer.certificate.get(), c, nullptr, nullptr, 0);
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, NID_authority_key_identifier, "keyid");
        X509_add_ext(c, extension, -1);
        X509_EXTENSION_free(extension);
        X509_sign(c, issuer.key.get(), EVP_sha256());
        pki::TestCertificate certificate(c);
        addTestIdentity(platform::Keychain::login(), key, certificate, label);
        return certificate;
    }
};
