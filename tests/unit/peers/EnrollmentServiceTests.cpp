/*
 * Drives the enrollment service of the test peers over HTTP in the app's role: it builds
 * certificate requests and proofs with OpenSSL, posts them as JSON and inspects the answer and the
 * outcomes the service recorded. Answers are expected with status 200 even when refused, so the
 * result is read from "error" and "detailedError" in the body. A plain enrollment is one post.
 * Renewal and computer authentication take two: challenges() fetches a transaction id and
 * challenge bytes, and the next body carries that id with a proof over those bytes.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "EnrollmentService.h"
#include "PeersFixture.h"
#include "Requests/ZVHTTPClient.h"
#include "Utils/ZVBase64.h"

namespace fs = std::filesystem;
using nlohmann::json;
using peers::EnrollmentService;
using peers::EnrollmentSettings;
using peers::KeyRef;
using peers::X509Ref;

namespace {

// Returns a null KeyRef when the file is missing or holds no readable private key; a test then
// fails later, where the key is used. Calls with the same number load the same key, which lets a
// test recreate the key behind an earlier certificate.
KeyRef fixtureKey(int n) {
    fs::path path = fs::path(ZV_SOURCE_DIR) / "tests/fixtures/keychain" / ("test-key-" + std::to_string(n) + ".pem");
    FILE* file = std::fopen(path.c_str(), "r");
    EVP_PKEY* key = file ? PEM_read_PrivateKey(file, nullptr, nullptr, nullptr) : nullptr;
    if (file) std::fclose(file);
    return KeyRef(key, EVP_PKEY_free);
}

std::vector<unsigned char> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// A PKCS#10 request as the app makes it: subject CN=<login> as a UTF8String, SHA-1 signed.
std::vector<unsigned char> certificateRequest(EVP_PKEY* key, const std::string& commonName, bool breakSignature = false) {
    X509_REQ* request = X509_REQ_new();
    // PKCS#10 encodes its version 1 as the number 0.
    X509_REQ_set_version(request, 0);
    X509_NAME_add_entry_by_NID(X509_REQ_get_subject_name(request), NID_commonName, V_ASN1_UTF8STRING,
                               reinterpret_cast<const unsigned char*>(commonName.data()),
                               static_cast<int>(commonName.size()), -1, 0);
    // The key has to be in place before signing, because the signature covers the subject and the
    // public key together.
    X509_REQ_set_pubkey(request, key);
    X509_REQ_sign(request, key, EVP_sha1());
    // The bit is flipped after signing and the length stays the same, so the request still parses
    // as DER and fails only when its signature is verified. X509_REQ_get0_signature hands out a
    // pointer into the request itself, which is why the change reaches the encoded bytes.
    if (breakSignature) {
        const ASN1_BIT_STRING* signature = nullptr;
        X509_REQ_get0_signature(request, &signature, nullptr);
        const_cast<ASN1_BIT_STRING*>(signature)->data[10] ^= 0x01;
    }
    // The first call only measures. The second writes and moves the pointer it is given past the
    // end, so it gets a separate cursor and not the vector's own pointer.
    int length = i2d_X509_REQ(request, nullptr);
    std::vector<unsigned char> der(static_cast<size_t>(length));
    unsigned char* cursor = der.data();
    i2d_X509_REQ(request, &cursor);
    X509_REQ_free(request);
    return der;
}

// Signs in two steps: a call without a buffer reports the largest size the signature can have,
// then the second call writes it and sets length to the size used. The final resize drops bytes
// that were reserved but not filled.
std::vector<unsigned char> sha1Signature(EVP_PKEY* key, const std::vector<unsigned char>& data) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    size_t length = 0;
    EVP_DigestSignInit(context, nullptr, EVP_sha1(), nullptr, key);
    EVP_DigestSign(context, nullptr, &length, data.data(), data.size());
    std::vector<unsigned char> signature(length);
    EVP_DigestSign(context, signature.data(), &length, data.data(), data.size());
    EVP_MD_CTX_free(context);
    signature.resize(length);
    return signature;
}

// The records travel as JSON text inside Base64, so the service has to decode twice to reach a
// secret. Tests that need a broken challenge overwrite this text in the finished body.
std::string challengeText(const json& records) {
    return ZVBase64::encode(records.dump());
}

// json::array forces a list even for a single record: the result is [{"type":0,"value":secret}].
// renewBody() relies on this when it appends its proof as a second record.
json secretRecord(const std::string& secret) {
    return json::array({{{"type", 0}, {"value", secret}}});
}

// An enroll body as the app sends it (Base64 texts broken with CR LF by the app's encoder).
json enrollBody(const std::optional<std::string>& identity, const json& records,
                const std::vector<std::vector<unsigned char>>& requests) {
    json body = {{"version", "1.3"}, {"type", "enroll"}};
    // std::nullopt leaves the key out, while an empty string sends "identity" with no login in it,
    // as the sign-on code test does.
    if (identity) body["identity"] = *identity;
    body["challenge"] = challengeText(records);
    // Set before the loop so that a body without requests still carries an empty list.
    body["certificateRequests"] = json::array();
    for (const auto& request : requests) body["certificateRequests"].push_back(ZVBase64::encode(request));
    body["deviceAttributes"] = {{"clientId", "0F1E2D3C"}, {"computerIdentity", "MAC01"}};
    body["configInfo"] = {{"organizationId", "org"}};
    return body;
}

// Gives a null X509Ref when the bytes are not a certificate, so callers that go on to use it
// should assert it first. d2i_X509 moves the pointer it is given, hence the cursor.
X509Ref certificateOf(const std::string& base64) {
    auto der = ZVBase64::decode(base64);
    const unsigned char* cursor = der.data();
    return X509Ref(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())), X509_free);
}

// Reads the user principal name from the subject alternative names, where it is stored as an
// otherName holding a UTF8String. Other kinds of names are skipped, and a certificate without the
// extension or without such a name gives an empty string. The decoded list belongs to the caller,
// so the text is copied before the list is freed.
std::string principalNameOf(X509* certificate) {
    auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
    std::string text;
    for (int i = 0; names && i < sk_GENERAL_NAME_num(names); ++i) {
        GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
        ASN1_OBJECT* oid = nullptr;
        ASN1_TYPE* value = nullptr;
        if (GENERAL_NAME_get0_otherName(name, &oid, &value) && OBJ_obj2nid(oid) == NID_ms_upn &&
            value->type == V_ASN1_UTF8STRING)
            text.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value->value.utf8string)),
                        static_cast<size_t>(ASN1_STRING_length(value->value.utf8string)));
    }
    GENERAL_NAMES_free(names);
    return text;
}

// Gives the one-line form of OpenSSL, for example "/CN=alice". The buffer bounds the result at 255
// characters, and longer subjects are cut.
std::string subjectOf(X509* certificate) {
    char text[256];
    X509_NAME_oneline(X509_get_subject_name(certificate), text, sizeof text);
    return text;
}

}  // namespace

class EnrollmentServiceTests : public PeersFixture {
protected:
    void SetUp() override {
        PeersFixture::SetUp();
        // The 40 is the life of alice's certificates in days, which the first test brackets with
        // 39 and 41.
        addUser("alice", "correct horse", 40);
    }

    // Uses EXPECT and not ASSERT because GoogleTest allows ASSERT only in functions returning
    // void. Parsing runs with exceptions off, so a body that is not JSON comes back as a discarded
    // value and does not throw here.
    json post(const std::string& url, const json& body) {
        ZVHTTPRequest request;
        request.method = "POST";
        request.url = url;
        request.body = body.dump();
        request.headers = {{"Content-Type", "application/json"}};
        ZVHTTPResponse response = ZVHTTPClient::send(request);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.contentType, "application/json");
        return json::parse(response.body, nullptr, false);
    }
    json enroll(const json& body) { return post(enrollmentURL(), body); }

    // Each request names a challenge and its length in bytes. The answer holds the Base64
    // challenges under those names and a "transaction-id" that the following enroll or renew body
    // has to repeat.
    json challenges(const json& requests) {
        return enroll({{"version", "1.3"}, {"type", "challengeRequest"}, {"identity", ""}, {"requests", requests}});
    }

    // A certificate enrolled for alice with fixture key `keyNumber`.
    X509Ref enrolledCertificate(int keyNumber) {
        KeyRef key = fixtureKey(keyNumber);
        json answer = enroll(enrollBody("alice", secretRecord("correct horse"), {certificateRequest(key.get(), "alice")}));
        // A refusal is reported with the whole answer. This is an EXPECT, so the function goes on
        // to the next line, where a missing certificate fails the conversion to a string.
        EXPECT_EQ(answer["error"], 0) << answer.dump();
        return certificateOf(answer["signedCertificates"][0]);
    }

    // A renew body proving possession of `certificate` with `signingKey` over the challenge of
    // the given transaction (the app's proof record form).
    json renewBody(const json& exchange, X509* certificate, EVP_PKEY* signingKey, EVP_PKEY* newKey) {
        std::string nonce = "Q7n2KxW9pLm4RtY8vZc1Hd6Fj3Gs5Ba0Ne7Ui2Ok9Pq4Rw1Sx8Ty3Vz6Xa5Cb0De";
        auto data = ZVBase64::decode(exchange["challenges"]["clientCert0-Challenge"].get<std::string>());
        // The signature covers the raw challenge followed directly by the raw nonce. The order
        // matters, and the nonce is also sent in the record so that the service can rebuild the
        // same bytes.
        data.insert(data.end(), nonce.begin(), nonce.end());
        json records = secretRecord("correct horse");
        records.push_back({{"type", 1},
                           {"value", ZVBase64::encode(sha1Signature(signingKey, data))},
                           {"challenge", "clientCert0-Challenge"},
                           {"clientNonce", ZVBase64::encode(nonce)}});
        json body = enrollBody("alice", records, {certificateRequest(newKey, "alice")});
        // enrollBody() fills in "enroll"; a renewal has the same shape plus the transaction id and
        // the certificate to be replaced.
        body["type"] = "renew";
        body["transaction-id"] = exchange["transaction-id"];
        body["clientCertificate"] = json::array({ZVBase64::encode(peers::EnrollmentCertificateIssuer::derOf(certificate))});
        return body;
    }
};

TEST_F(EnrollmentServiceTests, EnrollWithPasswordIssuesAClientCertificateWithItsChain) {
    KeyRef key = fixtureKey(0);
    json answer = enroll(enrollBody("alice", secretRecord("correct horse"), {certificateRequest(key.get(), "alice")}));
    ASSERT_EQ(answer["error"], 0) << answer.dump();
    // The new certificate comes first and the intermediate second; the root is not sent.
    ASSERT_EQ(answer["signedCertificates"].size(), 2u);
    EXPECT_EQ(answer["enrollAttributes"]["Revoked-Certificates"], json::array());

    X509Ref issued = certificateOf(answer["signedCertificates"][0]);
    X509Ref intermediate = certificateOf(answer["signedCertificates"][1]);
    ASSERT_TRUE(issued && intermediate);
    EXPECT_EQ(X509_cmp(intermediate.get(), peers().authority().intermediate().get()), 0);
    EXPECT_EQ(EVP_PKEY_eq(X509_get0_pubkey(issued.get()), key.get()), 1);
    EXPECT_EQ(subjectOf(issued.get()), "/CN=alice");
    EXPECT_EQ(principalNameOf(issued.get()), "alice@tornvale.test");
    // OpenSSL reports all bits set when a certificate has no extended key usage, so the client
    // check alone would pass then. The server check below is the one that catches a missing
    // extension.
    EXPECT_TRUE(X509_get_extended_key_usage(issued.get()) & XKU_SSL_CLIENT);
    EXPECT_FALSE(X509_get_extended_key_usage(issued.get()) & XKU_SSL_SERVER);
    const ASN1_OCTET_STRING* authorityKeyId = X509_get0_authority_key_id(issued.get());
    ASSERT_NE(authorityKeyId, nullptr);
    EXPECT_EQ(ASN1_OCTET_STRING_cmp(authorityKeyId, X509_get0_subject_key_id(intermediate.get())), 0);

    // It verifies up to the peers' root as a client certificate.
    X509_STORE* store = X509_STORE_new();
    X509_STORE_add_cert(store, peers().authority().root().get());
    STACK_OF(X509)* untrusted = sk_X509_new_null();
    sk_X509_push(untrusted, intermediate.get());
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    X509_STORE_CTX_init(context, store, issued.get(), untrusted);
    X509_STORE_CTX_set_purpose(context, X509_PURPOSE_SSL_CLIENT);
    EXPECT_EQ(X509_verify_cert(context), 1) << X509_verify_cert_error_string(X509_STORE_CTX_get_error(context));
    X509_STORE_CTX_free(context);
    // sk_X509_free frees the list and not the certificates in it. The intermediate was pushed
    // without a new reference and still belongs to its X509Ref.
    sk_X509_free(untrusted);
    X509_STORE_free(store);

    // alice's certificates live 40 days.
    time_t now = time(nullptr);
    time_t in39Days = now + 39 * 86400, in41Days = now + 41 * 86400;
    // X509_cmp_time returns 0 on an error, so strict comparisons on both sides also fail for an
    // unreadable date. The day of margin on each side absorbs the time the test takes.
    EXPECT_GT(X509_cmp_time(X509_get0_notAfter(issued.get()), &in39Days), 0);
    EXPECT_LT(X509_cmp_time(X509_get0_notAfter(issued.get()), &in41Days), 0);

    auto outcomes = enrollment().outcomes();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].login, "alice");
    EXPECT_EQ(X509_cmp(outcomes[0].issued.get(), issued.get()), 0);
}

TEST_F(EnrollmentServiceTests, SignOnCodesAndPreSharedKeysNameTheirUserWithoutALogin) {
    EnrollmentSettings::User bob;
    bob.login = "bob";
    bob.signOnCode = "code-7781";
    bob.preSharedKey = "shared-key";
    bob.domain = "corp.example";
    enrollment().addUser(bob);
    KeyRef key = fixtureKey(1);
    // Login and common name are both empty, so the secret alone has to find bob. The subject keeps
    // the empty name of the request, while the principal name is built from bob's own login and
    // domain.
    for (const char* secret : {"code-7781", "shared-key"}) {
        SCOPED_TRACE(secret);
        json answer = enroll(enrollBody("", secretRecord(secret), {certificateRequest(key.get(), "")}));
        ASSERT_EQ(answer["error"], 0) << answer.dump();
        X509Ref issued = certificateOf(answer["signedCertificates"][0]);
        EXPECT_EQ(subjectOf(issued.get()), "/CN=");
        EXPECT_EQ(principalNameOf(issued.get()), "bob@corp.example");
    }
    // The pre-shared key with the login works too; a sign-on code with a login does not.
    EXPECT_EQ(enroll(enrollBody("bob", secretRecord("shared-key"), {certificateRequest(key.get(), "bob")}))["error"], 0);
    EXPECT_EQ(enroll(enrollBody("bob", secretRecord("code-7781"), {certificateRequest(key.get(), "bob")}))["error"], 4);
}

TEST_F(EnrollmentServiceTests, RefusesWhatItCannotTrust) {
    KeyRef key = fixtureKey(0);
    auto good = certificateRequest(key.get(), "alice");
    json brokenChallenge = enrollBody("alice", secretRecord("correct horse"), {good});
    brokenChallenge["challenge"] = "not base64 at all!";
    json unknownType = enrollBody("alice", secretRecord("correct horse"), {good});
    unknownType["type"] = "revoke";
    // Error 4 answers a login or secret that does not match, 5 a certificate request that is
    // unreadable or badly signed, and 1 a body that cannot be understood, with detail 2 for an
    // unknown type. In the empty password case alice has neither a sign-on code nor a pre-shared
    // key, and an empty secret must not match such unset values.
    struct Case {
        const char* name;
        json body;
        int error, detailedError;
    } cases[] = {
        {"wrong password", enrollBody("alice", secretRecord("wrong horse"), {good}), 4, 1},
        {"unknown user", enrollBody("mallory", secretRecord("correct horse"), {good}), 4, 1},
        {"no secret", enrollBody("alice", json::array(), {good}), 4, 1},
        {"empty password matches no unset secret", enrollBody("", secretRecord(""), {good}), 4, 1},
        {"request signature broken", enrollBody("alice", secretRecord("correct horse"),
                                                {certificateRequest(key.get(), "alice", true)}), 5, 1},
        {"request not DER", enrollBody("alice", secretRecord("correct horse"), {bytesOf("garbage")}), 5, 1},
        {"broken challenge", brokenChallenge, 1, 1},
        {"unknown type", unknownType, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json answer = enroll(c.body);
        EXPECT_EQ(answer["error"], c.error);
        EXPECT_EQ(answer["detailedError"], c.detailedError);
        EXPECT_FALSE(answer.contains("signedCertificates"));
    }
    // A refused request may be recorded as an outcome, but none may hold a certificate.
    for (const auto& outcome : enrollment().outcomes()) EXPECT_FALSE(outcome.issued);

    // Sent without post(), which takes a json value and could not send text that breaks off in the
    // middle of an object.
    ZVHTTPRequest notJson;
    notJson.method = "POST";
    notJson.url = enrollmentURL();
    notJson.body = "{\"type\": ";
    EXPECT_EQ(json::parse(ZVHTTPClient::send(notJson).body)["error"], 1);
}

TEST_F(EnrollmentServiceTests, RenewalNeedsPossessionOfAListedCertificateAndRevokesIt) {
    X509Ref old = enrolledCertificate(0);
    ASSERT_TRUE(old);
    // Key 0 is the one behind the old certificate, key 2 has nothing to do with it, and key 3 is
    // the key to be certified next.
    KeyRef oldKey = fixtureKey(0), otherKey = fixtureKey(2), newKey = fixtureKey(3);

    // A proof signed with another key is refused.
    json exchange = challenges(json::array({{{"length", 64}, {"name", "clientCert0-Challenge"}}}));
    // The decoded challenge has to have the 64 bytes asked for.
    ASSERT_EQ(ZVBase64::decode(exchange["challenges"]["clientCert0-Challenge"].get<std::string>()).size(), 64u);
    json refused = enroll(renewBody(exchange, old.get(), otherKey.get(), newKey.get()));
    EXPECT_EQ(refused["error"], 4);
    EXPECT_EQ(refused["detailedError"], 2);

    // The right key over a fresh challenge renews, and the old certificate is listed as revoked.
    exchange = challenges(json::array({{{"length", 64}, {"name", "clientCert0-Challenge"}}}));
    json renewBodyOk = renewBody(exchange, old.get(), oldKey.get(), newKey.get());
    json answer = enroll(renewBodyOk);
    ASSERT_EQ(answer["error"], 0) << answer.dump();
    X509Ref renewed = certificateOf(answer["signedCertificates"][0]);
    EXPECT_EQ(EVP_PKEY_eq(X509_get0_pubkey(renewed.get()), newKey.get()), 1);
    // The revoked list names certificates by the Base64 text of their SHA-1 digest, 20 bytes taken
    // over the DER form.
    unsigned char digest[20];
    unsigned int length = 0;
    X509_digest(old.get(), EVP_sha1(), digest, &length);
    EXPECT_EQ(answer["enrollAttributes"]["Revoked-Certificates"], json::array({ZVBase64::encode(digest, length)}));
    ASSERT_EQ(enrollment().outcomes().back().renewed.size(), 1u);

    // The same proof again: its challenge was used up.
    EXPECT_EQ(enroll(renewBodyOk)["detailedError"], 2);
    // A certificate of another authority cannot be renewed, whatever the proof.
    exchange = challenges(json::array({{{"length", 64}, {"name", "clientCert0-Challenge"}}}));
    // The authority keeps its own certificate, so a copy is made for the X509Ref to own and free.
    X509Ref foreign(X509_dup(peers().authority().serverIdentity(peers::PeerServerCertificate::SelfSigned).certificate.get()),
                    X509_free);
    // The temporary key lives until the end of the whole statement, so the pointer stays valid
    // while renewBody() signs with it.
    EXPECT_EQ(enroll(renewBody(exchange, foreign.get(), fixtureKey(4).get(), newKey.get()))["detailedError"], 2);
}

TEST_F(EnrollmentServiceTests, RevokedListHoldsCertificatesRevokedByTheTests) {
    X509Ref old = enrolledCertificate(0);
    // Revoked directly through the service's API, without a renewal, and must still show up in the
    // next answer.
    enrollment().revokeCertificate(old.get());
    // A reuse: no certificate request, no certificate, the revoked list all the same.
    json answer = enroll(enrollBody("alice", secretRecord("correct horse"), {}));
    ASSERT_EQ(answer["error"], 0);
    EXPECT_EQ(answer["signedCertificates"], json::array());
    unsigned char digest[20];
    unsigned int length = 0;
    X509_digest(old.get(), EVP_sha1(), digest, &length);
    EXPECT_EQ(answer["enrollAttributes"]["Revoked-Certificates"], json::array({ZVBase64::encode(digest, length)}));
}

TEST_F(EnrollmentServiceTests, ComputerAuthenticationDigestIsCheckedAgainstTheMachinePassword) {
    // Registered with a trailing "$" while the body sends computerIdentity "MAC01"; the two have
    // to be matched as the same machine.
    enrollment().addMachine("MAC01$", "password");
    KeyRef key = fixtureKey(1);
    // Each attempt fetches a challenge of its own, so the second one fails because of its digest
    // and not because of a used challenge.
    auto attempt = [&](bool rightDigest) {
        json exchange = challenges(json::array({{{"length", 24}, {"name", "computerAuth-Challenge"}}}));
        auto challenge = ZVBase64::decode(exchange["challenges"]["computerAuth-Challenge"].get<std::string>());
        EXPECT_EQ(challenge.size(), 24u);
        // The NT hash of "password" is a published value; the digest is MD5 over it and the challenge.
        std::vector<unsigned char> data = ZVBase64::decode("iEb36u6PsRetBr3YMLdYbA==");
        // Flipping one bit of the hash stands for a machine that has another password.
        if (!rightDigest) data[0] ^= 1;
        data.insert(data.end(), challenge.begin(), challenge.end());
        unsigned char digest[16];
        // The input is 16 bytes of hash and then 24 bytes of challenge, 40 in all, and the MD5
        // result has 16.
        EVP_Digest(data.data(), data.size(), digest, nullptr, EVP_md5(), nullptr);
        json body = enrollBody("alice", secretRecord("correct horse"), {certificateRequest(key.get(), "alice")});
        // Without the id the service could not tell which challenge the digest was made over.
        body["transaction-id"] = exchange["transaction-id"];
        body["deviceAttributes"]["computerAuth-Digest"] = ZVBase64::encode(digest, sizeof digest);
        return enroll(body);
    };
    EXPECT_EQ(attempt(true)["error"], 0);
    // Looked at before the second attempt, since back() is the latest outcome.
    EXPECT_TRUE(enrollment().outcomes().back().computerAuthenticated);
    json wrong = attempt(false);
    // Alice's password is right in both attempts, so a wrong machine digest is enough to refuse an
    // enrollment, with detail 3.
    EXPECT_EQ(wrong["error"], 4);
    EXPECT_EQ(wrong["detailedError"], 3);
}

TEST_F(EnrollmentServiceTests, ScriptedErrorsPerRequestFromTheApiAndThePeersFile) {
    // The values are the type, the number of the request, the error and its detail: the second
    // enroll request gets 4 and 1, and the first and third pass.
    enrollment().scriptError({"enroll", 2, 4, 1});
    // The stream is a temporary, so the file is flushed and closed before the first request goes
    // out. carol exists only in this file, which means her enrollment also proves that it was
    // read.
    std::ofstream(peersFolder() / "peers.json") << R"({"enrollment": {
        "users": [{"login": "carol", "password": "c-pass"}],
        "errors": [{"type": "preAuth", "request": 2, "error": 7}]}})";
    KeyRef key = fixtureKey(1);
    json body = enrollBody("carol", secretRecord("c-pass"), {certificateRequest(key.get(), "carol")});
    EXPECT_EQ(enroll(body)["error"], 0);
    EXPECT_EQ(enroll(body), json({{"error", 4}, {"detailedError", 1}}));
    EXPECT_EQ(enroll(body)["error"], 0);

    // The body says "enroll" but goes to the pre-authentication address, and the scripted
    // "preAuth" error still applies. Its count is separate from the three enrollments above: the
    // first of these requests passes and the second gets 7.
    json preAuth = {{"version", "1.0"}, {"type", "enroll"}, {"identity", "carol"},
                    {"challenge", challengeText(secretRecord("c-pass"))}, {"deviceAttributes", json::object()},
                    {"certificateRequests", json::array()}};
    EXPECT_EQ(post(preAuthURL(), preAuth), json({{"error", 0}, {"detailedError", 0}}));
    // The entry in the file has no detailed error, and the answer must then have no such key.
    EXPECT_EQ(post(preAuthURL(), preAuth), json({{"error", 7}}));
    preAuth["challenge"] = challengeText(secretRecord("not it"));
    EXPECT_EQ(post(preAuthURL(), preAuth), json({{"error", 4}, {"detailedError", 1}}));
}

TEST_F(EnrollmentServiceTests, FileRecordKeepsNoSecret) {
    EnrollmentSettings::User dave;
    dave.login = "dave";
    dave.signOnCode = "SIGNON-SECRET-1";
    enrollment().addUser(dave);
    enrollment().addMachine("MAC01", "machine-secret");
    KeyRef key = fixtureKey(1);
    json exchange = challenges(json::array({{{"length", 24}, {"name", "computerAuth-Challenge"}}}));
    json withCode = enrollBody("", secretRecord("SIGNON-SECRET-1"), {certificateRequest(key.get(), "")});
    withCode["transaction-id"] = exchange["transaction-id"];
    // Any recognizable text will do here, because the test only looks for it in the file
    // afterwards.
    withCode["deviceAttributes"]["computerAuth-Digest"] = "ZGajTVQ3KRZjH0ApbA==";
    // The answer is ignored; the request matters only for what is recorded of it.
    enroll(withCode);
    json preAuth = {{"version", "1.0"}, {"type", "enroll"}, {"identity", "alice"},
                    {"challenge", challengeText(secretRecord("correct horse"))}};
    post(preAuthURL(), preAuth);

    std::ifstream in(peersFolder() / "requests.jsonl");
    std::string record((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Shows that the file was written up to the last request. On an empty or missing file the
    // searches below would find nothing and pass.
    ASSERT_NE(record.find("\"endpoint\":\"preAuth\""), std::string::npos);
    for (const std::string& secret : {withCode["challenge"].get<std::string>(), preAuth["challenge"].get<std::string>(),
                                      std::string("ZGajTVQ3KRZjH0ApbA=="), std::string("SIGNON-SECRET-1")}) {
        // Text inside a JSON file is escaped, so a line break in Base64 appears there as a
        // backslash and a letter. The search uses that form, without the quotes dump() puts around
        // it.
        std::string escaped = json(secret).dump();
        EXPECT_EQ(record.find(escaped.substr(1, escaped.size() - 2)), std::string::npos) << secret;
    }
    EXPECT_NE(record.find("<redacted>"), std::string::npos);
    // The in-memory record keeps the exact bytes for tests.
    EXPECT_EQ(peers().record().requestsTo(EnrollmentService::kEndpoint).back().body, withCode.dump());
}
