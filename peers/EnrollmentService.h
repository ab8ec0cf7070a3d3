#pragma once
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "EnrollmentCertificateIssuer.h"
#include "EnrollmentSettings.h"
#include "PeerAnswer.h"
#include "PeerRequest.h"
#include "PeerServer.h"

namespace peers {

// The organization's enrollment service. One URL takes the app's three documents, told apart by
// their "type": "challengeRequest" (fresh random challenges under a transaction id), "enroll"
// and "renew" (the user's secret checked, the computer-authentication digest and the possession
// proofs checked against that transaction's challenges, the certificate request's signature
// checked, a client certificate issued by the peers' intermediate). A second URL takes the
// pre-authentication document. Both answer JSON with status 200; a refusal is an answer with
// "error" and "detailedError":
//     1/1 the document does not read (not JSON, a broken Base64 or challenge list)
//     1/2 an unknown "type"
//     4/1 unknown user or wrong password, pre-shared key or sign-on code
//     4/2 a renewal whose listed certificate is not ours or whose possession is not proven
//     4/3 a computer-authentication digest that does not match the machine's password
//     5/1 a certificate request that does not read or is not signed by its own key
// Scripted errors (EnrollmentSettings) replace the answer of their request; the peers' faults
// (endpoints "enrollment" and "preAuth") still change status, body or connection after that.
class EnrollmentService {
public:
    static constexpr const char* kEndpoint = "enrollment";
    static constexpr const char* kPreAuthEndpoint = "preAuth";
    static constexpr const char* kPath = "/enrollment";
    static constexpr const char* kPreAuthPath = "/preauth";

    // What the service made of one request, for tests in the same process.
    struct Outcome {
        std::string type;   // "challengeRequest", "enroll", "renew", "preAuth", or what came
        std::string login;  // the user the secret named; empty when none did
        int error = 0;
        std::optional<int> detailedError;
        bool scripted = false;               // the answer was a scripted error
        bool computerAuthenticated = false;  // a digest came and matched
        std::vector<X509Ref> renewed;        // the certificates whose possession was proven
        X509Ref issued;                      // the certificate issued, when one was
    };

    // Makes the service and adds its two endpoints to the server (whose handlers keep it alive).
    static std::shared_ptr<EnrollmentService> install(PeerServer& server);

    // "scheme://127.0.0.1:port/enrollment" and ".../preauth" of a listener.
    std::string enrollmentURL(const std::string& listener = PeerServer::kHttps) const;
    std::string preAuthURL(const std::string& listener = PeerServer::kHttps) const;

    // The in-process settings; they come before those of "peers.json".
    void addUser(const EnrollmentSettings::User& user);
    void addMachine(const std::string& name, const std::string& password);
    void scriptError(const EnrollmentSettings::ScriptedError& error);
    // Lists the certificate as revoked in every later enroll or renew answer.
    void revokeCertificate(X509* certificate);
    void setDomain(const std::string& domain);
    // A browser sign-on code for the user (the sign-on page gives them out): accepted once, in
    // place of a password, by an enroll or renew request without a login.
    void addSignOnCode(const std::string& login, const std::string& code);
    void clear();

    std::vector<Outcome> outcomes() const;
    // The settings in force: the in-process ones followed by those of "peers.json".
    EnrollmentSettings settings() const;

    // The answer the service gives to one request's body (what the endpoints call).
    PeerAnswer answerEnrollment(const PeerRequest& request);
    PeerAnswer answerPreAuth(const PeerRequest& request);

private:
    explicit EnrollmentService(PeerServer& server);

    nlohmann::ordered_json challengeExchange(const nlohmann::json& body, Outcome& outcome);
    nlohmann::ordered_json enrollOrRenew(const nlohmann::json& body, const EnrollmentSettings& settings,
                                         Outcome& outcome);
    const EnrollmentSettings::User* authenticate(const nlohmann::json& body, const EnrollmentSettings& settings);
    // The user of a one-time sign-on code, which is used up by this call; nil when unknown.
    std::optional<std::string> takeSignOnCode(const std::string& code);
    std::map<std::string, std::vector<unsigned char>> takeTransaction(const std::string& id);
    // The scripted error for the request's type and number, noted in the outcome.
    std::optional<nlohmann::ordered_json> scriptedAnswer(const EnrollmentSettings& settings, Outcome& outcome);
    PeerAnswer finish(nlohmann::ordered_json answer, Outcome outcome);

    EnrollmentCertificateIssuer issuer() const;

    PeerServer& server_;

    mutable std::mutex mutex_;
    EnrollmentSettings configured_;
    std::map<std::string, int> requestCounts_;
    std::map<std::string, std::map<std::string, std::vector<unsigned char>>> transactions_;
    std::deque<std::string> transactionOrder_;
    std::vector<Outcome> outcomes_;
    std::vector<std::pair<std::string, std::string>> signOnCodes_;  // code, login
};

}  // namespace peers
