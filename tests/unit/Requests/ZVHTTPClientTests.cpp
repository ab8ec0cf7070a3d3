/*
 * Runs ZVHTTPClient against small HTTP and HTTPS servers inside the test process and checks the
 * response, the error code and how many requests arrived. A shared test authority issues the
 * server certificates, and a test makes its root trusted, or leaves it untrusted, before it sends.
 * Each server runs on its own thread with handlers that echo, redirect, stall or trickle, and it
 * is stopped and joined when it leaves scope. A hit count that stays at zero is the proof that a
 * refused request never reached the server.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/ssl.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "PeersFixture.h"
#include "PkiTestAuthority.h"
#include "Requests/ZVHTTPClient.h"
#include "SimMacFixture.h"
#include "platform/Keychain.h"
#include "platform/Paths.h"
#include "platform/TrustStore.h"

namespace fs = std::filesystem;

namespace {

// A root, and a server certificate it issued for localhost and 127.0.0.1.
struct ServerPki {
    // Declared ahead of the certificates because members are initialised in this order and the
    // constructor body signs with the root and the server key.
    pki::TestAuthority root = pki::TestAuthority::make("HTTP Client Test Root", 0);
    // Both certificates are made for this one key, so a TLS server can pair it with whichever
    // certificate it is given.
    pki::TestKey serverKey = pki::TestKey::shared(1);
    pki::TestCertificate serverCert;
    pki::TestCertificate otherNameCert;  // names another host only
    ServerPki() {
        pki::CertificateOptions options;
        options.subject = {{"CN", "localhost"}};
        options.serial = {0x20};
        options.subjectAltNames = {"DNS:localhost", "IP:127.0.0.1"};
        options.extendedKeyUsage = "serverAuth";
        serverCert = pki::makeCertificate(serverKey, options, &root.certificate, &root.key);
        // The options are used again, so the second certificate keeps the serverAuth usage and the
        // issuer. It differs in its names and serial number, which leaves the host name as the
        // reason for a client to reject it.
        options.subject = {{"CN", "elsewhere.example"}};
        options.serial = {0x21};
        options.subjectAltNames = {"DNS:elsewhere.example"};
        otherNameCert = pki::makeCertificate(serverKey, options, &root.certificate, &root.key);
    }
    // One instance for the whole process: the root that a test adds to the trusted ones must be
    // the same that signed the server's certificate.
    static const ServerPki& shared() {
        static const ServerPki instance;
        return instance;
    }
};

// A small TLS (or plain) server on a free port of 127.0.0.1, served from a thread of its own.
class TestServer {
public:
    // Registers its handlers, binds, then starts the accept loop, and returns once that loop runs,
    // so a test can send at once. The certificate counts only with tls set, and null means the one
    // for localhost.
    explicit TestServer(bool tls, const pki::TestCertificate* certificate = nullptr) {
        if (tls) {
            const ServerPki& p = ServerPki::shared();
            server_ = std::make_unique<httplib::SSLServer>((certificate ? *certificate : p.serverCert).get(),
                                                           p.serverKey.get());
        } else {
            server_ = std::make_unique<httplib::Server>();
        }
        server_->Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            // Counted on arrival, before any waiting, so a request that later times out on the
            // client's side is counted as well.
            ++hits;
            // Stored before the answer goes out, so a test can look at it once send() has returned
            // with that answer.
            lastRequest = req;
            res.status = 201;
            res.set_content("echo:" + req.body, "text/plain; charset=utf-8");
        });
        server_->Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            ++hits;
            std::unique_lock<std::mutex> lock(mutex_);
            // Outlasts the client's time-out in the tests, but ends as soon as the destructor sets
            // the flag. The predicate also covers a notification that came before the wait began,
            // which would otherwise be missed.
            released_.wait_for(lock, std::chrono::seconds(20), [this] { return stopping_; });
            res.set_content("late", "text/plain");
        });
        // A redirect to "target", with the status given (302 when none).
        auto redirect = [this](const httplib::Request& req, httplib::Response& res) {
            ++hits;
            // The status comes from the query, so one handler serves all the redirect kinds:
            // "/to?status=307&target=..." answers 307.
            int status = req.has_param("status") ? std::stoi(req.get_param_value("status")) : 302;
            res.set_redirect(req.get_param_value("target"), status);
        };
        server_->Get("/loop", [this](const httplib::Request&, httplib::Response& res) {
            ++hits;
            res.set_redirect("/loop");
        });
        server_->Get("/to", redirect);
        // Needed for POST too, because the https redirect test starts with a POST, while the plain
        // http one does not.
        server_->Post("/to", redirect);
        server_->Get("/big", [this](const httplib::Request& req, httplib::Response& res) {
            ++hits;
            // The body has exactly the requested number of bytes, which lets a test hit the
            // client's limit and then pass it by one.
            res.set_content(std::string(std::stoul(req.get_param_value("size")), 'b'), "application/octet-stream");
        });
        // 20 bytes, one every 100 ms.
        server_->Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
            ++hits;
            res.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
                // Sends for about two seconds in all, with gaps far below the one-second time-out.
                // Asking stopped() on each turn lets the server shut down before the 20 bytes are
                // out.
                for (int i = 0; i < 20 && !stopped(); ++i) {
                    sink.write("t", 1);
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                sink.done();
                return true;
            });
        });
        // A few bytes, then nothing until the server stops.
        server_->Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            ++hits;
            res.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
                // The client gets headers and five bytes before the silence, so the time-out has
                // to strike in the middle of a body and not while waiting for the answer.
                sink.write("begun", 5);
                std::unique_lock<std::mutex> lock(mutex_);
                released_.wait_for(lock, std::chrono::seconds(20), [this] { return stopping_; });
                // Ends the transfer as failed, so that what was sent is not closed off as a
                // complete body.
                return false;
            });
        });
        server_->Get("/file", [this](const httplib::Request&, httplib::Response& res) {
            ++hits;
            res.set_content("file body", "application/octet-stream");
        });
        // Binding comes before the thread starts, so the port is known without waiting for the
        // thread, and url() can use it as soon as the constructor returns.
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        // stop() only stops a server that already runs its accept loop.
        while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The order matters: the flag is set and the waiting handlers are woken before the server is
    // stopped and its thread joined. Otherwise a handler in /slow or /stall could hold up the join
    // until its 20 seconds are over.
    ~TestServer() {
        {
            // The flag changes under the mutex so that a handler cannot check it, miss the change
            // and then go to sleep after the notification. The inner scope frees the mutex again
            // for the woken handlers.
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        released_.notify_all();
        server_->stop();
        thread_.join();
    }
    std::string url(const std::string& scheme, const std::string& path, const std::string& host = "localhost") const {
        return scheme + "://" + host + ":" + std::to_string(port_) + path;
    }
    // Valid only for a server built with tls set, since the cast is not checked.
    SSL_CTX* sslContext() const { return static_cast<httplib::SSLServer*>(server_.get())->ssl_context(); }
    // Takes the mutex itself, which is not recursive, so it must not be called by code that
    // already holds it.
    bool stopped() {
        std::lock_guard<std::mutex> lock(mutex_);
        return stopping_;
    }

    // Atomic because handlers on the server's threads raise it while the test's thread reads it.
    std::atomic<int> hits{0};
    httplib::Request lastRequest;

private:
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool stopping_ = false;
};

void appendSystemRoot(const pki::TestCertificate& cert) {
    PeersFixture::addSystemRoot(cert.pem());
}

ZVHTTPRequest post(const std::string& url, const std::string& body) {
    ZVHTTPRequest request;
    request.method = "POST";
    request.url = url;
    request.body = body;
    return request;
}

}  // namespace

class ZVHTTPClientTests : public SimMacFixture {
protected:
    void TearDown() override {
        // The cap belongs to the client class and not to a request, so without this it would stay
        // in force for the following tests.
        ZVHTTPClient::setTimeoutCapForTesting(std::nullopt);
        SimMacFixture::TearDown();
    }
};

TEST_F(ZVHTTPClientTests, PostsOverHttpsToAServerOfATrustedSystemRoot) {
    appendSystemRoot(ServerPki::shared().root.certificate);
    TestServer server(true);
    // Large enough that a client would otherwise ask "Expect: 100-continue" first.
    std::string body = "{\"a\":\"" + std::string(4096, 'x') + "\"}";
    ZVHTTPRequest request = post(server.url("https", "/echo"), body);
    request.headers = {{"X-Test", "yes"}};

    ZVHTTPResponse response = ZVHTTPClient::send(request);

    // On a failure the description is printed. That expression is evaluated only when the
    // assertion fails, so it does not touch a null error.
    ASSERT_EQ(response.error, nullptr) << response.error->description();
    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.contentType, "text/plain; charset=utf-8");
    EXPECT_EQ(response.body, "echo:" + body);
    EXPECT_EQ(server.lastRequest.body, body);
    EXPECT_EQ(server.lastRequest.get_header_value("X-Test"), "yes");
    EXPECT_FALSE(server.lastRequest.has_header("Expect"));
}

TEST_F(ZVHTTPClientTests, TrustsOnlyTheMacsAnchors) {
    TestServer server(true);
    // Nothing trusted: not even the host's bundle or OpenSSL's default locations stand in.
    fs::path hostBundle = root() / "host-bundle.pem";
    // Puts the right root into the file that SSL_CERT_FILE will name. A client that fell back to
    // OpenSSL's defaults would then succeed, and the test would fail.
    pki::writeFile(hostBundle, ServerPki::shared().root.certificate.pem());
    ::setenv("SSL_CERT_FILE", hostBundle.c_str(), 1);
    ::setenv("SSL_CERT_DIR", root().c_str(), 1);
    ZVHTTPResponse untrusted = ZVHTTPClient::send(post(server.url("https", "/echo"), "x"));
    ASSERT_NE(untrusted.error, nullptr);
    EXPECT_EQ(untrusted.error->domain, NSURLErrorDomain);
    EXPECT_EQ(untrusted.error->code, NSURLErrorServerCertificateUntrusted);
    EXPECT_EQ(untrusted.status, 0);
    // The handshake breaks off before the request is sent, so the handler is never reached and the
    // body stays with the client.
    EXPECT_EQ(server.hits, 0);
    ::unsetenv("SSL_CERT_FILE");
    ::unsetenv("SSL_CERT_DIR");

    // A root the System keychain trusts for SSL counts; a denied one does not.
    const auto& root = ServerPki::shared().root.certificate;
    auto system = platform::Keychain::system();
    ASSERT_EQ(system->addCertificate(root.der()), 0);
    // Being in the keychain is not enough: with a deny setting the same root is turned down. The
    // setting refers to the certificate by its SHA-1 fingerprint.
    ASSERT_EQ(system->setTrustSetting({root.sha1UpperHex(), "admin", "deny", {}}), 0);
    EXPECT_NE(ZVHTTPClient::send(post(server.url("https", "/echo"), "x")).error, nullptr);
    // Replaces the deny setting for the same certificate and domain, and the very same request now
    // goes through.
    ASSERT_EQ(system->setTrustSetting({root.sha1UpperHex(), "admin", "trustRoot", {"ssl"}}), 0);
    ZVHTTPResponse trusted = ZVHTTPClient::send(post(server.url("https", "/echo"), "x"));
    EXPECT_EQ(trusted.error, nullptr);
    EXPECT_EQ(trusted.status, 201);
}

TEST_F(ZVHTTPClientTests, ChecksTheServerName) {
    appendSystemRoot(ServerPki::shared().root.certificate);
    TestServer right(true);
    EXPECT_EQ(ZVHTTPClient::send(post(right.url("https", "/echo", "127.0.0.1"), "x")).error, nullptr);
    // This certificate comes from the same trusted root, so the name alone can be at fault. The
    // client reports it with the same code as an untrusted issuer.
    TestServer wrong(true, &ServerPki::shared().otherNameCert);
    ZVHTTPResponse response = ZVHTTPClient::send(post(wrong.url("https", "/echo"), "x"));
    ASSERT_NE(response.error, nullptr);
    EXPECT_EQ(response.error->code, NSURLErrorServerCertificateUntrusted);
    EXPECT_EQ(wrong.hits, 0);
}

TEST_F(ZVHTTPClientTests, EveryExchangeHandshakesAfresh) {
    appendSystemRoot(ServerPki::shared().root.certificate);
    TestServer server(true);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(ZVHTTPClient::send(post(server.url("https", "/echo"), "x")).error, nullptr);
    EXPECT_EQ(server.hits, 3);
    // Hits count resumed sessions on the server's side, and the next line counts finished
    // handshakes. Three requests with three handshakes and no hit mean that neither a connection
    // nor a session was used again.
    EXPECT_EQ(SSL_CTX_sess_hits(server.sslContext()), 0);
    EXPECT_EQ(SSL_CTX_sess_accept_good(server.sslContext()), 3);
}

TEST_F(ZVHTTPClientTests, OtherSchemesSendNothingAndSayWhy) {
    TestServer server(false);
    // The schemes in capitals check that the spelling makes no difference to the refusal.
    for (const std::string& url : {std::string("ftp://127.0.0.1/x"), std::string("file:///etc/passwd"),
                                  std::string("gopher://localhost/"), std::string("FILE:///etc/hosts"),
                                  std::string("ldap://127.0.0.1/")}) {
        SCOPED_TRACE(url);
        auto before = logLines().size();
        ZVHTTPResponse response = ZVHTTPClient::send(post(url, "secret body"));
        ASSERT_NE(response.error, nullptr);
        EXPECT_EQ(response.error->code, NSURLErrorUnsupportedURL);
        EXPECT_EQ(response.status, 0);
        auto lines = logLines();
        // Exactly one line for each refused address, counted from just before the send.
        ASSERT_EQ(lines.size(), before + 1);
        EXPECT_NE(lines.back().find("only http and https"), std::string::npos) << lines.back();
    }
    ZVHTTPResponse noScheme = ZVHTTPClient::send(post("127.0.0.1/echo", "x"));
    ASSERT_NE(noScheme.error, nullptr);
    // An address without a scheme is a malformed one, which has a code of its own, apart from the
    // unsupported schemes above.
    EXPECT_EQ(noScheme.error->code, NSURLErrorBadURL);
    EXPECT_EQ(server.hits, 0);
}

TEST_F(ZVHTTPClientTests, RedirectsStayWithinHttpAndHttps) {
    TestServer server(false);
    ZVHTTPRequest request;
    // The first address is plain http and passes the check; it is the redirect's target that has
    // to be refused.
    request.url = server.url("http", "/to?target=file:///etc/passwd");
    request.followRedirects = true;
    ZVHTTPResponse refused = ZVHTTPClient::send(request);
    ASSERT_NE(refused.error, nullptr);
    EXPECT_EQ(refused.error->code, NSURLErrorUnsupportedURL);
    // A password file has an entry starting with "root:", so its absence shows that the file's
    // content did not get into the answer.
    EXPECT_EQ(refused.body.find("root:"), std::string::npos);
    EXPECT_TRUE(logContains("Redirect not followed: only http and https are allowed"));

    request.url = server.url("http", "/to?target=" + server.url("http", "/file"));
    ZVHTTPResponse followed = ZVHTTPClient::send(request);
    EXPECT_EQ(followed.error, nullptr);
    EXPECT_EQ(followed.body, "file body");

    // With following switched off a redirect is an ordinary answer: the 302 is handed to the
    // caller and is no error.
    request.followRedirects = false;
    ZVHTTPResponse notFollowed = ZVHTTPClient::send(request);
    EXPECT_EQ(notFollowed.error, nullptr);
    EXPECT_EQ(notFollowed.status, 302);
}

// What an https request sends (a password, a sign-on code) is never repeated over plain http,
// whatever the redirect; https to https is followed for a few hops.
TEST_F(ZVHTTPClientTests, RedirectsOfAnHttpsRequestStayOnHttps) {
    appendSystemRoot(ServerPki::shared().root.certificate);
    TestServer secure(true);
    TestServer plain(false);
    for (int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        ZVHTTPRequest request = post(secure.url("https", "/to?status=" + std::to_string(status) + "&target=" +
                                                             plain.url("http", "/echo")),
                                     "password=secret");
        request.followRedirects = true;
        ZVHTTPResponse refused = ZVHTTPClient::send(request);
        ASSERT_NE(refused.error, nullptr);
        EXPECT_EQ(refused.error->domain, NSURLErrorDomain);
        EXPECT_EQ(refused.error->code, NSURLErrorUnsupportedURL);
        // Checked on each turn although the count is never reset: it has to stay at zero through
        // all five statuses.
        EXPECT_EQ(plain.hits, 0);

        // The target depends on the status. After 301, 302 and 303 the client goes on with a GET,
        // which /file answers; after 307 and 308 it repeats the POST with its body, which /echo
        // sends back as "echo:password=secret".
        request.url = secure.url("https", "/to?status=" + std::to_string(status) + "&target=" +
                                              secure.url("https", status == 307 || status == 308 ? "/echo" : "/file"));
        ZVHTTPResponse followed = ZVHTTPClient::send(request);
        ASSERT_EQ(followed.error, nullptr) << followed.error->description();
        EXPECT_EQ(followed.body, status == 307 || status == 308 ? "echo:password=secret" : "file body");
    }
    EXPECT_TRUE(logContains("Redirect not followed: a request to an https address follows only https redirects"));

    // A server leading on without end is left after a few hops.
    ZVHTTPRequest loop;
    loop.url = secure.url("https", "/loop");
    loop.followRedirects = true;
    int before = secure.hits;
    ZVHTTPResponse endless = ZVHTTPClient::send(loop);
    ASSERT_NE(endless.error, nullptr);
    EXPECT_EQ(endless.error->code, NSURLErrorHTTPTooManyRedirects);
    // The first request and at most five followed redirects make six. It is an upper bound, so a
    // client giving up sooner passes as well.
    EXPECT_LE(secure.hits - before, 6);
}

// An answer read into memory is bounded; one streamed into a file is not.
TEST_F(ZVHTTPClientTests, AnAnswerInMemoryStopsPastItsLimit) {
    TestServer server(false);
    ZVHTTPRequest request;
    // The limit itself is still allowed; the first size to be refused is one byte more.
    request.url = server.url("http", "/big?size=" + std::to_string(ZVHTTPClient::kMaxBodyBytes));
    ZVHTTPResponse atLimit = ZVHTTPClient::send(request);
    ASSERT_EQ(atLimit.error, nullptr);
    EXPECT_EQ(atLimit.body.size(), ZVHTTPClient::kMaxBodyBytes);

    request.url = server.url("http", "/big?size=" + std::to_string(ZVHTTPClient::kMaxBodyBytes + 1));
    ZVHTTPResponse past = ZVHTTPClient::send(request);
    ASSERT_NE(past.error, nullptr);
    EXPECT_EQ(past.error->domain, NSURLErrorDomain);
    EXPECT_EQ(past.error->code, NSURLErrorDataLengthExceedsMaximum);
    // The part read before the limit was passed is dropped, so a caller cannot take it for a whole
    // answer.
    EXPECT_TRUE(past.body.empty());

    // Keeps the address with the oversized body and changes only where the answer goes, so the
    // output file alone makes it succeed.
    request.outputPath = (root() / "large.bin").string();
    ASSERT_EQ(ZVHTTPClient::send(request).error, nullptr);
    EXPECT_EQ(fs::file_size(root() / "large.bin"), ZVHTTPClient::kMaxBodyBytes + 1);
}

// The time-out is an idle one: a transfer that keeps arriving outlasts it, one that stops does not.
TEST_F(ZVHTTPClientTests, TheTimeOutEndsOnlyAStalledTransfer) {
    // One second lies between the trickle's gaps of 100 ms and its total of about two seconds. A
    // limit on the whole transfer would cut it off, while an idle limit lets it finish.
    ZVHTTPClient::setTimeoutCapForTesting(1);
    TestServer server(false);
    ZVHTTPRequest trickle;
    trickle.url = server.url("http", "/trickle");
    trickle.outputPath = (root() / "installer.pkg").string();
    ZVHTTPResponse arrived = ZVHTTPClient::send(trickle);
    ASSERT_EQ(arrived.error, nullptr) << arrived.error->description();
    EXPECT_EQ(fs::file_size(root() / "installer.pkg"), 20u);

    ZVHTTPRequest stall;
    stall.url = server.url("http", "/stall");
    ZVHTTPResponse stalled = ZVHTTPClient::send(stall);
    ASSERT_NE(stalled.error, nullptr);
    EXPECT_EQ(stalled.error->domain, NSURLErrorDomain);
    EXPECT_EQ(stalled.error->code, NSURLErrorTimedOut);
}

TEST_F(ZVHTTPClientTests, TransportFailuresBecomeErrors) {
    ZVHTTPClient::setTimeoutCapForTesting(1);
    TestServer server(false);
    ZVHTTPRequest slow;
    slow.url = server.url("http", "/slow");
    ZVHTTPResponse timedOut = ZVHTTPClient::send(slow);
    ASSERT_NE(timedOut.error, nullptr);
    EXPECT_EQ(timedOut.error->code, NSURLErrorTimedOut);
    // No status line had arrived when the time ran out, so the status keeps its zero.
    EXPECT_EQ(timedOut.status, 0);

    // A port nobody listens on: take one and close it again.
    int port = 0;
    {
        int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        // The port stays zero here, which asks the system for a free one; getsockname then tells
        // which it chose. The socket never listens, and it is closed before the request is made.
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
        port = ntohs(address.sin_port);
        ::close(probe);
    }
    ZVHTTPResponse refused = ZVHTTPClient::send(post("http://127.0.0.1:" + std::to_string(port) + "/", "x"));
    ASSERT_NE(refused.error, nullptr);
    EXPECT_EQ(refused.error->code, NSURLErrorCannotConnectToHost);
}

TEST_F(ZVHTTPClientTests, StreamsTheBodyIntoANewPrivateFileOnly) {
    TestServer server(false);
    fs::path target = root() / "download.bin";
    ZVHTTPRequest request;
    request.url = server.url("http", "/file");
    request.outputPath = target.string();
    ZVHTTPResponse response = ZVHTTPClient::send(request);
    ASSERT_EQ(response.error, nullptr);
    // The content goes to the file instead of the response, so the body in memory stays empty.
    EXPECT_TRUE(response.body.empty());
    EXPECT_EQ(pki::readFile(target), pki::Bytes({'f', 'i', 'l', 'e', ' ', 'b', 'o', 'd', 'y'}));
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // Read and write for the owner and nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // An existing file or a planted link is never written through.
    int hitsBefore = server.hits;
    // The first download has left its file at this path, so sending the same request again has to
    // fail.
    EXPECT_EQ(ZVHTTPClient::send(request).error->code, NSURLErrorCannotCreateFile);
    fs::path victim = root() / "victim";
    pki::writeFile(victim, std::string("keep"));
    fs::path link = root() / "link.bin";
    fs::create_symlink(victim, link);
    request.outputPath = link.string();
    EXPECT_EQ(ZVHTTPClient::send(request).error->code, NSURLErrorCannotCreateFile);
    EXPECT_EQ(pki::readFile(victim), pki::Bytes({'k', 'e', 'e', 'p'}));
    // Both refusals came before anything was sent, as the unchanged count shows.
    EXPECT_EQ(server.hits, hitsBefore);

    // A failed transfer leaves no partial file behind.
    ZVHTTPClient::setTimeoutCapForTesting(1);
    ZVHTTPRequest slow;
    slow.url = server.url("http", "/slow");
    slow.outputPath = (root() / "partial.bin").string();
    // The server holds its answer back past the time-out, so the transfer fails after the output
    // path was accepted, and the path must be free again afterwards.
    EXPECT_NE(ZVHTTPClient::send(slow).error, nullptr);
    EXPECT_FALSE(fs::exists(root() / "partial.bin"));
}
