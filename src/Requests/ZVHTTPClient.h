#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Utils/ZVError.h"

// One HTTP exchange as the app's requests describe it.
struct ZVHTTPRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The platform's request time-out is an idle one: the exchange ends when connecting takes
    // longer, or when no byte moves for this long; a long transfer that keeps arriving goes on.
    long timeoutSeconds = 60;
    std::optional<std::string> outputPath;  // when set, the body is streamed into this new
                                            // file (created 0600, O_EXCL|O_NOFOLLOW)
    // Followed for a few hops at most; a request to an https address follows only https ones.
    bool followRedirects = false;
    std::function<void(void* sslCtx)> sslContextSetup;  // e.g. certificate pinning
};

struct ZVHTTPResponse {
    long status = 0;            // 0 when no HTTP answer came
    std::string contentType;
    std::string body;           // empty when outputPath was used
    ZVErrorPtr error;           // transport failure (time-out, TLS, refused...), else null
};

// Error domain and codes of transport failures: those of the platform's URL loading, so the
// reports and logs name them as the Mac would.
inline constexpr char NSURLErrorDomain[] = "NSURLErrorDomain";
inline constexpr long NSURLErrorUnknown = -1;
inline constexpr long NSURLErrorBadURL = -1000;
inline constexpr long NSURLErrorTimedOut = -1001;
inline constexpr long NSURLErrorUnsupportedURL = -1002;
inline constexpr long NSURLErrorCannotFindHost = -1003;
inline constexpr long NSURLErrorCannotConnectToHost = -1004;
inline constexpr long NSURLErrorNetworkConnectionLost = -1005;
inline constexpr long NSURLErrorHTTPTooManyRedirects = -1007;
inline constexpr long NSURLErrorBadServerResponse = -1011;
inline constexpr long NSURLErrorDataLengthExceedsMaximum = -1103;
inline constexpr long NSURLErrorCannotCreateFile = -3000;
inline constexpr long NSURLErrorCannotWriteToFile = -3003;
inline constexpr long NSURLErrorSecureConnectionFailed = -1200;
inline constexpr long NSURLErrorServerCertificateUntrusted = -1202;

// The one HTTP client of the app, over libcurl. Every exchange gets a fresh handle (nothing is
// shared between exchanges: no connection reuse, no TLS session cache), speaks only http and
// https, sends an empty "Expect:" so a body goes at once, and trusts for HTTPS exactly the
// anchors of this Mac (platform::TrustStore), never the host's.
// A URL of any other scheme sends nothing: the response carries NSURLErrorUnsupportedURL and one
// log line says why. A redirect away from https is not followed (the body it would repeat, a
// password or a sign-on code, never goes out in clear): the same error, before anything is sent
// there. An answer read into memory stops past kMaxBodyBytes with
// NSURLErrorDataLengthExceedsMaximum. With outputPath, a transport failure removes the partly
// written file.
class ZVHTTPClient {
public:
    static constexpr size_t kMaxBodyBytes = 16 * 1024 * 1024;

    static ZVHTTPResponse send(const ZVHTTPRequest& request);

    // Tests of time-outs cap every exchange's idle time-out (seconds); nullopt lifts the cap.
    static void setTimeoutCapForTesting(std::optional<long> seconds);
};
