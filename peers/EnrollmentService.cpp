/*
 * Answers the enrollment and pre-authentication requests of a client, and records an outcome for
 * each. A handler takes a snapshot of the settings, lets a scripted error replace the work, and
 * otherwise dispatches on the document's type; finish then stores the outcome and wraps the JSON.
 * A challenge exchange has to come before an enrollment that carries proofs, since those are
 * checked against the challenges stored under its transaction id. The mutex guards the settings,
 * counters, transactions, codes and outcomes. It isn't recursive, so the methods that lock it must
 * not be called while it is held.
 */
#include "EnrollmentService.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstdio>

#include "EnrollmentProofs.h"
#include "PeerBase64.h"
#include "PeerRedaction.h"

namespace peers {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// The computer digest is checked against the challenge of exactly this name, so the client has to
// have asked for it in its challenge request.
constexpr const char* kComputerChallenge = "computerAuth-Challenge";
constexpr const char* kComputerDigest = "computerAuth-Digest";
// In bytes, for each challenge. A request for more is skipped, not shortened.
constexpr size_t kMaxChallengeLength = 1024;
constexpr size_t kKeptTransactions = 256;

// Writes the same pair to the outcome and to the JSON, so the recorded result and the sent one
// can't differ. It has to run before the outcome is moved into finish.
OrderedJson refusal(EnrollmentService::Outcome& outcome, int error, int detailedError) {
    outcome.error = error;
    outcome.detailedError = detailedError;
    return OrderedJson{{"error", error}, {"detailedError", detailedError}};
}

// A value that isn't an object, a missing key and a value that isn't a string all give nullopt, so
// callers can pass unchecked client JSON.
std::optional<std::string> textAt(const Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Compared without an early exit, so the time taken tells nothing of the stored secret.
bool sameSecret(const std::optional<std::string>& stored, const std::string& given) {
    // A missing or empty stored secret matches nothing. Without that test, an empty value from the
    // client would match a user who has no such secret set. Sizes are compared first because
    // CRYPTO_memcmp reads the same number of bytes from both sides.
    return stored && !stored->empty() && stored->size() == given.size() &&
           CRYPTO_memcmp(stored->data(), given.data(), given.size()) == 0;
}

bool sameBytes(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::vector<unsigned char> randomBytes(size_t count) {
    std::vector<unsigned char> bytes(count);
    // Gives an empty vector when the random generator fails.
    if (count && RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) bytes.clear();
    return bytes;
}

std::string randomTransactionId() {
    std::string id;
    // Room for two hexadecimal digits and the terminating zero. Sixteen bytes make an id of 32
    // characters.
    char hex[3];
    for (unsigned char byte : randomBytes(16)) {
        std::snprintf(hex, sizeof hex, "%02x", byte);
        id += hex;
    }
    return id;
}

// The challenge records the app sent: the Base64 of a JSON array. Absent: an empty list;
// unreadable: nullopt.
std::optional<Json> challengeRecords(const Json& body) {
    auto it = body.find("challenge");
    if (it == body.end()) return Json::array();
    if (!it->is_string()) return std::nullopt;
    auto bytes = PeerBase64::decode(it->get<std::string>());
    if (!bytes) return std::nullopt;
    // Parsing with exceptions turned off gives a discarded value for bad JSON. That isn't an array
    // either, so the next test covers both cases.
    Json records = Json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (!records.is_array()) return std::nullopt;
    return records;
}

bool recordHasType(const Json& record, int type) {
    // The key is tested before it is read, because indexing a const JSON object with a missing key
    // is undefined. The integer test keeps get from throwing on text.
    return record.is_object() && record.contains("type") && record["type"].is_number_integer() &&
           record["type"].get<int>() == type;
}

}  // namespace

EnrollmentService::EnrollmentService(PeerServer& server) : server_(server) {}

std::shared_ptr<EnrollmentService> EnrollmentService::install(PeerServer& server) {
    // The constructor is private, which rules out make_shared. Each handler holds a copy of this
    // pointer, while the service holds the server only by reference, so the server has to outlive
    // any use of the service.
    std::shared_ptr<EnrollmentService> service(new EnrollmentService(server));
    // The digest answers a challenge with the machine password: as secret as the challenge.
    PeerRedaction::addSecretName(kComputerDigest);
    server.addEndpoint({kEndpoint, "POST", kPath,
                        [service](const PeerRequest& request) { return service->answerEnrollment(request); }});
    server.addEndpoint({kPreAuthEndpoint, "POST", kPreAuthPath,
                        [service](const PeerRequest& request) { return service->answerPreAuth(request); }});
    return service;
}

std::string EnrollmentService::enrollmentURL(const std::string& listener) const {
    return server_.baseURL(listener) + kPath;
}

std::string EnrollmentService::preAuthURL(const std::string& listener) const {
    return server_.baseURL(listener) + kPreAuthPath;
}

void EnrollmentService::addUser(const EnrollmentSettings::User& user) {
    std::lock_guard<std::mutex> guard(mutex_);
    configured_.users.push_back(user);
}

void EnrollmentService::addMachine(const std::string& name, const std::string& password) {
    std::lock_guard<std::mutex> guard(mutex_);
    configured_.machines.push_back({name, password});
}

void EnrollmentService::scriptError(const EnrollmentSettings::ScriptedError& error) {
    std::lock_guard<std::mutex> guard(mutex_);
    configured_.errors.push_back(error);
}

void EnrollmentService::revokeCertificate(X509* certificate) {
    // Hashed before the lock is taken. The Base64 text is stored ready to send, since
    // enrollOrRenew copies these entries into its answer unchanged.
    auto digest = EnrollmentProofs::sha1(EnrollmentCertificateIssuer::derOf(certificate));
    std::lock_guard<std::mutex> guard(mutex_);
    configured_.revoked.push_back(PeerBase64::encode(digest));
}

void EnrollmentService::setDomain(const std::string& domain) {
    std::lock_guard<std::mutex> guard(mutex_);
    configured_.domain = domain;
}

void EnrollmentService::addSignOnCode(const std::string& login, const std::string& code) {
    std::lock_guard<std::mutex> guard(mutex_);
    // The code comes first in the pair, the opposite of the parameter order.
    signOnCodes_.emplace_back(code, login);
}

std::optional<std::string> EnrollmentService::takeSignOnCode(const std::string& code) {
    // The lock spans both the search and the removal, so two requests arriving together can't both
    // use one code. The login is copied out before erase destroys the pair.
    std::lock_guard<std::mutex> guard(mutex_);
    for (auto it = signOnCodes_.begin(); it != signOnCodes_.end(); ++it)
        if (sameSecret(it->first, code)) {
            std::string login = it->second;
            signOnCodes_.erase(it);
            return login;
        }
    return std::nullopt;
}

void EnrollmentService::clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    // Request counts and open transactions are kept. A scripted error with a request number
    // therefore goes on counting from the requests already seen.
    configured_ = {};
    outcomes_.clear();
    signOnCodes_.clear();
}

std::vector<EnrollmentService::Outcome> EnrollmentService::outcomes() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return outcomes_;
}

EnrollmentSettings EnrollmentService::settings() const {
    // Built anew for each call and returned by value, so a request works on one consistent copy
    // even if settings change meanwhile. The lock is taken only for the in-process part.
    EnrollmentSettings file = EnrollmentSettings::fromScriptFile(server_.faults().file());
    std::lock_guard<std::mutex> guard(mutex_);
    return configured_.followedBy(file);
}

EnrollmentCertificateIssuer EnrollmentService::issuer() const {
    return EnrollmentCertificateIssuer(server_.authority().intermediateIdentity());
}

std::optional<OrderedJson> EnrollmentService::scriptedAnswer(const EnrollmentSettings& settings, Outcome& outcome) {
    int n = 0;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Requests are counted per type, whether or not an error is scripted. With an "enroll"
        // error for request 2, the first enroll passes, the second gets the error and the third
        // passes again. An error without a number applies to each request of its type, and the
        // first match in the list wins.
        n = ++requestCounts_[outcome.type];
    }
    for (const auto& error : settings.errors)
        if (error.type == outcome.type && (!error.request || *error.request == n)) {
            outcome.scripted = true;
            outcome.error = error.error;
            outcome.detailedError = error.detailedError;
            OrderedJson answer{{"error", error.error}};
            if (error.detailedError) answer["detailedError"] = *error.detailedError;
            return answer;
        }
    return std::nullopt;
}

PeerAnswer EnrollmentService::finish(OrderedJson answer, Outcome outcome) {
    {
        // The outcome is stored before the answer is returned, so a test that has received the
        // answer can already find it.
        std::lock_guard<std::mutex> guard(mutex_);
        outcomes_.push_back(std::move(outcome));
    }
    PeerAnswer result;
    result.status = 200;
    result.contentType = "application/json";
    result.body = answer.dump();
    return result;
}

PeerAnswer EnrollmentService::answerEnrollment(const PeerRequest& request) {
    // This copy has to live until the answer is made, because authenticate returns a pointer to a
    // user inside it.
    EnrollmentSettings current = settings();
    Outcome outcome;
    Json body = Json::parse(request.body, nullptr, false);
    // Text that isn't JSON parses to a discarded value and ends here too. Such a request has no
    // type, so it isn't counted for scripted errors.
    if (!body.is_object()) {
        OrderedJson answer = refusal(outcome, 1, 1);
        return finish(std::move(answer), std::move(outcome));
    }
    // A missing type becomes an empty string, which reaches the unknown-type refusal below unless
    // an error is scripted for it.
    outcome.type = textAt(body, "type").value_or("");

    if (auto scripted = scriptedAnswer(current, outcome)) return finish(*scripted, outcome);
    // The answer is made before the outcome it fills is handed on.
    OrderedJson answer;
    if (outcome.type == "challengeRequest")
        answer = challengeExchange(body, outcome);
    else if (outcome.type == "enroll" || outcome.type == "renew")
        answer = enrollOrRenew(body, current, outcome);
    else
        answer = refusal(outcome, 1, 2);
    return finish(std::move(answer), std::move(outcome));
}

PeerAnswer EnrollmentService::answerPreAuth(const PeerRequest& request) {
    EnrollmentSettings current = settings();
    Outcome outcome;
    outcome.type = kPreAuthEndpoint;
    // Comes before the body is parsed, unlike in answerEnrollment, so unreadable documents are
    // counted here as well.
    if (auto scripted = scriptedAnswer(current, outcome)) return finish(*scripted, outcome);
    Json body = Json::parse(request.body, nullptr, false);
    const EnrollmentSettings::User* user = body.is_object() ? authenticate(body, current) : nullptr;
    // The challenge list is tested before the user, because authenticate returns null both for an
    // unreadable list and for a wrong secret. The order makes the first 1/1 and leaves 4/1 for the
    // second.
    OrderedJson answer = !body.is_object() || !challengeRecords(body) ? refusal(outcome, 1, 1)
                         : !user                                      ? refusal(outcome, 4, 1)
                                                                      : OrderedJson{{"error", 0}, {"detailedError", 0}};
    if (user) outcome.login = user->login;
    return finish(std::move(answer), std::move(outcome));
}

OrderedJson EnrollmentService::challengeExchange(const Json& body, Outcome& outcome) {
    auto requests = body.find("requests");
    if (requests == body.end() || !requests->is_array()) return refusal(outcome, 1, 1);
    std::map<std::string, std::vector<unsigned char>> challenges;
    OrderedJson answered = OrderedJson::object();
    for (const auto& entry : *requests) {
        // An entry without a name or with an unusable length is left out of the answer and doesn't
        // spoil the others. The unsigned test rejects negative and fractional lengths before the
        // conversion.
        auto name = textAt(entry, "name");
        auto length = entry.is_object() && entry.contains("length") && entry["length"].is_number_unsigned()
                          ? entry["length"].get<size_t>()
                          : 0;
        if (!name || length == 0 || length > kMaxChallengeLength) continue;
        // A repeated name overwrites the earlier challenge in both maps, so what is stored and
        // what is sent stay the same.
        challenges[*name] = randomBytes(length);
        answered[*name] = PeerBase64::encode(challenges[*name]);
    }
    std::string id = randomTransactionId();
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // The challenges were already encoded into the answer above, so the map can be moved away
        // here.
        transactions_[id] = std::move(challenges);
        transactionOrder_.push_back(id);
        // Transactions the app never came back with are forgotten in time.
        while (transactionOrder_.size() > kKeptTransactions) {
            // The queue also keeps ids whose transaction was already taken, and erasing those does
            // nothing. They still fill places: the 257th exchange drops the first one, used or
            // not.
            transactions_.erase(transactionOrder_.front());
            transactionOrder_.pop_front();
        }
    }
    return OrderedJson{{"transaction-id", id}, {"challenges", answered}};
}

std::map<std::string, std::vector<unsigned char>> EnrollmentService::takeTransaction(const std::string& id) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = transactions_.find(id);
    // An unknown, used or forgotten id gives an empty map, so the proofs that need a challenge
    // fail later without a special case here.
    if (it == transactions_.end()) return {};
    // A challenge answers once: a replayed proof finds nothing to match.
    auto challenges = std::move(it->second);
    transactions_.erase(it);
    return challenges;
}

// The returned pointer refers into the settings passed in and is valid only as long as they are. A
// call can use up a one-time sign-on code, so it shouldn't be repeated for the same request.
const EnrollmentSettings::User* EnrollmentService::authenticate(const Json& body,
                                                                const EnrollmentSettings& settings) {
    auto records = challengeRecords(body);
    if (!records) return nullptr;
    std::optional<std::string> secret;
    // Only the first type 0 record counts. If its value is missing or isn't text, a later one
    // isn't tried.
    for (const auto& record : *records)
        if (recordHasType(record, 0)) {
            secret = textAt(record, "value");
            break;
        }
    if (!secret) return nullptr;
    std::string login = textAt(body, "identity").value_or("");
    // A login that is given has to match by itself: a wrong secret ends here and isn't tried as a
    // sign-on code.
    if (!login.empty()) {
        const EnrollmentSettings::User* user = settings.userWithLogin(login);
        if (user && (sameSecret(user->password, *secret) || sameSecret(user->preSharedKey, *secret))) return user;
        return nullptr;
    }
    // No login: a browser sign-on code, or a pre-shared key, names its user by itself.
    for (const auto& user : settings.users)
        if (sameSecret(user.signOnCode, *secret)) return &user;
    // Codes from the settings were tried above and can be reused, while this one is consumed even
    // if its login turns out to be unknown.
    if (auto signedOn = takeSignOnCode(*secret)) return settings.userWithLogin(*signedOn);
    for (const auto& user : settings.users)
        if (sameSecret(user.preSharedKey, *secret)) return &user;
    return nullptr;
}

OrderedJson EnrollmentService::enrollOrRenew(const Json& body, const EnrollmentSettings& settings, Outcome& outcome) {
    // Checked ahead of authenticate, so that a broken list is reported as 1/1 and not as a wrong
    // secret.
    auto records = challengeRecords(body);
    if (!records) return refusal(outcome, 1, 1);
    const EnrollmentSettings::User* user = authenticate(body, settings);
    if (!user) return refusal(outcome, 4, 1);
    outcome.login = user->login;

    // Taken only after the user is known, so a mistyped password leaves the challenges usable for
    // another try. Any refusal from here on has used them up, and the client needs a new exchange.
    auto challenges = takeTransaction(textAt(body, "transaction-id").value_or(""));

    // The computer authentication, when the app sent a digest.
    const Json attributes = body.contains("deviceAttributes") ? body["deviceAttributes"] : Json::object();
    // Without a digest the step is skipped and computerAuthenticated stays false. Once a digest is
    // sent, a missing machine, an unreadable value or a missing challenge refuses the whole
    // request.
    if (auto digestText = textAt(attributes, kComputerDigest)) {
        auto digest = PeerBase64::decode(*digestText);
        const auto* machine = settings.machineNamed(textAt(attributes, "computerIdentity").value_or(""));
        auto challenge = challenges.find(kComputerChallenge);
        if (!digest || !machine || challenge == challenges.end()) return refusal(outcome, 4, 3);
        auto expected = EnrollmentProofs::computerDigest(machine->password, challenge->second);
        if (!expected || !sameBytes(*expected, *digest)) return refusal(outcome, 4, 3);
        outcome.computerAuthenticated = true;
    }

    // Renewal: every listed certificate must be ours and proven by one of the type-1 records.
    std::vector<X509Ref> listed;
    // The list is checked for "enroll" too: if certificates are sent there, they need the same
    // proofs as in a renewal.
    if (auto list = body.find("clientCertificate"); list != body.end()) {
        if (!list->is_array()) return refusal(outcome, 1, 1);
        for (const auto& entry : *list) {
            auto der = entry.is_string() ? PeerBase64::decode(entry.get<std::string>()) : std::nullopt;
            X509Ref certificate = der ? EnrollmentCertificateIssuer::certificateFromDer(*der) : nullptr;
            if (!certificate || !issuer().issuedHere(certificate.get())) return refusal(outcome, 4, 2);
            listed.push_back(certificate);
        }
    }
    // Without this test, a renewal with no certificates would pass the proof loop below, which has
    // nothing to object to in an empty list.
    if (outcome.type == "renew" && listed.empty()) return refusal(outcome, 4, 2);
    // Runs parallel to listed: the flag at an index belongs to the certificate at that index.
    std::vector<bool> proven(listed.size(), false);
    for (const auto& record : *records) {
        // Records of other types, and proofs that can't be read, are passed over. The refusal
        // comes afterwards, from a certificate left unproven.
        if (!recordHasType(record, 1)) continue;
        auto name = textAt(record, "challenge").value_or("");
        auto nonce = PeerBase64::decode(textAt(record, "clientNonce").value_or(""));
        auto signature = PeerBase64::decode(textAt(record, "value").value_or(""));
        auto challenge = challenges.find(name);
        // A proof needs a challenge this service gave out for this transaction.
        if (!nonce || !signature || challenge == challenges.end()) continue;
        // Records name no certificate, so each is tried against those still unproven and settles
        // at most one. With certificates A and B, a record signed by B fails on A and marks B, so
        // the records may come in any order.
        for (size_t i = 0; i < listed.size(); ++i)
            if (!proven[i] &&
                EnrollmentProofs::possessionProven(listed[i].get(), challenge->second, *nonce, *signature)) {
                proven[i] = true;
                break;
            }
    }
    for (bool done : proven)
        if (!done) return refusal(outcome, 4, 2);

    // The certificate request: none when the app reuses a certificate it has.
    OrderedJson signedCertificates = OrderedJson::array();
    auto requests = body.find("certificateRequests");
    if (requests != body.end() && !requests->is_array()) return refusal(outcome, 1, 1);
    if (requests != body.end() && !requests->empty()) {
        // Only the first request is read. Further entries in the array have no effect.
        const Json& first = requests->front();
        auto der = first.is_string() ? PeerBase64::decode(first.get<std::string>()) : std::nullopt;
        RequestRef request = der ? EnrollmentCertificateIssuer::readSignedRequest(*der) : nullptr;
        if (!request) return refusal(outcome, 5, 1);
        // One issuer object serves both the signing and the certificate sent after it, so the pair
        // belongs together.
        EnrollmentCertificateIssuer authority = issuer();
        X509Ref issued = authority.issue(request.get(), user->login + "@" + settings.domainOf(*user), user->validityDays);
        if (!issued) return refusal(outcome, 5, 1);
        outcome.issued = issued;
        // The new certificate goes first and its issuer second, the order of a chain from the leaf
        // upwards.
        signedCertificates.push_back(PeerBase64::encode(EnrollmentCertificateIssuer::derOf(issued.get())));
        signedCertificates.push_back(
            PeerBase64::encode(EnrollmentCertificateIssuer::derOf(authority.issuerCertificate().get())));
    }

    // The certificates just proven head the list, even when no new one was issued. The configured
    // digests follow, already in Base64, and a certificate present in both places appears twice.
    OrderedJson revoked = OrderedJson::array();
    for (const auto& certificate : listed)
        revoked.push_back(PeerBase64::encode(EnrollmentProofs::sha1(EnrollmentCertificateIssuer::derOf(certificate.get()))));
    for (const auto& digest : settings.revoked) revoked.push_back(digest);
    // Set only once the request has succeeded, so a refused outcome lists no renewed certificates.
    outcome.renewed = listed;

    return OrderedJson{{"error", 0},
                       {"detailedError", 0},
                       {"enrollAttributes", {{"Revoked-Certificates", revoked}}},
                       {"signedCertificates", signedCertificates}};
}

}  // namespace peers
