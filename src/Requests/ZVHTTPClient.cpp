#include "Requests/ZVHTTPClient.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <memory>
#include <mutex>

#include "Utils/ZVUtils.h"
#include "platform/TrustStore.h"

namespace {

std::atomic<long> gTimeoutCap{0};

void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

ZVErrorPtr transportError(long code, const std::string& message, const std::string& detail = {}) {
    std::map<std::string, std::string> info{{"message", message}};
    if (!detail.empty()) info["detail"] = detail;
    return ZVMakeError(NSURLErrorDomain, code, std::move(info));
}

ZVErrorPtr errorForCurlCode(CURLcode code, const std::string& detail) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return transportError(NSURLErrorTimedOut, "The request timed out.", detail);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return transportError(NSURLErrorCannotFindHost, "A server with the specified hostname could not be found.",
                              detail);
    case CURLE_COULDNT_CONNECT:
        return transportError(NSURLErrorCannotConnectToHost, "Could not connect to the server.", detail);
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return transportError(NSURLErrorNetworkConnectionLost, "The network connection was lost.", detail);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        return transportError(NSURLErrorServerCertificateUntrusted, "The certificate for this server is invalid.",
                              detail);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
        return transportError(NSURLErrorSecureConnectionFailed,
                              "An SSL error has occurred and a secure connection to the server cannot be made.",
                              detail);
    case CURLE_UNSUPPORTED_PROTOCOL:
        return transportError(NSURLErrorUnsupportedURL, "unsupported URL", detail);
    case CURLE_URL_MALFORMAT:
        return transportError(NSURLErrorBadURL, "bad URL", detail);
    case CURLE_WRITE_ERROR:
        return transportError(NSURLErrorCannotWriteToFile, "cannot write file", detail);
    case CURLE_WEIRD_SERVER_REPLY:
        return transportError(NSURLErrorBadServerResponse, "bad server response", detail);
    case CURLE_TOO_MANY_REDIRECTS:
        return transportError(NSURLErrorHTTPTooManyRedirects, "too many HTTP redirects", detail);
    default:
        return transportError(NSURLErrorUnknown, "An unknown error occurred.", detail);
    }
}

// The URL's scheme in lower case; nothing when the URL does not parse as an absolute URL.
std::optional<std::string> schemeOf(const std::string& url) {
    CURLU* parsed = curl_url();
    if (!parsed) return std::nullopt;
    std::optional<std::string> scheme;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char* text = nullptr;
        if (curl_url_get(parsed, CURLUPART_SCHEME, &text, 0) == CURLUE_OK && text) {
            scheme = std::string(text);
            std::transform(scheme->begin(), scheme->end(), scheme->begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        }
        curl_free(text);
    }
    curl_url_cleanup(parsed);
    return scheme;
}

// A few hops, as a browser allows a link; more is a loop or a server leading us about.
constexpr long kMaxRedirects = 5;

// Where the body goes: memory (bounded), or the caller's new file.
struct Sink {
    std::string* body = nullptr;
    int fd = -1;
    bool tooLarge = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* userp) {
    auto* sink = static_cast<Sink*>(userp);
    size_t n = size * count;
    if (sink->fd < 0) {
        if (n > ZVHTTPClient::kMaxBodyBytes - sink->body->size()) {
            sink->tooLarge = true;
            return 0;  // tells libcurl to stop with a write error
        }
        sink->body->append(data, n);
        return n;
    }
    size_t written = 0;
    while (written < n) {
        ssize_t w = ::write(sink->fd, data + written, n - written);
        if (w < 0) {
            if (errno == EINTR) continue;
            return 0;  // tells libcurl to stop with a write error
        }
        written += static_cast<size_t>(w);
    }
    return n;
}

// The platform's request time-out is an idle one: the exchange ends when no byte has moved
// either way for that long. (libcurl's own low-speed limit averages over a window of several
// seconds, so right after a body was sent it would wait far longer than a short time-out.)
struct IdleWatch {
    std::chrono::seconds limit;
    curl_off_t moved = 0;
    std::chrono::steady_clock::time_point lastMove = std::chrono::steady_clock::now();
    bool expired = false;
};

int watchIdle(void* userp, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
    auto* watch = static_cast<IdleWatch*>(userp);
    const auto now = std::chrono::steady_clock::now();
    if (downloaded + uploaded != watch->moved) {
        watch->moved = downloaded + uploaded;
        watch->lastMove = now;
        return 0;
    }
    if (now - watch->lastMove < watch->limit) return 0;
    watch->expired = true;
    return 1;  // tells libcurl to stop
}

struct TlsSetup {
    std::string anchorsPEM;
    const std::function<void(void*)>* callerSetup = nullptr;
};

// A store holding exactly the given PEM certificates.
X509_STORE* storeOf(const std::string& pem) {
    X509_STORE* store = X509_STORE_new();
    if (!store) return nullptr;
    if (pem.empty()) return store;
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    STACK_OF(X509_INFO)* infos = bio ? PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr) : nullptr;
    if (infos) {
        for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
            X509_INFO* info = sk_X509_INFO_value(infos, i);
            if (info->x509) X509_STORE_add_cert(store, info->x509);
        }
        sk_X509_INFO_pop_free(infos, X509_INFO_free);
    }
    BIO_free(bio);
    return store;
}

// Replaces whatever verify locations libcurl set up with the Mac's anchors alone, then lets
// the caller add its own checks (pinning).
CURLcode setUpTls(CURL*, void* sslCtx, void* userp) {
    auto* setup = static_cast<TlsSetup*>(userp);
    X509_STORE* store = storeOf(setup->anchorsPEM);
    if (!store) return CURLE_SSL_CERTPROBLEM;
    SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(sslCtx), store);  // takes the store, frees the old one
    if (setup->callerSetup && *setup->callerSetup) {
        try {
            (*setup->callerSetup)(sslCtx);
        } catch (...) {
            return CURLE_SSL_CERTPROBLEM;
        }
    }
    return CURLE_OK;
}

struct CurlHandle {
    CURL* handle = curl_easy_init();
    curl_slist* headers = nullptr;
    ~CurlHandle() {
        curl_slist_free_all(headers);
        if (handle) curl_easy_cleanup(handle);
    }
};

}  // namespace

void ZVHTTPClient::setTimeoutCapForTesting(std::optional<long> seconds) {
    gTimeoutCap = seconds.value_or(0);
}

ZVHTTPResponse ZVHTTPClient::send(const ZVHTTPRequest& request) {
    ZVHTTPResponse response;
    initialiseOnce();

    std::optional<std::string> scheme = schemeOf(request.url);
    if (!scheme) {
        ZVUtils::TVLLOG(MyTNLogLevelError, "Request not sent: its URL is not an absolute URL");
        response.error = transportError(NSURLErrorBadURL, "bad URL");
        return response;
    }
    if (*scheme != "http" && *scheme != "https") {
        ZVUtils::TVLLOG(MyTNLogLevelError, "Request not sent: the scheme %@ is not allowed, only http and https are",
                        *scheme);
        response.error = transportError(NSURLErrorUnsupportedURL, "unsupported URL");
        return response;
    }

    CurlHandle curl;
    if (!curl.handle) {
        response.error = transportError(NSURLErrorUnknown, "An unknown error occurred.");
        return response;
    }
    CURL* h = curl.handle;

    Sink sink{&response.body, -1};
    if (request.outputPath) {
        sink.fd = ::open(request.outputPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (sink.fd < 0) {
            response.error = transportError(NSURLErrorCannotCreateFile, "cannot create file");
            return response;
        }
    }

    char errorBuffer[CURL_ERROR_SIZE] = {};
    TlsSetup tls{platform::TrustStore::trustedRootsPEM(), &request.sslContextSetup};

    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    const bool secure = *scheme == "https";
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // What a request to an https address sends (a password, a sign-on code, a report) is never
    // repeated in clear because a server answered 307 or 308 with an http address.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl_easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // Never the host's bundle or folder: the Mac's anchors from memory, and again, as the only
    // store, in the TLS set-up.
    curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    if (!tls.anchorsPEM.empty()) {
        curl_blob blob{tls.anchorsPEM.data(), tls.anchorsPEM.size(), CURL_BLOB_COPY};
        curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
    }
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, setUpTls);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &tls);

    // Connecting may take the time-out, and then the exchange goes on as long as bytes keep
    // moving; no total limit, so a large installer still arriving is not cut off.
    long timeout = request.timeoutSeconds > 0 ? request.timeoutSeconds : 60;
    if (long cap = gTimeoutCap.load(); cap > 0) timeout = std::min(timeout, cap);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, timeout);
    IdleWatch idle{std::chrono::seconds(timeout)};
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, watchIdle);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &idle);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

    if (request.followRedirects) {
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
    }

    // No "100-continue" round trip before a body.
    curl.headers = curl_slist_append(curl.headers, "Expect:");
    for (const auto& [name, value] : request.headers) {
        // "Name;" is libcurl's way to send a header with an empty value.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        curl.headers = curl_slist_append(curl.headers, line.c_str());
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, curl.headers);

    if (request.method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
        if (request.method == "POST") curl_easy_setopt(h, CURLOPT_POST, 1L);
        else curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        if (request.method == "POST" || !request.body.empty()) {
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
        }
    }

    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);

    CURLcode code = curl_easy_perform(h);

    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    response.status = status;
    char* contentType = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        response.contentType = contentType;

    if (sink.fd >= 0) ::close(sink.fd);
    // The URL's own scheme was checked above: only a redirect can name another.
    if (code == CURLE_UNSUPPORTED_PROTOCOL)
        ZVUtils::TVLLOG(MyTNLogLevelError, secure ? "Redirect not followed: a request to an https address follows "
                                                    "only https redirects"
                                                  : "Redirect not followed: only http and https are allowed");
    if (code != CURLE_OK) {
        std::string detail = errorBuffer[0] ? std::string(errorBuffer) : std::string(curl_easy_strerror(code));
        if (sink.tooLarge) {
            ZVUtils::TVLLOG(MyTNLogLevelError, "Answer not read: it is larger than %@ bytes",
                            std::to_string(ZVHTTPClient::kMaxBodyBytes));
            response.error = transportError(NSURLErrorDataLengthExceedsMaximum, "resource exceeds maximum size");
            response.body.clear();
        } else if (idle.expired) {
            response.error = transportError(NSURLErrorTimedOut, "The request timed out.", "no byte for the time-out");
        } else {
            response.error = errorForCurlCode(code, detail);
        }
        if (request.outputPath) ::unlink(request.outputPath->c_str());
    }
    return response;
}
