/*
 * Sends an enrollment request body by HTTP POST over one of two paths and hands back status, body,
 * content type and error in one reply. The plain path sends the body as given and follows
 * redirects. The pinned path re-serializes the body, adds language and agent headers, refuses
 * redirects and replaces OpenSSL's certificate verification with a check against the pinned
 * certificate. Only pinned replies are then judged by status, content type and readability, so on
 * the plain path a 500 answer comes back without an error from here and the caller has to look at
 * the status.
 */
#include "Requests/ZVEnrollmentTransport.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstdio>

#include "Model/Credentials/ZVCertificatePinning.h"
#include "Model/Credentials/ZVPinningCertificate.h"
#include "Model/Device/ZVDevice.h"
#include "Requests/ZVEnrollmentAnswer.h"
#include "Requests/ZVHTTPClient.h"
#include "Utils/ZVUtils.h"
#include "platform/Locale.h"
#include "platform/ProcessInfo.h"

namespace {

constexpr long kPinnedClientErrorCode = NSURLErrorBadServerResponse;

struct PinCheck {
    bool certificateMode = true;
    std::vector<unsigned char> pinnedDER;
};

// Encodes in two passes, the first only to learn the length. i2d_X509 moves the pointer it is
// given, hence the separate cursor. A failed encoding gives an empty vector.
std::vector<unsigned char> derOf(X509* certificate) {
    std::vector<unsigned char> der;
    int length = i2d_X509(certificate, nullptr);
    if (length <= 0) return der;
    der.resize(static_cast<size_t>(length));
    unsigned char* cursor = der.data();
    if (i2d_X509(certificate, &cursor) != length) der.clear();
    return der;
}

struct X509Owner {
    X509* certificate = nullptr;
    ~X509Owner() { X509_free(certificate); }
};

// The whole-chain decision, in place of OpenSSL's own verification. The chain is the one the
// first evaluation (against this Mac's anchors, whose verdict does not count: invalid
// certificates are allowed) built. Certificate mode: the pinned certificate as the only anchor
// must make the chain valid, and every certificate of the chain must be the pinned one. Public
// key mode: every certificate of the chain must carry the pinned public key.
int verifyWholeChain(X509_STORE_CTX* context, void* argument) {
    const auto* pin = static_cast<const PinCheck*>(argument);
    X509Owner pinned;
    const unsigned char* cursor = pin->pinnedDER.data();
    // Empty or malformed pinned bytes give a null certificate here, which leaves passed false, so
    // the handshake is refused rather than left unpinned.
    pinned.certificate = d2i_X509(nullptr, &cursor, static_cast<long>(pin->pinnedDER.size()));
    X509* leaf = X509_STORE_CTX_get0_cert(context);
    STACK_OF(X509)* untrusted = X509_STORE_CTX_get0_untrusted(context);
    bool passed = false;
    if (pinned.certificate && leaf) {
        X509_verify_cert(context);  // builds the chain; its verdict alone decides nothing
        STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(context);
        int count = chain ? sk_X509_num(chain) : 0;
        if (pin->certificateMode) {
            // The second context borrows the leaf and the untrusted certificates from the first
            // one, while the store takes its own reference to the pinned certificate. The context
            // points into the store, so it is freed first.
            X509_STORE* onlyPin = X509_STORE_new();
            X509_STORE_CTX* second = X509_STORE_CTX_new();
            bool anchoredValid = onlyPin && second && X509_STORE_add_cert(onlyPin, pinned.certificate) == 1 &&
                                 X509_STORE_CTX_init(second, onlyPin, leaf, untrusted) == 1 &&
                                 X509_verify_cert(second) == 1;
            X509_STORE_CTX_free(second);
            X509_STORE_free(onlyPin);
            // Starting from count > 0 keeps an empty chain from passing a loop that never runs.
            bool allPinned = count > 0;
            for (int i = 0; allPinned && i < count; ++i) allPinned = derOf(sk_X509_value(chain, i)) == pin->pinnedDER;
            passed = anchoredValid && allPinned;
        } else {
            EVP_PKEY* pinnedKey = X509_get0_pubkey(pinned.certificate);
            int matches = 0;
            for (int i = 0; pinnedKey && i < count; ++i) {
                EVP_PKEY* key = X509_get0_pubkey(sk_X509_value(chain, i));
                if (key && EVP_PKEY_eq(key, pinnedKey) == 1) ++matches;
            }
            // A chain of three with two matching keys is refused. The matches > 0 part rules out
            // the empty chain, where 0 == 0 would hold.
            passed = matches > 0 && matches == count;
        }
    }
    // Overwrites whatever error the first evaluation left, so the recorded result agrees with the
    // return value; returning 0 ends the handshake.
    X509_STORE_CTX_set_error(context, passed ? X509_V_OK : X509_V_ERR_APPLICATION_VERIFICATION);
    return passed ? 1 : 0;
}

// Compares the bare media type, without parameters or case: "Application/JSON ; charset=utf-8"
// becomes "application/json" and is accepted. A missing type is refused.
bool acceptedContentType(const std::string& contentType) {
    std::string type = contentType.substr(0, contentType.find(';'));
    while (!type.empty() && type.back() == ' ') type.pop_back();
    for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return type == "application/json" || type == "text/json" || type == "text/javascript" || type == "text/html";
}

ZVErrorPtr rejectedAnswer(const std::string& why) {
    return ZVMakeError(NSURLErrorDomain, kPinnedClientErrorCode, {{"message", why}});
}

}  // namespace

// Parses the body anew on each call. A body that is the JSON literal null is readable and gives a
// value holding null, which differs from nullopt.
std::optional<nlohmann::json> ZVEnrollmentReply::object() const {
    ZVEnrollmentAnswer answer = ZVEnrollmentAnswer::read(body);
    if (!answer.readable) return std::nullopt;
    return std::move(answer.object);
}

bool ZVEnrollmentTransport::usesPinnedClient(const std::string& url,
                                             const std::shared_ptr<ZVCertificatePinning>& pinning) {
    // Pinning needs macOS 10.8 or later, a URL whose scheme is not plain http (there is no TLS to
    // check there) and a pinning object.
    if (ZVUtils::osMajorVersion() == 10 && ZVUtils::osMinorVersion() < 8) return false;
    size_t colon = url.find(':');
    if (colon != std::string::npos && url.substr(0, colon) == "http") return false;
    return pinning != nullptr;
}

// Takes at most six languages in order of preference, with the weight falling by 0.1 from 1.0 to
// 0.5, for example "en;q=1.0, de;q=0.9".
std::string ZVEnrollmentTransport::acceptLanguageHeader() {
    std::string header;
    std::vector<std::string> languages = platform::Locale::preferredLanguages();
    for (size_t i = 0; i < languages.size() && i < 6; ++i) {
        char quality[16];
        std::snprintf(quality, sizeof quality, "%.1f", 1.0 - 0.1 * static_cast<double>(i));
        if (!header.empty()) header += ", ";
        header += languages[i] + ";q=" + quality;
    }
    return header;
}

std::string ZVEnrollmentTransport::userAgentHeader() {
    return ZVStringWithFormat("%@/%@ (Mac OS X %@)", platform::ProcessInfo::processName(),
                              ZVDevice::makeDeviceForJSON()->applicationVersionCode().value_or(""),
                              ZVUtils::runningOSFullVersionString());
}

ZVEnrollmentReply ZVEnrollmentTransport::post(const std::string& url, const std::string& jsonBody,
                                              const std::shared_ptr<ZVCertificatePinning>& pinning) {
    ZVEnrollmentReply reply;
    reply.pinned = usesPinnedClient(url, pinning);
    ZVHTTPRequest request;
    request.method = "POST";
    request.url = url;
    request.headers.emplace_back("Content-Type", "application/json");

    // Declared outside the branch because the TLS setup callback keeps its address, so it must
    // outlive the send below.
    PinCheck pin;
    if (!reply.pinned) {
        request.body = jsonBody;
        // The platform's URL loading follows redirects (the client keeps those of an https request
        // to https).
        request.followRedirects = true;
    } else {
        // The client serializes the document again from its dictionary.
        nlohmann::ordered_json parameters = nlohmann::ordered_json::parse(jsonBody, nullptr, false);
        // The ordered type keeps the keys in their given order and dump() drops the whitespace
        // between them. Text that does not parse is sent unchanged.
        request.body = parameters.is_discarded() ? jsonBody : parameters.dump();
        request.headers.emplace_back("Accept-Language", acceptLanguageHeader());
        request.headers.emplace_back("User-Agent", userAgentHeader());
        request.followRedirects = false;  // a redirect would leave the pinned server
        // Type 0 selects public key mode; any other type selects certificate mode.
        pin.certificateMode = pinning->type() != 0;
        if (pinning->pinningCertificate())
            if (auto der = pinning->pinningCertificate()->certificateData()) pin.pinnedDER = *der;
        request.sslContextSetup = [&pin](void* sslContext) {
            SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(sslContext), verifyWholeChain, &pin);
        };
    }

    ZVHTTPResponse response = ZVHTTPClient::send(request);
    reply.status = response.status;
    reply.body = std::move(response.body);
    reply.contentType = std::move(response.contentType);
    reply.error = response.error;
    // A transport error is kept as it is. Otherwise the first failing test names the error, so a
    // 404 with an HTML page is reported by its status. Passing the content type test is not
    // enough: a text/html body must still be readable JSON. The status and body stay in the reply
    // even when an error is set.
    if (reply.pinned && !reply.error) {
        if (reply.status < 200 || reply.status > 299)
            reply.error = rejectedAnswer(ZVStringWithFormat("Request failed: %ld", reply.status));
        else if (!acceptedContentType(reply.contentType))
            reply.error = rejectedAnswer(ZVStringWithFormat("Request failed: unacceptable content-type: %@",
                                                            reply.contentType));
        else if (!reply.object())
            reply.error = rejectedAnswer("The data couldn't be read because it isn't in the correct format.");
    }
    return reply;
}
