/*
 * Runs the credentials operation against the in-process enrollment service and follows it from the
 * typed login to the imported identity, the report and the error code. The tests cover first
 * enrollment, renewal, reuse, computer authentication, pinning, pre-authentication and pre-shared
 * keys, along with answers and faults the service can produce. A typical round empties the
 * keychain, marks the record, makes a document, types the credentials, runs the operation and
 * reads requests and identities. That order matters, since an identity left from an earlier round
 * changes what is sent. Some tests call the request, challenge and answer classes directly.
 */
#include <gtest/gtest.h>

#include <openssl/md4.h>

#include <filesystem>
#include <fstream>

#include "ActionOperations/ZVOperationFactory.h"
#include "Controllers/PromptHandlers/ZVCredentialsPromptHandler.h"
#include "EnrollmentTestSupport.h"
#include "Requests/ZVEnrollmentAnswer.h"
#include "Requests/ZVEnrollmentTransport.h"
#include "Requests/ZVSCEPRequest.h"
#include "Requests/ZVTLSChallenge.h"
#include "Utils/ZVExtensions.h"
#include "Utils/ZVFormat.h"
#include "platform/Authorization.h"
#include "platform/UserDefaults.h"

namespace fs = std::filesystem;
using platform::Keychain;

class ZVCredentialsOperationTests : public EnrollmentFixture {
protected:
    // Looks for the typed password, for the quoted challenge key of a request body and for the
    // heading of a PEM private key. It reads all log lines of the test, so one call at the end
    // covers every round.
    void expectNoSecretInLog() {
        for (const auto& line : logLines()) {
            EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
            EXPECT_EQ(line.find("\"challenge\""), std::string::npos) << line;
            EXPECT_EQ(line.find("PRIVATE KEY"), std::string::npos) << line;
        }
    }
    // The digest of the login is part of each key label. It is how a label can be tied to a login
    // without naming it.
    std::string sha(const std::string& login) { return ZVKeychainUtils::calculateSHA(login); }
};

TEST_F(ZVCredentialsOperationTests, TheFactoryMakesTheCredentialsOperationForType23WithItsPrompt) {
    auto config = credentialsDocument();
    auto made = ZVOperationFactory::operationWithAction(action, config);
    ASSERT_NE(std::dynamic_pointer_cast<ZVCredentialsOperation>(made), nullptr);
    // The wizard shows this prompt before it queues the operation: it holds the action and document.
    EXPECT_TRUE(made->requiresPrompt());
    auto prompt = std::dynamic_pointer_cast<ZVCredentialsPromptHandler>(made->promptHandler());
    ASSERT_NE(prompt, nullptr);
    // The pointers are compared, so the prompt has to hold the very action and document that the
    // operation was made with, not copies of them.
    EXPECT_EQ(prompt->action(), action);
    EXPECT_EQ(prompt->cloudConfig(), config);
}

// A fresh enrollment with a typed password, on both import paths.
TEST_F(ZVCredentialsOperationTests, AFreshEnrollmentSendsTheRequestAndImportsTheIssuedIdentity) {
    // The import takes one way from 10.12 on and another before it, so 10.14 and 10.11 stand for
    // the two.
    for (int minor : {14, 11}) {
        SCOPED_TRACE(minor);
        setOSVersion(10, minor, 0);
        // Without this, the second round would find the identity that the first one installed and
        // send a renewal instead of a first enrollment.
        clearLoginKeychain();
        markRecord();
        auto config = credentialsDocument();
        typeCredentials();
        ASSERT_EQ(run(operation(config)), nullptr);

        auto enrolls = enrollRequests("enroll");
        ASSERT_EQ(enrolls.size(), 1u);
        const auto& body = enrolls[0];
        std::vector<std::string> keys;
        for (const auto& [key, value] : body.items()) keys.push_back(key);
        std::sort(keys.begin(), keys.end());
        // The full key list also shows what is absent: a first enrollment carries no
        // transaction-id and no clientCertificate, which belong to a renewal.
        EXPECT_EQ(keys, (std::vector<std::string>{"certificateRequests", "challenge", "configInfo", "deviceAttributes",
                                                  "identity", "type", "version"}));
        EXPECT_EQ(body["version"], "1.3");
        EXPECT_EQ(body["identity"], kLogin);
        // A first enrollment proves the login with a single record, of type 0, whose value is the
        // typed password.
        EXPECT_EQ(challengeRecords(body), nlohmann::json::parse(R"([{"type":0,"value":"S3cret-Passw0rd!"}])"));
        EXPECT_EQ(body["configInfo"], nlohmann::json({{"organizationId", "org-7f3c"}, {"deviceConfigId", "config-1"},
                                                      {"deviceConfigName", "Campus"},
                                                      {"caIdentity", "Tornvale Issuing CA"}}));
        EXPECT_EQ(body["deviceAttributes"]["applicationFriendlyName"], "Vantrel for Mac OS X (Native)");
        EXPECT_EQ(body["deviceAttributes"]["osServicePack"], nlohmann::json({{"major", 0}, {"minor", 0}}));
        EXPECT_EQ(body["deviceAttributes"]["buildModel"], minor >= 12 ? "macOS" : "Mac OS X");
        // The Base64 texts carry CR LF every 64 characters.
        EXPECT_NE(body["certificateRequests"][0].get<std::string>().find("\r\n"), std::string::npos);

        auto identities = loginIdentities();
        ASSERT_EQ(identities.size(), 1u);
        // rfind with position 0 tests whether the label starts with the prefix. The rest of the
        // label is a new UUID and cannot be compared.
        EXPECT_EQ(identities[0]->privateKeyLabel.rfind("Tornvale Vantrel - " + sha(kLogin) + " - ", 0), 0u)
            << identities[0]->privateKeyLabel;
        // The label is made of the prefix with 19 characters, a digest of 40, a separator of 3 and
        // a UUID of 36, which makes 98.
        EXPECT_EQ(identities[0]->privateKeyLabel.size(), std::string("Tornvale Vantrel - ").size() + 40 + 3 + 36);
        ZVCredentialsEntry stored = entry();
        EXPECT_NE(stored.identity, nullptr);
        EXPECT_EQ(stored.commonName, kLogin);
        EXPECT_EQ(stored.sanName, "alice@corp.example.com");
        // The bundle written for the import holds the private key, so it must be gone once the
        // operation has ended.
        EXPECT_FALSE(fs::exists(fs::path(ZVExtensions::tempDirectoryPath()) / "enrolledTornvale.p12"));

        auto reports = newReports();
        ASSERT_EQ(reports.size(), 1u);
        // A new enrollment ends with exactly one report, and 2300 is the code it carries. The
        // reuse test relies on the same number not being there.
        EXPECT_EQ(reports[0]["deviceEvents"][0]["action"]["errorCode"], 2300);
        expectNoSecretInLog();
    }
}

TEST_F(ZVCredentialsOperationTests, TheCertificateRequestIsRSA2048SignedWithSHA1ForExactlyTheLogin) {
    // The long login has 71 characters in 72 bytes, more than the 64 that X.520 allows for a
    // common name. It must still arrive whole, neither refused nor cut.
    for (std::string login : {std::string("alice"), std::string(""), std::string(70, 'x') + "é"}) {
        ZVAPIRequestValues values;
        values.identity = login;
        ZVSCEPRequest request(values);
        auto body = nlohmann::json::parse(request.jsonData().value());
        pki::Bytes der = ZVBase64::decode(body["certificateRequests"][0].get<std::string>());
        fs::path path = root() / "request.der";
        pki::writeFile(path, der);
        // The tool checks the request's signature against the public key inside it, independently
        // of the code that built it.
        EXPECT_TRUE(pki::runOpenSSL({"req", "-inform", "DER", "-in", path.string(), "-verify", "-noout"}));
        X509_REQ* csr = request.request();
        ASSERT_NE(csr, nullptr);
        // The field counts from 0, so this is version 1, the one PKCS#10 defines.
        EXPECT_EQ(X509_REQ_get_version(csr), 0);
        EXPECT_EQ(EVP_PKEY_get_bits(X509_REQ_get0_pubkey(csr)), 2048);
        EXPECT_EQ(X509_REQ_get_signature_nid(csr), NID_sha1WithRSAEncryption);
        X509_NAME* subject = X509_REQ_get_subject_name(csr);
        ASSERT_EQ(X509_NAME_entry_count(subject), 1);
        X509_NAME_ENTRY* cn = X509_NAME_get_entry(subject, 0);
        EXPECT_EQ(OBJ_obj2nid(X509_NAME_ENTRY_get_object(cn)), NID_commonName);
        ASN1_STRING* value = X509_NAME_ENTRY_get_data(cn);
        // The name is stored as UTF-8 even when it is plain ASCII, so the encoding does not depend
        // on the login.
        EXPECT_EQ(ASN1_STRING_type(value), V_ASN1_UTF8STRING);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                              static_cast<size_t>(ASN1_STRING_length(value))),
                  login);
        EXPECT_EQ(request.requestType(), "enroll");
        // Releases the key pair, after which keyPair() gives null. The checks on csr and subject
        // therefore stand before this call.
        request.freeParams();
        EXPECT_EQ(request.keyPair(), nullptr);
    }
    // With reuse set there is no certificate request and no key pair is generated. The listed
    // client certificate makes the type "renew"; a reused identity in an ordinary run is announced
    // as "enroll".
    ZVAPIRequestValues reuse;
    reuse.reuseCertificate = true;
    reuse.clientCertificates = std::vector<std::string>{"AAAA"};
    ZVSCEPRequest reused(reuse);
    auto body = nlohmann::json::parse(reused.jsonData().value());
    EXPECT_EQ(body["certificateRequests"], nlohmann::json::array());
    EXPECT_EQ(body["type"], "renew");
    EXPECT_EQ(reused.keyPair(), nullptr);
}

TEST_F(ZVCredentialsOperationTests, TheImportedKeyIsLabelledWithTheKeyNameAsPlainText) {
    auto config = credentialsDocument();
    // The name contains the characters of a format placeholder. If it were used as part of a
    // format, they would be replaced and the label would no longer start with the configured name.
    credential->setPrivateKeyNameMacOS(std::string("Staff %@ WiFi"));
    typeCredentials();
    ASSERT_EQ(run(operation(config)), nullptr);
    auto identities = loginIdentities();
    ASSERT_EQ(identities.size(), 1u);
    EXPECT_EQ(identities[0]->privateKeyLabel.rfind("Staff %@ WiFi - " + sha(kLogin) + " - ", 0), 0u);
}

// Two earlier identities of the login are renewed: one challenge per identity, two proofs, the
// renewed certificates listed and, as the service answers, deleted as revoked.
TEST_F(ZVCredentialsOperationTests, RenewalProvesPossessionOfEveryEarlierIdentity) {
    auto config = credentialsDocument();
    // Earlier identities are recognized by this label prefix. The two that carry it are renewed,
    // and the third one stays untouched although it comes from the same CA.
    std::string prefix = "Tornvale Vantrel - " + sha(kLogin) + " - ";
    auto first = addPeersIdentity(1, prefix + "11111111-1111-1111-1111-111111111111", 30L * 86400);
    auto second = addPeersIdentity(2, prefix + "22222222-2222-2222-2222-222222222222", 60L * 86400);
    addPeersIdentity(3, "Other App - bob", 60L * 86400);
    typeCredentials();
    ASSERT_EQ(run(operation(config)), nullptr);

    auto exchanges = enrollRequests("challengeRequest");
    ASSERT_EQ(exchanges.size(), 1u);
    // One challenge is asked for per identity, numbered from 0, and both in a single exchange. The
    // identity in this request is empty, so the login is not sent at this stage.
    EXPECT_EQ(exchanges[0], nlohmann::json::parse(R"({"version":"1.3","type":"challengeRequest","identity":"",
        "requests":[{"length":64,"name":"clientCert0-Challenge"},{"length":64,"name":"clientCert1-Challenge"}]})"));
    auto renewals = enrollRequests("renew");
    ASSERT_EQ(renewals.size(), 1u);
    EXPECT_FALSE(renewals[0]["transaction-id"].get<std::string>().empty());
    // The certificates stand in the same order as the numbered challenges: clientCert0 belongs to
    // the first entry. A different order would pair a proof with the wrong certificate.
    EXPECT_EQ(renewals[0]["clientCertificate"],
              nlohmann::json({ZVBase64::encode(first.der()), ZVBase64::encode(second.der())}));
    auto records = challengeRecords(renewals[0]);
    // Three records for two identities: the password comes first, followed by one proof of
    // possession for each certificate.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1]["type"], 1);
    EXPECT_EQ(records[1]["challenge"], "clientCert0-Challenge");
    // The client adds a nonce of its own, 64 bytes once decoded, the same length as the challenge
    // it asked for.
    EXPECT_EQ(ZVBase64::decodeToString(records[1]["clientNonce"].get<std::string>()).size(), 64u);
    auto renewed = outcomesOf("renew");
    ASSERT_EQ(renewed.size(), 1u);
    EXPECT_EQ(renewed[0].error, 0);
    EXPECT_EQ(renewed[0].renewed.size(), 2u);  // both possessions proven

    // The two renewed identities are gone; the new one and the other application's stay.
    auto identities = loginIdentities();
    ASSERT_EQ(identities.size(), 2u);
    // The foreign identity was added before the operation ran, so it is listed ahead of the newly
    // imported one.
    EXPECT_EQ(identities[0]->privateKeyLabel, "Other App - bob");
    EXPECT_EQ(identities[1]->privateKeyLabel.rfind(prefix, 0), 0u);
    expectNoSecretInLog();
}

TEST_F(ZVCredentialsOperationTests, AnAdministratorOnABoundMacSendsTheComputerAuthenticationDigest) {
    auto config = credentialsDocument();
    // Stands in for the administrator who confirms the system's authorization dialog, with the
    // user name the dialog suggests. The handler is process-wide and is removed again after the
    // run.
    platform::Authorization::setPromptHandler([](const platform::Authorization::PromptRequest& request)
                                                  -> std::optional<platform::Authorization::Credentials> {
        return platform::Authorization::Credentials{request.defaultUserName, kAdminPassword};
    });
    editMachine([&](nlohmann::json& m) {
        m["directory"] = {{"domain", "corp.example.com"}, {"node", "CORP"}, {"computerAccount", "MAC01$"}};
    });
    // The machine's own password is looked up in the system keychain, under a service name built
    // from the directory node and under the computer account with its dollar sign.
    platform::KeychainGenericPassword item;
    item.service = "/Active Directory/CORP";
    item.account = "MAC01$";
    ASSERT_EQ(Keychain::system()->addGenericPassword(item, "M4chine-pw", false), 0);
    // The service knows the machine without the dollar sign, which is also how computerIdentity is
    // sent below.
    enrollment().addMachine("MAC01", "M4chine-pw");
    typeCredentials();
    ASSERT_EQ(run(operation(config)), nullptr);
    platform::Authorization::setPromptHandler({});

    auto exchanges = enrollRequests("challengeRequest");
    ASSERT_EQ(exchanges.size(), 1u);
    // No earlier identity exists here, so the computer challenge is the only one requested. It has
    // 24 bytes, unlike the 64 of a certificate challenge.
    EXPECT_EQ(exchanges[0]["requests"], nlohmann::json::parse(R"([{"length":24,"name":"computerAuth-Challenge"}])"));
    auto enrolls = enrollRequests("enroll");
    ASSERT_EQ(enrolls.size(), 1u);
    const auto& attributes = enrolls[0]["deviceAttributes"];
    EXPECT_EQ(attributes["domain"], "corp.example.com");
    EXPECT_EQ(attributes["computerIdentity"], "MAC01");
    EXPECT_TRUE(attributes.contains("computerAuth-Digest"));
    auto outcomes = outcomesOf("enroll");
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].computerAuthenticated);  // the service found the digest right

    // MD5 over the NT hash (MD4 of the UTF-16LE password) and the challenge bytes, computed
    // independently; a one-character password is hashed as two bytes.
    std::string challenge = "0123456789abcdefghijklmn";
    for (std::string password : {std::string("M4chine-pw"), std::string("x"), std::string("\xc3\xa9t\xc3\xa9")}) {
        std::vector<unsigned char> input;
        for (size_t i = 0; i < password.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(password[i]);
            unsigned int unit = c;
            // Joins a two-byte UTF-8 sequence into one code unit: C3 A9 gives (3 << 6) | 29 hex,
            // which is E9. The following lines store it low byte first, as E9 00. Longer sequences
            // are not handled, and the passwords above have none.
            if (c >= 0xC0) unit = ((c & 0x1F) << 6) | (static_cast<unsigned char>(password[++i]) & 0x3F);
            input.push_back(static_cast<unsigned char>(unit & 0xFF));
            input.push_back(static_cast<unsigned char>(unit >> 8));
        }
        unsigned char nt[16];
        unsigned int length = 0;
        // OpenSSL 3 keeps MD4 in its legacy provider, so the algorithm is fetched from the context
        // that has it loaded instead of the default one.
        EVP_MD* md4 = EVP_MD_fetch(ZVSCEPRequest::legacyLibraryContext(), "MD4", nullptr);
        ASSERT_EQ(EVP_Digest(input.data(), input.size(), nt, &length, md4, nullptr), 1);
        EVP_MD_free(md4);
        std::string joined(reinterpret_cast<char*>(nt), 16);
        joined += challenge;
        unsigned char md5[16];
        EVP_Digest(joined.data(), joined.size(), md5, &length, EVP_md5(), nullptr);
        // The challenge goes in as Base64 and the digest comes out as Base64, but the hash itself
        // runs over the 16 raw hash bytes followed by the 24 raw challenge bytes.
        EXPECT_EQ(ZVCredentialsOperation::computerAuthDigest(password, ZVBase64::encode(challenge)),
                  ZVBase64::encode(md5, 16));
    }
    // The machine password needs a check of its own, since expectNoSecretInLog looks for the
    // user's password.
    for (const auto& line : logLines()) EXPECT_EQ(line.find("M4chine-pw"), std::string::npos) << line;
}

// Computer authentication needs a bound Mac and an administrator. The administrator check runs a
// shell script, so an unbound Mac (the usual case, where the domain answer is cached) never pays
// for it; a bound one still asks, and a user outside "admin" sends no computer challenge.
TEST_F(ZVCredentialsOperationTests, TheAdministratorCheckRunsOnlyOnABoundMac) {
    struct Case {
        bool bound, admin;
    };
    for (const auto& c : {Case{false, true}, Case{false, false}, Case{true, false}}) {
        SCOPED_TRACE(testing::Message() << "bound " << c.bound << ", admin " << c.admin);
        // Whether the Mac is bound is cached, so each round has to forget the answer of the one
        // before.
        ZVDomainUtils::resetCachesForTesting();
        editMachine([&](nlohmann::json& m) {
            // Null for both domain and node describes a Mac that is not bound.
            m["directory"] = c.bound ? nlohmann::json{{"domain", "corp.example.com"}, {"node", "CORP"}}
                                     : nlohmann::json{{"domain", nullptr}, {"node", nullptr}};
            m["users"][0]["groups"] = c.admin ? nlohmann::json{"staff", "everyone", "admin"}
                                              : nlohmann::json{"staff", "everyone"};
        });
        clearLoginKeychain();
        markRecord();
        // The list of tool calls grows over the whole test, so its length is noted and only later
        // entries are counted.
        size_t callsBefore = toolCalls().size();
        auto config = credentialsDocument();
        typeCredentials();
        ASSERT_EQ(run(operation(config)), nullptr);

        auto calls = toolCalls();
        size_t idCalls = 0;
        for (size_t i = callsBefore; i < calls.size(); ++i) idCalls += calls[i]["tool"] == "id";
        // The administrator check shows up as one call of the id tool. On the bound Mac it runs
        // once and finds no administrator, so no challenge is requested; on the unbound one it
        // does not run, whatever groups the user has.
        EXPECT_EQ(idCalls, c.bound ? 1u : 0u);
        EXPECT_TRUE(enrollRequests("challengeRequest").empty());
        EXPECT_EQ(enrollRequests("enroll").size(), 1u);
    }
}

// The service's answers and the codes they end with, before and from 10.7.
TEST_F(ZVCredentialsOperationTests, AnswersEndWithTheirCodesByOSVersion) {
    // From 10.7 on the code is error times 100 plus detailedError, so 4 and 1 give 401, and a
    // missing detail gives 0. Before 10.7 an error of 43 is passed on as it is, while 7 ends as 6.
    // An answer without certificates gives 405 or, before 10.7, 2.
    struct Case {
        int minor;
        int status;
        std::string body;
        long code;
        std::string message;
    } cases[] = {
        {9, 200, R"({"error":4,"detailedError":1})", 401, "API request failed with error 401"},
        {9, 200, R"({"error":4})", 0, "API request failed with error 0"},
        {6, 200, R"({"error":43,"detailedError":1})", 43, "API request failed with error"},
        {6, 200, R"({"error":7})", 6, "API request failed with error"},
        {9, 403, R"({})", 401, "HTTP error 403"},
        {6, 500, R"({})", 6, "HTTP error 500"},
        {9, 200, R"({"error":0})", 405, "no certificates returned"},
        {6, 200, R"({"error":0,"signedCertificates":[]})", 2, "no certificates returned"},
        {14, 200, R"({"error":0,"signedCertificates":["bm90IGEgY2VydGlmaWNhdGU="]})", 6, "Failed to import identity"},
        {11, 200, R"({"error":0,"signedCertificates":["bm90IGEgY2VydGlmaWNhdGU="]})", 6, "Failed to import identity"},
        // Numbers no service sends make no code: the answer is unreadable, as one that is not JSON.
        {9, 200, R"({"error":1e300,"detailedError":1})", 405, "no certificates returned"},
        {9, 200, R"({"error":4,"detailedError":99999999999999999})", 405, "no certificates returned"},
        {9, 200, R"({"error":-99999999999999999999,"detailedError":1})", 405, "no certificates returned"},
        {9, 200, R"({"error":"99999999999999999999"})", 405, "no certificates returned"},
        {9, 200, R"({"error":4.9,"detailedError":"2"})", 402, "API request failed with error 402"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body + " on 10." + std::to_string(c.minor));
        setOSVersion(10, c.minor, 0);
        clearLoginKeychain();
        // Faults from the earlier case are removed before the new answer is set, so that each case
        // meets its own answer.
        peers().faults().clear();
        answerRequest("enrollment", std::nullopt, c.status, std::string("application/json"), c.body);
        auto config = credentialsDocument();
        typeCredentials();
        // Puts recognizable names into the entry, so that it can be seen afterwards whether the
        // operation blanked them or left them alone.
        ZVActionsContext::sharedContext().updateCredentialsForUUID(kUUID, [](ZVCredentialsEntry& e) {
            e.commonName = "before";
            e.sanName = "before";
        });
        ZVErrorPtr error = run(operation(config));
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain, "ZVCredentialsOperationErrorDomain");
        EXPECT_EQ(error->code, c.code);
        EXPECT_EQ(error->info("message"), c.message);
        EXPECT_EQ(error->info("action"), "CredentialsAction");
        // An HTTP error or an error number from the service blanks the names. An answer without
        // certificates and a failed import leave them as they were.
        bool blanked = c.status != 200 || c.message.rfind("API", 0) == 0;
        EXPECT_EQ(entry().commonName, blanked ? "" : "before");
        // After a failure the keychain must hold neither a key nor a certificate, also when the
        // import itself was what failed.
        EXPECT_TRUE(Keychain::login()->privateKeys().empty());
        EXPECT_TRUE(Keychain::login()->certificates().empty());
    }
    expectNoSecretInLog();
}

// How an answer's error numbers are read, at the edges of their range.
TEST_F(ZVCredentialsOperationTests, AnswerErrorNumbersAreReadAsIntegersWithinRange) {
    struct Case {
        std::string body;
        bool readable;
        // The combined code is error times 100 plus detailedError. 1000000 and -1000000 give
        // 99000000, and the texts "12abc" and " 7" count as 12 and 7 and give 1207. Beyond a
        // million either way the whole answer is unreadable. An answer can be readable and still
        // have no code, as the array shows.
        std::optional<int> combined;
    } cases[] = {
        {R"({"error":1000000,"detailedError":-1000000})", true, 99000000},
        {R"({"error":-1000000,"detailedError":1000000})", true, -99000000},
        {R"({"error":1000001,"detailedError":0})", false, std::nullopt},
        {R"({"error":0,"detailedError":18446744073709551615})", false, std::nullopt},
        {R"({"error":"12abc","detailedError":" 7"})", true, 1207},
        {R"({"error":"none","detailedError":true})", true, std::nullopt},
        {R"({"error":1e400})", false, std::nullopt},
        {R"([1,2])", true, std::nullopt},
        {R"({"error":)", false, std::nullopt},
        {R"({"error":4,"detailedError":1,"a":)" + std::string(63, '[') + std::string(63, ']') + "}", true, 401},
        {R"({"error":4,"detailedError":1,"a":)" + std::string(64, '[') + std::string(64, ']') + "}", false, std::nullopt},
    };
    // The last two table rows test the nesting limit: the object and 63 arrays make 64 levels and
    // are read, one level more is not.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        ZVEnrollmentAnswer answer = ZVEnrollmentAnswer::read(c.body);
        EXPECT_EQ(answer.readable, c.readable);
        EXPECT_EQ(answer.combinedCode, c.combined);
        // An unreadable answer leaves a null object, so a caller cannot pick up parts of it by
        // accident.
        EXPECT_EQ(answer.object.is_null(), !c.readable);
    }
}

// Faults of the service on both ways of sending: nothing half-installed, the transport errors.
TEST_F(ZVCredentialsOperationTests, PeersFaultsEndWithTheTransportErrorsAndNothingInstalled) {
    // One second is shorter than the three-second delay of the first case, so that case ends in a
    // time-out without a long wait. TearDown lifts the cap.
    ZVHTTPClient::setTimeoutCapForTesting(1);
    struct Case {
        std::string name;
        // Sets up the fault. It is stored as a function because it has to run inside the loop,
        // after the faults of the previous case have been cleared.
        std::function<void()> script;
        bool pinned;
        // The two ways of sending report differently. The plain one tells an HTTP error and an
        // unreadable answer apart from a lost connection. The pinned one turns all of them into a
        // connection failure, as well as an answer with another content type than JSON.
        std::string message;
    } cases[] = {
        {"time-out", [&] { delayRequest("enrollment", std::nullopt, 3); }, false, "URL connection failed with error"},
        {"dropped", [&] { dropRequest("enrollment", std::nullopt); }, false, "URL connection failed with error"},
        {"500 plain", [&] { answerRequest("enrollment", std::nullopt, 500, std::nullopt, std::nullopt); }, false,
         "HTTP error 500"},
        {"500 pinned", [&] { answerRequest("enrollment", std::nullopt, 500, std::nullopt, std::nullopt); }, true,
         "URL connection failed with error"},
        {"broken JSON plain", [&] { answerRequest("enrollment", std::nullopt, 200, std::nullopt, std::string("{\"error\":")); },
         false, "no certificates returned"},
        {"broken JSON pinned", [&] { answerRequest("enrollment", std::nullopt, 200, std::nullopt, std::string("{\"error\":")); },
         true, "URL connection failed with error"},
        {"text/plain pinned",
         [&] { answerRequest("enrollment", std::nullopt, 200, std::string("text/plain"), std::nullopt); }, true,
         "URL connection failed with error"},
        {"dropped pinned", [&] { dropRequest("enrollment", std::nullopt); }, true, "URL connection failed with error"},
        {"nested past any answer",
         [&] {
             // Half a million levels are far beyond the limit of 64. Reading must stop at the
             // limit instead of following the nesting down, which would exhaust the stack.
             answerRequest("enrollment", std::nullopt, 200, std::string("application/json"),
                           std::string(500000, '[') + std::string(500000, ']'));
         },
         false, "no certificates returned"},
        {"unreadable numbers pinned",
         [&] { answerRequest("enrollment", std::nullopt, 200, std::string("application/json"), std::string(R"({"error":1e300})")); },
         true, "URL connection failed with error"},
        {"answer past the size limit",
         [&] {
             // The padding alone is as long as the largest accepted body, so together with the
             // JSON around it the answer is just over the limit.
             answerRequest("enrollment", std::nullopt, 200, std::string("application/json"),
                           "{\"error\":0,\"pad\":\"" + std::string(ZVHTTPClient::kMaxBodyBytes, 'x') + "\"}");
         },
         false, "URL connection failed with error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        peers().faults().clear();
        c.script();
        // Pinned cases go to the self-signed server and pin its certificate, so the connection
        // itself succeeds and the fault is what the client meets.
        auto config = credentialsDocument(c.pinned ? peers::PeerServer::kHttpsSelfSigned : peers::PeerServer::kHttps);
        if (c.pinned) pin(1, serverCertificate(peers::PeerServerCertificate::SelfSigned));
        typeCredentials();
        ZVErrorPtr error = run(operation(config));
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->info("message"), c.message);
        EXPECT_TRUE(Keychain::login()->privateKeys().empty());
        EXPECT_TRUE(Keychain::login()->certificates().empty());
        // No mark is set in this test, so this covers the reports of all cases up to now.
        EXPECT_TRUE(newReports().empty());
    }
    expectNoSecretInLog();
}

// Which servers the pinned client accepts, and when it is used at all.
TEST_F(ZVCredentialsOperationTests, PinningMatrix) {
    using PSC = peers::PeerServerCertificate;
    struct Case {
        std::string name;
        int minor;
        std::string listener;
        // 1 compares whole certificates and 0 compares public keys. In both modes pinning the
        // issued leaf fails at the server that sends a chain, because the chain brings further
        // certificates with other keys.
        int type;
        PSC pinned;
        bool upperCaseScheme;
        bool succeeds;
    } cases[] = {
        {"certificate mode, self-signed server pinned", 14, peers::PeerServer::kHttpsSelfSigned, 1, PSC::SelfSigned, false, true},
        {"certificate mode, leaf pinned but chain sent", 14, peers::PeerServer::kHttps, 1, PSC::Issued, false, false},
        {"certificate mode, another certificate", 14, peers::PeerServer::kHttpsSelfSigned, 1, PSC::Issued, false, false},
        {"public-key mode, same key", 14, peers::PeerServer::kHttpsSelfSigned, 0, PSC::SelfSigned, false, true},
        {"public-key mode, chain of other keys", 14, peers::PeerServer::kHttps, 0, PSC::Issued, false, false},
        {"public-key mode, another key", 14, peers::PeerServer::kHttpsSelfSigned, 0, PSC::NewKey, false, false},
        {"a pin on 10.7 is not used", 7, peers::PeerServer::kHttps, 1, PSC::SelfSigned, false, true},
        {"http with a pin", 14, peers::PeerServer::kHttp, 1, PSC::SelfSigned, false, true},
        {"HTTP in capitals takes the pinned client, no certificate over http", 9, peers::PeerServer::kHttp, 1,
         PSC::SelfSigned, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setOSVersion(10, c.minor, 0);
        clearLoginKeychain();
        auto config = credentialsDocument(c.listener);
        // Replaces the first four characters, the scheme in small letters, with capitals. The
        // listener for this case is the plain http one, so four characters are exactly the scheme.
        if (c.upperCaseScheme) settings->setUrl("HTTP" + settings->url()->substr(4));
        pin(c.type, serverCertificate(c.pinned));
        typeCredentials();
        ZVErrorPtr error = run(operation(config));
        if (c.succeeds) {
            EXPECT_EQ(error, nullptr) << ZVStringWithFormat("%@", error);
            EXPECT_EQ(loginIdentities().size(), 1u);
        } else {
            ASSERT_NE(error, nullptr);
            // A refused server looks the same as a lost connection, with code 401 and the
            // connection message, and it leaves no key behind.
            EXPECT_EQ(error->code, 401);
            EXPECT_EQ(error->info("message"), "URL connection failed with error");
            EXPECT_TRUE(Keychain::login()->privateKeys().empty());
        }
    }
    // The scheme is compared with its case: http in small letters goes to the plain client, but
    // the same scheme in capitals does not. Without a pin the plain client is used for https too.
    EXPECT_TRUE(ZVEnrollmentTransport::usesPinnedClient("HTTP://x", std::make_shared<ZVCertificatePinning>()));
    EXPECT_FALSE(ZVEnrollmentTransport::usesPinnedClient("http://x", std::make_shared<ZVCertificatePinning>()));
    EXPECT_FALSE(ZVEnrollmentTransport::usesPinnedClient("https://x", nullptr));
}

// Reuse by remaining validity, with the renewal when it is not enough.
TEST_F(ZVCredentialsOperationTests, AStillValidIdentityIsReusedOtherwiseRenewed) {
    struct Case {
        long expiresInDays;
        // The smallest number of days a certificate must still be valid to be reused. With 40 days
        // left a minimum of 30 allows reuse, and 45 leads to a renewal. An expiry two days ago is
        // above a minimum of -5, but an expired certificate is still not reused.
        long minimal;
        bool trustCA;
        bool reused;
    } cases[] = {
        {40, 30, true, true},
        {40, 45, true, false},
        {40, 30, false, false},  // no listed CA: never reused
        {-2, -5, true, false},   // a negative minimum still needs a certificate that has not expired
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.expiresInDays) + " days, minimum " + std::to_string(c.minimal));
        clearLoginKeychain();
        markRecord();
        auto config = credentialsDocument();
        settings->setAllowExistingCertificateReuse(true);
        settings->setMinimalRemainingValidity(c.minimal);
        if (c.trustCA) trustPeersIssuingCA();
        // The label carries the configured prefix and the digest of the login, so the identity
        // counts as one of this login whichever way the case ends.
        std::string label = "Tornvale Vantrel - " + sha(kLogin) + " - 33333333-3333-3333-3333-333333333333";
        addPeersIdentity(1, label, c.expiresInDays * 86400);
        typeCredentials();
        ASSERT_EQ(run(operation(config)), nullptr);
        if (c.reused) {
            auto enrolls = enrollRequests("enroll");
            ASSERT_EQ(enrolls.size(), 1u);
            // A reused identity is still announced to the service, as an enrollment with an empty
            // list of certificate requests. No possession challenge is exchanged for it.
            EXPECT_EQ(enrolls[0]["certificateRequests"], nlohmann::json::array());
            EXPECT_TRUE(enrollRequests("challengeRequest").empty());
            ASSERT_EQ(loginIdentities().size(), 1u);
            ASSERT_NE(entry().identity, nullptr);
            // The entry has to point at the certificate that was already in the keychain.
            // Comparing the encoded bytes shows that it is the same one.
            EXPECT_EQ(entry().identity->certificate->der, loginIdentities()[0]->certificateData());
            EXPECT_EQ(entry().commonName, kLogin);
            EXPECT_TRUE(newReports().empty() || newReports().back()["deviceEvents"][0]["action"]["errorCode"] != 2300);
        } else {
            EXPECT_EQ(enrollRequests("renew").size(), 1u);
            auto identities = loginIdentities();
            ASSERT_EQ(identities.size(), 1u);
            // A renewed identity gets a label with a new UUID, so a different label shows that the
            // old identity was replaced.
            EXPECT_NE(identities[0]->privateKeyLabel, label);
        }
    }
}

TEST_F(ZVCredentialsOperationTests, AnIdentityOfAnotherApplicationIsReusedAndRelabelled) {
    auto config = credentialsDocument();
    credential->setPrivateKeyNameMacOS(std::string("Staff WiFi"));
    settings->setAllowExistingCertificateReuse(true);
    settings->setMinimalRemainingValidity(30);
    trustPeersIssuingCA();
    // The label does not fit the configured key name, but the certificate is issued by the listed
    // CA to this login, and that is enough for reuse.
    addPeersIdentity(1, "Other App - alice", 40L * 86400);
    typeCredentials();
    ASSERT_EQ(run(operation(config)), nullptr);
    auto identities = loginIdentities();
    ASSERT_EQ(identities.size(), 1u);
    // Only the label changes: still one identity, now with the configured prefix and the login's
    // digest, so later runs find it by the label.
    EXPECT_EQ(identities[0]->privateKeyLabel.rfind("Staff WiFi - " + sha(kLogin) + " - ", 0), 0u);
    EXPECT_TRUE(logContains("Found a privateKey with the incorrect label: Other App - alice, renaming the prefix with: "
                            "Staff WiFi - %@"));
}

// The service lists the reused certificate as revoked: nothing may point at the deleted identity.
TEST_F(ZVCredentialsOperationTests, AReusedCertificateListedAsRevokedEndsWithNoCertificates) {
    auto config = credentialsDocument();
    settings->setAllowExistingCertificateReuse(true);
    trustPeersIssuingCA();
    auto reused = addPeersIdentity(1, "Tornvale Vantrel - " + sha(kLogin) + " - 4", 40L * 86400);
    // The service now lists this certificate as revoked when it answers, which makes the operation
    // delete the identity it was about to reuse.
    enrollment().revokeCertificate(reused.get());
    typeCredentials();
    ZVErrorPtr error = run(operation(config));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, 405);
    EXPECT_EQ(error->info("message"), "no certificates returned");
    // The entry was filled for reuse and has to be emptied again together with the deletion.
    // Otherwise later steps would work with an identity that the keychain no longer has.
    EXPECT_EQ(entry().identity, nullptr);
    EXPECT_EQ(entry().commonName, "");
    EXPECT_EQ(entry().sanName, "");
    EXPECT_TRUE(loginIdentities().empty());
}

// Pre-authentication: the document, the refusals by OS version, the success report.
TEST_F(ZVCredentialsOperationTests, PreAuthenticationGuardsTheEnrollment) {
    struct Case {
        int minor;
        // Only the exact text "true" switches pre-authentication on. "True" sends no request, so
        // the error prepared for that case is never met and the enrollment goes on.
        std::optional<std::string> enable;
        int status;
        std::string body;
        bool pinned;
        std::string domain;
        // An error answer gives error times 100 plus detailedError, so 2 and 15 end as 215; on
        // 10.6 the number 43 is passed on by itself. A plain HTTP 503 does not stop the
        // enrollment, while with a pinned server it ends with 29.
        long code;  // 0: the enrollment goes on
        std::string message;
    } cases[] = {
        {14, "true", 200, R"({"error":0})", false, "", 0, ""},
        {14, "True", 200, R"({"error":2,"detailedError":15})", false, "", 0, ""},
        {9, "true", 200, R"({"error":2,"detailedError":15})", false, "ZVPreAuthFailed", 215, "Error in PreAuth response 215"},
        {6, "true", 200, R"({"error":43})", false, "ZVCredentialsOperationErrorDomain", 43, "API request failed with error"},
        {14, "true", 503, R"({})", false, "", 0, ""},
        {14, "true", 503, R"({})", true, "ZVPreAuthFailed", 29, "Challenge request error"},
        {6, "true", 200, R"({"error":0})", false, "", 0, ""},
        {9, "true", 200, R"({"error":99999999999999999})", true, "ZVPreAuthFailed", 29, "Challenge request error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body + " " + std::to_string(c.status) + " on 10." + std::to_string(c.minor));
        setOSVersion(10, c.minor, 0);
        peers().faults().clear();
        markRecord();
        clearLoginKeychain();
        answerRequest("preAuth", std::nullopt, c.status, std::string("application/json"), c.body);
        auto config = credentialsDocument(c.pinned ? peers::PeerServer::kHttpsSelfSigned : peers::PeerServer::kHttps);
        auto preAuth = std::make_shared<ZVPreAuth>();
        preAuth->setEnable(c.enable);
        // Pre-authentication has a URL of its own, which must lead to the same listener as the
        // enrollment for the pinned certificate to fit both.
        preAuth->setPreauthURL(preAuthURL(c.pinned ? peers::PeerServer::kHttpsSelfSigned : peers::PeerServer::kHttps));
        action->setPreAuth(preAuth);
        if (c.pinned) pin(1, serverCertificate(peers::PeerServerCertificate::SelfSigned));
        typeCredentials();
        ZVErrorPtr error = run(operation(config));
        auto sent = newRequests("preAuth");
        ASSERT_EQ(sent.size(), c.enable == std::optional<std::string>("true") ? 1u : 0u);
        if (!sent.empty()) {
            auto document = nlohmann::json::parse(sent[0].body);
            EXPECT_EQ(document["identity"], kLogin);
            EXPECT_EQ(challengeRecords(document), nlohmann::json::parse(R"([{"type":0,"value":"S3cret-Passw0rd!"}])"));
            // The request carries the login and the password but no device attributes and no
            // certificate request, since it only asks whether the login is accepted.
            EXPECT_EQ(document["deviceAttributes"], nlohmann::json::object());
            EXPECT_EQ(document["certificateRequests"], nlohmann::json::array());
        }
        if (c.code == 0) {
            EXPECT_EQ(error, nullptr) << ZVStringWithFormat("%@", error);
            EXPECT_EQ(enrollRequests("enroll").size(), 1u);
        } else {
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->domain, c.domain);
            EXPECT_EQ(error->code, c.code);
            EXPECT_EQ(error->info("message"), c.message);
            // A refused pre-authentication must end the operation before the enrollment request is
            // sent.
            EXPECT_TRUE(enrollRequests("enroll").empty());
        }
        // Success is reported with code 48 only if a request was sent, was answered with 200 and
        // without an error, and the system is 10.7 or later. A tolerated 503 lets the enrollment
        // go on without this report.
        bool reported = c.enable == std::optional<std::string>("true") && c.status == 200 && c.code == 0 && c.minor >= 7;
        size_t preAuthReports = 0;
        for (const auto& report : newReports()) preAuthReports += report["deviceEvents"][0]["action"]["errorCode"] == 48;
        EXPECT_EQ(preAuthReports, reported ? 1u : 0u);
    }
    expectNoSecretInLog();
}

TEST_F(ZVCredentialsOperationTests, APreSharedKeyWithoutPromptIsHandedOverEvenWithoutEnrollment) {
    auto config = credentialsDocument();
    // Type 3 is the pre-shared key. Here it comes from the document, so no prompt is needed and no
    // credentials are typed before the run.
    credential->setType(3);
    credential->setPsk(std::string("psk-value"));
    // Without enrollment settings the operation ends after handing the key over. It counts as a
    // success and sends nothing to the service.
    credential->setTlsEnrollment(nullptr);
    EXPECT_FALSE(operation(config)->requiresPrompt());
    EXPECT_EQ(run(operation(config)), nullptr);
    EXPECT_EQ(ZVHandOverValues::configuredPSK(), "psk-value");
    EXPECT_TRUE(peers().record().requestsTo("enrollment").empty());
}

TEST_F(ZVCredentialsOperationTests, ChallengeRecordsAndTheirWarnings) {
    ZVTLSChallenge challenge;
    EXPECT_EQ(challenge.base64EncodedData(), std::nullopt);
    // A record without a value is left out with a warning instead of being sent as null, so the
    // data below holds a single record.
    challenge.addChallengeRecordWithType(0, std::nullopt);
    // The additional fields are laid over the record's own, so the type 7 given here replaces the
    // 1 passed as the first argument.
    challenge.addChallengeRecordWithType(1, std::string("sig"), nlohmann::ordered_json{{"type", 7}, {"challenge", "c"}});
    EXPECT_TRUE(logContains("WARNING: TLS Challenge add record nil value"));
    EXPECT_EQ(nlohmann::json::parse(ZVBase64::decodeToString(challenge.base64EncodedData().value())),
              nlohmann::json::parse(R"([{"type":7,"value":"sig","challenge":"c"}])"));
}

// The bundle handed to the import before 10.12 uses the algorithms that import expects.
TEST_F(ZVCredentialsOperationTests, ThePkcs12UsesTheOlderAlgorithmsTheImportExpects) {
    const pki::TestKey& key = pki::TestKey::shared(0);
    pki::TestCertificate certificate = pki::makeCertificate(key, pki::CertificateOptions{});
    auto bundle = ZVSCEPRequest::pkcs12Data(key.get(), certificate.get(), "Rand0mPassw0rd16", "label");
    ASSERT_TRUE(bundle);
    fs::path path = root() / "bundle.p12";
    pki::writeFile(path, *bundle);
    // The 40-bit RC2 cipher is available to the tool only with -legacy. The details of a bundle
    // are written to the error stream, so it is joined to the output that the pipe reads.
    std::string command = "openssl pkcs12 -info -noout -legacy -passin pass:Rand0mPassw0rd16 -in '" + path.string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    ::pclose(pipe);
    // The three texts cover the integrity check with SHA-1 and one iteration, RC2 with 40 bits,
    // and triple DES, the last two with 2048 iterations. A change of the library's defaults would
    // show here.
    EXPECT_NE(output.find("MAC: sha1, Iteration 1"), std::string::npos) << output;
    EXPECT_NE(output.find("pbeWithSHA1And40BitRC2-CBC, Iteration 2048"), std::string::npos) << output;
    EXPECT_NE(output.find("pbeWithSHA1And3-KeyTripleDES-CBC, Iteration 2048"), std::string::npos) << output;
}

// A redirect away from https would repeat the password in clear: nothing goes there, and the
// exchange fails as a transport failure.
TEST_F(ZVCredentialsOperationTests, ARedirectToPlainHttpSendsNothingInClear) {
    // Both statuses tell a client to repeat the request with the same method and body, so
    // following them would send the typed password once more.
    for (int status : {307, 308}) {
        for (const std::string endpoint : {"enrollment", "preAuth"}) {
            SCOPED_TRACE(endpoint + " " + std::to_string(status));
            peers().faults().clear();
            peers::PeerFault redirect;
            redirect.endpoint = endpoint;
            redirect.answer.status = status;
            // The target is the same service on its plain http listener. It would answer, so a
            // missing request there means that the client did not follow.
            redirect.answer.location = endpoint == "preAuth" ? preAuthURL(peers::PeerServer::kHttp)
                                                             : enrollmentURL(peers::PeerServer::kHttp);
            peers().faults().addFault(redirect);
            auto config = credentialsDocument();
            if (endpoint == "preAuth") {
                auto preAuth = std::make_shared<ZVPreAuth>();
                preAuth->setEnable(std::string("true"));
                preAuth->setPreauthURL(preAuthURL());
                action->setPreAuth(preAuth);
            }
            typeCredentials();
            ZVErrorPtr error = run(operation(config));
            ASSERT_NE(error, nullptr);
            if (endpoint == "preAuth") {
                // A redirected pre-authentication ends with its own domain and code 29. A
                // redirected enrollment ends like a lost connection, with 401.
                EXPECT_EQ(error->domain, "ZVPreAuthFailed");
                EXPECT_EQ(error->code, 29);
            } else {
                EXPECT_EQ(error->code, 401);
                EXPECT_EQ(error->info("message"), "URL connection failed with error");
            }
            EXPECT_TRUE(Keychain::login()->privateKeys().empty());
        }
    }
    // Checked after all rounds and over the whole record, so a single request that arrived over
    // plain http in any round would fail the test.
    for (const auto& request : peers().record().requests()) EXPECT_EQ(request.scheme, "https") << request.path;
    expectNoSecretInLog();
}

// A pre-shared key typed at the prompt comes without a login: the request names no identity,
// while the certificate request's name and the key label keep the empty login.
TEST_F(ZVCredentialsOperationTests, APreSharedKeyWithoutALoginSendsNoIdentity) {
    // This user is known to the service by the shared key, so the enrollment can succeed although
    // the request names no login.
    peers::EnrollmentSettings::User kiosk;
    kiosk.login = "kiosk";
    kiosk.preSharedKey = "Kiosk-Shared-Key";
    enrollment().addUser(kiosk);
    markRecord();
    auto config = credentialsDocument();
    credential->setType(3);
    // Marks the key as one that is typed. It is therefore taken from the entry, and the document's
    // own key field stays unset.
    credential->setRequiresPrompt(true);
    typeCredentials(std::nullopt, std::string("Kiosk-Shared-Key"));
    ASSERT_EQ(run(operation(config)), nullptr);

    auto enrolls = enrollRequests("enroll");
    ASSERT_EQ(enrolls.size(), 1u);
    EXPECT_FALSE(enrolls[0].contains("identity")) << enrolls[0].dump();
    pki::Bytes der = ZVBase64::decode(enrolls[0]["certificateRequests"][0].get<std::string>());
    // The decoder moves the pointer past what it has read, so it gets a copy and not the buffer's
    // own. The result belongs to this test and is freed below.
    const unsigned char* cursor = der.data();
    X509_REQ* csr = d2i_X509_REQ(nullptr, &cursor, static_cast<long>(der.size()));
    ASSERT_NE(csr, nullptr);
    // Starts with a text that is not expected, so a buffer the call never wrote to cannot pass for
    // an empty name. The call returns 0 for a name that is present but empty and -1 for one that
    // is missing.
    char name[64] = "unset";
    EXPECT_EQ(X509_NAME_get_text_by_NID(X509_REQ_get_subject_name(csr), NID_commonName, name, sizeof name), 0);
    EXPECT_STREQ(name, "");
    X509_REQ_free(csr);
    auto identities = loginIdentities();
    ASSERT_EQ(identities.size(), 1u);
    EXPECT_EQ(identities[0]->privateKeyLabel.rfind("Tornvale Vantrel - " + sha("") + " - ", 0), 0u)
        << identities[0]->privateKeyLabel;
}

// The request's description is the entry's (the prompt keeps one for the action), unless a later
// browser sign-on credential has one in the user defaults.
TEST_F(ZVCredentialsOperationTests, TheRequestsUserDescriptionIsTheEntrysOrALaterSignOnsDefault) {
    // The credential with this UUID stands after the first one in the action and has an entry of
    // its own in the shared context.
    constexpr char kSecondUUID[] = "0D9E8F7A-6B5C-4D3E-2F1A-0B9C8D7E6F5A";
    struct Case {
        std::string name;
        int secondType;
        // The user defaults outlive a round, so each browser sign-on case writes its own value
        // over what the one before left. The first case writes none and uses type 1, for which the
        // defaults do not count.
        std::optional<std::string> signOnDescription;
        std::string expected;
    } cases[] = {
        {"a second credential whose UUID has an entry of an earlier action", 1, std::nullopt, "Desk 12"},
        {"a second credential of browser sign-on with a description", 2, "Lab Mac 3", "Lab Mac 3"},
        {"a second credential of browser sign-on without one", 2, "", "Desk 12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearLoginKeychain();
        markRecord();
        auto config = credentialsDocument();
        auto second = std::make_shared<ZVCredentials>();
        second->setType(c.secondType);
        second->setUuid(std::string(kSecondUUID));
        action->addCredentials(second);
        typeCredentials();
        ZVActionsContext::sharedContext().updateCredentialsForUUID(
            kUUID, [](ZVCredentialsEntry& e) { e.userDescription = "Desk 12"; });
        ZVActionsContext::sharedContext().ensureCredentialsForUUID(kSecondUUID);
        // Gives the second entry a description that no case expects. If the request took its text
        // from the last entry instead of the one being enrolled, it would show up here.
        ZVActionsContext::sharedContext().updateCredentialsForUUID(
            kSecondUUID, [](ZVCredentialsEntry& e) { e.userDescription = "Old desk"; });
        if (c.signOnDescription) platform::UserDefaults::standard().setString("userDescription", *c.signOnDescription);
        ASSERT_EQ(run(operation(config)), nullptr);
        auto enrolls = enrollRequests("enroll");
        ASSERT_EQ(enrolls.size(), 1u);
        // The request is the one for the first credential, so its own entry supplies the
        // description unless the later sign-on credential has one in the defaults.
        EXPECT_EQ(enrolls[0]["deviceAttributes"]["userDescription"], c.expected);
    }
}

// Only http and https reach the network: a document naming another scheme sends nothing.
TEST_F(ZVCredentialsOperationTests, AnEnrollmentURLOfAnotherSchemeSendsNothing) {
    auto config = credentialsDocument();
    // The scheme names a local file, which a general URL loader might well open. The operation has
    // to end as a failed connection instead, with no key left in the keychain.
    settings->setUrl(std::string("file:///etc/passwd"));
    typeCredentials();
    ZVErrorPtr error = run(operation(config));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->info("message"), "URL connection failed with error");
    EXPECT_TRUE(Keychain::login()->privateKeys().empty());
}
