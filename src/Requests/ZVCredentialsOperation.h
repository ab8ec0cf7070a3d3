#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ActionOperations/BaseOperations/ZVActionOperation.h"
#include "Utils/ZVKeychainUtils.h"

class ZVCredentials;
class ZVCredentialsAction;
class ZVCertificate;
class ZVTLSEnrollment;
class ZVTLSChallenge;
class ZVSCEPRequest;

inline constexpr char ZVCredentialsOperationErrorDomain[] = "ZVCredentialsOperationErrorDomain";
inline constexpr char ZVPreAuthFailed[] = "ZVPreAuthFailed";

// The credentials action (type 23): turns the typed credentials (or the browser sign-on code)
// into a client certificate in the login keychain. Pre-authentication, reuse or renewal of the
// identities already there (challenge exchange and proofs of possession), the enroll or renew
// request, removal of the identities the service lists as revoked, import of the issued
// certificate with its new key, and the enrollment-success report.
class ZVCredentialsOperation : public ZVActionOperation {
public:
    void operationStart() override;
    bool requiresPrompt() const override;
    std::shared_ptr<ZVOperationPromptBaseHandler> promptHandler() override;
    std::optional<std::string> statusString() const override;

    // ---- pre-authentication (main thread) ----
    void preAuthCheck();
    void preauthSuccessReport();

    // ---- challenge exchange ----
    // computerAuth: {"length": 24, "name": "computerAuth-Challenge"} or nil; certRequests: the
    // renewal list or nil. The answer's "challenges", or nil.
    std::optional<nlohmann::json> performChallengeRequest(const std::optional<nlohmann::ordered_json>& computerAuth,
                                                          const std::optional<nlohmann::ordered_json>& certRequests,
                                                          std::optional<std::string>* transactionId);
    // Base64 of MD5(MD4(UTF-16LE(password)) || challenge bytes).
    static std::string computerAuthDigest(const std::string& machinePassword, const std::string& challengeBase64);

    // Logs a body without its "challenge", pretty-printed: "sending request\n%@" (debug).
    static void printRequestClean(const std::string& body);

    // ---- reuse ----
    static bool issuedByTrustedCa(const ZVIdentityDictionary& identity,
                                  const std::vector<std::shared_ptr<ZVCertificate>>& caCertificates);
    static bool validateIdentityForReuse(const ZVIdentityDictionaryPtr& identity,
                                         const ZVIdentityDictionaryPtr& previousIdentity,
                                         const ZVTLSEnrollment& tlsEnrollment);

    // ---- fields ----
    std::optional<std::string> serialNumber() const;
    int parseDetailedErrorInt() const;
    int parseDetailedErrorIntPreAuth() const;
    int preAuthFailFlag() const;

private:
    struct Enrollment;
    std::shared_ptr<ZVCredentials> firstCredential() const;
    std::shared_ptr<ZVCredentialsAction> credentialsAction() const;
    bool anyBrowserSignOn() const;
    void setStatus(const std::string& textID);
    void blankNames();
    void decideReuseOrRenewal(Enrollment& enrollment);
    void challengesAndProofs(Enrollment& enrollment);
    ZVErrorPtr handleAnswer(Enrollment& enrollment, const struct ZVEnrollmentReply& reply);
    ZVErrorPtr importAndReport(Enrollment& enrollment, const std::vector<unsigned char>& certificate);
    ZVErrorPtr sendEnrollmentSuccess();
    static ZVErrorPtr makeError(long code, const std::string& message);

    mutable std::mutex fieldsMutex_;
    std::optional<std::string> statusString_;
    std::optional<std::string> serialNumber_;
    int parseDetailedErrorInt_ = 0;
    int parseDetailedErrorIntPreAuth_ = 0;
    int preAuthFailFlag_ = 0;
};
