/*
 * Sends real requests to the test peers' HTTP and HTTPS listeners and checks the certificate
 * authority behind them, the record kept of what arrived, and the scripted answers, delays and
 * drops. Requests go out through one helper, so a failed exchange shows as a non-null error and an
 * HTTP refusal as a status. The peers number requests per endpoint, so the order of the posts
 * inside a test decides which scripted fault meets which post. The same traffic is checked twice,
 * in memory and in a file in the peers' folder, because the two records differ in what they
 * reveal.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <fstream>

#include <nlohmann/json.hpp>

#include "PeersFixture.h"
#include "ReportingService.h"
#include "Requests/ZVHTTPClient.h"

namespace fs = std::filesystem;
using peers::PeerServer;
using peers::PeerServerCertificate;

namespace {

// Entries come back in file order, one per line. A missing file gives an empty vector, because the
// first getline already fails; a line that is not JSON throws and so fails the calling test.
std::vector<nlohmann::json> fileRecord(const fs::path& folder) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(folder / "requests.jsonl");
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

// Look at the response's error before its status: a refused certificate, a timeout or a cut
// connection is reported there, while answers such as 404 or 503 leave it null and show in status.
ZVHTTPResponse postTo(const std::string& url, const std::string& body,
                      std::vector<std::pair<std::string, std::string>> headers = {}) {
    ZVHTTPRequest request;
    request.method = "POST";
    request.url = url;
    request.body = body;
    request.headers = std::move(headers);
    return ZVHTTPClient::send(request);
}

// The search begins after the given position, so -1 covers the extension list from its start. The
// result is an index, where 0 is a valid hit and a negative number means absent, hence the
// comparison with >= 0.
bool hasExtension(X509* cert, int nid) {
    return X509_get_ext_by_NID(cert, nid, -1) >= 0;
}

}  // namespace

class PeerServerTests : public PeersFixture {
protected:
    void TearDown() override {
        // The cap is not tied to the fixture object and would carry over into later tests. Lifting
        // it here also covers a test that an ASSERT ended early.
        ZVHTTPClient::setTimeoutCapForTesting(std::nullopt);
        PeersFixture::TearDown();
    }
    std::string reportURL(const std::string& listener = PeerServer::kHttps) const {
        return baseURL(listener) + peers::ReportingService::kJsonPath;
    }
};

TEST_F(PeerServerTests, AuthorityIsARealTwoLevelCA) {
    auto& ca = peers().authority();
    X509* root = ca.root().get();
    // The exact 1 matters: OpenSSL returns other non-zero values for certificates it accepts as a
    // CA on weaker grounds, such as an old self-signed version 1 certificate. 1 stands for a
    // version 3 certificate whose basic constraints say CA.
    EXPECT_EQ(X509_check_ca(root), 1);
    EXPECT_TRUE(X509_get_key_usage(root) & KU_KEY_CERT_SIGN);
    EXPECT_TRUE(hasExtension(root, NID_subject_key_identifier));
    EXPECT_GE(EVP_PKEY_get_bits(X509_get0_pubkey(root)), 2048);
    EXPECT_EQ(X509_get_signature_nid(root), NID_sha256WithRSAEncryption);

    // The issued server certificate verifies up to the root through the intermediate.
    auto issued = ca.serverIdentity(PeerServerCertificate::Issued);
    X509_STORE* store = X509_STORE_new();
    // The store takes its own reference to the root, so freeing the store below leaves the
    // authority's certificate alive.
    X509_STORE_add_cert(store, root);
    // Certificates in this stack may help to build the chain but are not trust anchors, so
    // verification has to reach the root in the store.
    STACK_OF(X509)* untrusted = sk_X509_new_null();
    sk_X509_push(untrusted, ca.intermediate().get());
    X509_STORE_CTX* context = X509_STORE_CTX_new();
    X509_STORE_CTX_init(context, store, issued.certificate.get(), untrusted);
    EXPECT_EQ(X509_verify_cert(context), 1);
    // The context holds plain pointers to the store and the stack, so it goes first.
    X509_STORE_CTX_free(context);
    // This frees the stack alone. sk_X509_pop_free would also release the intermediate, which
    // still belongs to the authority.
    sk_X509_free(untrusted);
    X509_STORE_free(store);
    // These calls return 1 for a match, 0 for none and a negative number on error, so the result
    // is compared with 1 and not merely tested for truth. The address needs its own check because
    // it is matched against IP entries, not host names.
    EXPECT_EQ(X509_check_host(issued.certificate.get(), "localhost", 0, 0, nullptr), 1);
    EXPECT_EQ(X509_check_ip_asc(issued.certificate.get(), "127.0.0.1", 0), 1);

    auto reissued = ca.serverIdentity(PeerServerCertificate::Reissued);
    auto newKey = ca.serverIdentity(PeerServerCertificate::NewKey);
    auto selfSigned = ca.serverIdentity(PeerServerCertificate::SelfSigned);
    EXPECT_EQ(EVP_PKEY_eq(reissued.key.get(), issued.key.get()), 1);
    // Same key but another serial number: this is what tells a renewed certificate from the issued
    // one itself.
    EXPECT_NE(ASN1_INTEGER_cmp(X509_get0_serialNumber(reissued.certificate.get()),
                               X509_get0_serialNumber(issued.certificate.get())),
              0);
    EXPECT_NE(EVP_PKEY_eq(newKey.key.get(), issued.key.get()), 1);
    // Equal subject and issuer names only show that the certificate claims to be its own issuer;
    // the signature check with its own key below proves it.
    EXPECT_EQ(X509_NAME_cmp(X509_get_subject_name(selfSigned.certificate.get()),
                            X509_get_issuer_name(selfSigned.certificate.get())),
              0);
    EXPECT_EQ(X509_verify(selfSigned.certificate.get(), selfSigned.key.get()), 1);

    // PEM files for people and tools; keys readable by their owner only.
    for (const char* name : {"root-ca.pem", "intermediate-ca.pem", "ca-chain.pem", "server-chain.pem"})
        EXPECT_TRUE(fs::exists(peersFolder() / name)) << name;
    // Masking with perms::all drops the set-id and sticky bits, so exactly mode 0600 is compared.
    EXPECT_EQ(fs::status(peersFolder() / "root-ca.key").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // A second start over the same folder keeps the authority.
    auto again = peers::PeerCertificateAuthority::openOrCreate(peersFolder());
    EXPECT_EQ(X509_cmp(again->root().get(), root), 0);
    // The server certificates must survive a restart as well. If they were made afresh at each
    // start, this one would differ even under an unchanged root.
    EXPECT_EQ(X509_cmp(again->serverIdentity(PeerServerCertificate::NewKey).certificate.get(),
                       newKey.certificate.get()),
              0);
}

TEST_F(PeerServerTests, HttpsListenersPresentTheirCertificates) {
    // Only the root is trusted: the issued listener must send its intermediate.
    EXPECT_EQ(postTo(reportURL(), "{}").error, nullptr);
    EXPECT_EQ(postTo(reportURL(PeerServer::kHttpsReissued), "{}").error, nullptr);
    EXPECT_EQ(postTo(reportURL(PeerServer::kHttpsNewKey), "{}").error, nullptr);
    ZVHTTPResponse selfSigned = postTo(reportURL(PeerServer::kHttpsSelfSigned), "{}");
    // An ASSERT, because the next line dereferences the error.
    ASSERT_NE(selfSigned.error, nullptr);
    EXPECT_EQ(selfSigned.error->code, NSURLErrorServerCertificateUntrusted);
    EXPECT_EQ(postTo(reportURL(PeerServer::kHttp), "{}").status, 200);
}

TEST_F(PeerServerTests, RecordsEveryRequestExactlyInMemoryAndRedactedInItsFile) {
    // Secrets sit at the top level and in an object inside an array, next to a numeric code, so
    // redaction has to walk the whole tree and look at value types.
    std::string body = R"({"type":"enroll","identity":"alice","password":"hunter2","psk":"s3cret",)"
                       R"("nested":[{"challenge":"Y2hhbGxlbmdl","code":2}],"preSharedKey":"k"})";
    ZVHTTPResponse answer = postTo(reportURL() + "?authCode=abc&x=1", body, {{"Authorization", "Bearer t0ken"}});
    ASSERT_EQ(answer.error, nullptr);
    EXPECT_EQ(postTo(baseURL() + "/nowhere", "x").status, 404);

    auto received = peers().record().requests();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].body, body);  // byte for byte
    EXPECT_EQ(received[0].endpoint, "report");
    EXPECT_EQ(received[0].requestNumber, 1);
    EXPECT_EQ(received[0].scheme, "https");
    // Sent as "Authorization" and asked for in lower case: the lookup ignores case.
    EXPECT_EQ(received[0].header("authorization"), "Bearer t0ken");
    // A request that no endpoint serves is still recorded, with an empty endpoint name.
    EXPECT_EQ(received[1].endpoint, "");

    auto lines = fileRecord(peersFolder());
    ASSERT_EQ(lines.size(), 2u);
    const auto& line = lines[0];
    for (const char* key : {"time", "scheme", "method", "path", "headers", "body"}) EXPECT_TRUE(line.contains(key)) << key;
    EXPECT_EQ(line["method"], "POST");
    // The path leaves out the query, which is found in the target field instead.
    EXPECT_EQ(line["path"], "/reports");
    // Searching the whole serialized entry catches a secret in whichever field it might land.
    std::string text = line.dump();
    for (const char* secret : {"hunter2", "s3cret", "Y2hhbGxlbmdl", "t0ken", "abc"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    // The body keeps its order, only the secrets change.
    EXPECT_EQ(line["body"].get<std::string>().rfind(R"({"type":"enroll","identity":"alice","password":"<redacted>")", 0), 0u)
        << line["body"];
    auto recordedBody = nlohmann::json::parse(line["body"].get<std::string>());
    EXPECT_EQ(recordedBody["identity"], "alice");
    EXPECT_EQ(recordedBody["password"], "<redacted>");
    EXPECT_EQ(recordedBody["nested"][0]["challenge"], "<redacted>");
    EXPECT_EQ(recordedBody["nested"][0]["code"], 2);  // numbers are no secrets
    EXPECT_EQ(line["target"], "/reports?authCode=<redacted>&x=1");
}

TEST_F(PeerServerTests, FaultsFollowTheScriptPerEndpointAndRequestNumber) {
    const std::string html = "<html><body>Internal error</body></html>";
    answerRequest("report", 2, 500, "text/html", html);
    // Status and content type are left unset, so the usual 200 stays and only the body is
    // replaced, here by JSON cut off in the middle.
    answerRequest("report", 3, std::nullopt, std::nullopt, "{\"status\": ");

    ZVHTTPResponse first = postTo(reportURL(), "{}");
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.contentType, "application/json");
    ZVHTTPResponse second = postTo(reportURL(), "{}");
    EXPECT_EQ(second.status, 500);
    EXPECT_EQ(second.contentType, "text/html");
    EXPECT_EQ(second.body, html);
    ZVHTTPResponse third = postTo(reportURL(), "{}");
    EXPECT_EQ(third.status, 200);
    EXPECT_EQ(third.body, "{\"status\": ");
    // The XML sink counts its own requests.
    EXPECT_EQ(postTo(baseURL() + peers::ReportingService::kXmlPath, "<x/>").status, 200);

    // peers.json is read at every request: a change counts at once.
    std::ofstream(peersFolder() / "peers.json")
        << R"({"answers": {"report": {"status": 202, "body": "thanks"}}, "faults": [{"endpoint": "reportXML", "request": 2, "status": 503}]})";
    // This is the fourth request to "report", past the scripted numbers 2 and 3, so the general
    // answer from the file applies.
    ZVHTTPResponse configured = postTo(reportURL(), "{}");
    EXPECT_EQ(configured.status, 202);
    EXPECT_EQ(configured.body, "thanks");
    EXPECT_EQ(configured.contentType, "application/json");
    // The earlier XML post was number 1, so this one is number 2 and meets the fault, although
    // "report" has already counted four.
    EXPECT_EQ(postTo(baseURL() + peers::ReportingService::kXmlPath, "<x/>").status, 503);
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next post. With an unreadable file the built-in 200 returns, not the 202 configured before.
    std::ofstream(peersFolder() / "peers.json") << "{ not json";
    EXPECT_EQ(postTo(reportURL(), "{}").status, 200);
}

TEST_F(PeerServerTests, DelaysAndDroppedConnectionsFailTheExchange) {
    // The cap of 1 lies far below the delay of 30, so the client gives up while the peer is still
    // waiting.
    ZVHTTPClient::setTimeoutCapForTesting(1);
    delayRequest("report", 1, 30);
    dropRequest("report", 2);
    dropRequest("reportXML", std::nullopt);

    ZVHTTPResponse timedOut = postTo(reportURL(), "{}");
    ASSERT_NE(timedOut.error, nullptr);
    EXPECT_EQ(timedOut.error->code, NSURLErrorTimedOut);
    ZVHTTPResponse cut = postTo(reportURL(), "{}");
    ASSERT_NE(cut.error, nullptr);
    EXPECT_EQ(cut.error->code, NSURLErrorNetworkConnectionLost);
    ZVHTTPResponse cutPlain = postTo(baseURL(PeerServer::kHttp) + peers::ReportingService::kXmlPath, "<x/>");
    ASSERT_NE(cutPlain.error, nullptr);
    EXPECT_EQ(cutPlain.error->code, NSURLErrorNetworkConnectionLost);
    // The delayed request counts although its wait has not ended, so recording comes before the
    // fault is played.
    EXPECT_EQ(peers().record().requestsTo("report").size(), 2u);
    // Stopping releases the request still waiting in its delay (no hang at tear-down).
}
