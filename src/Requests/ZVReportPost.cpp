/*
 * Posts a finished report document and turns the reply into loggable text. postJSON checks the
 * settings, the document and the URL in that order, sends on the calling thread, and gives
 * replyText's result to the caller's logger. A transport failure does not change the null it
 * returns.
 */
#include "Requests/ZVReportPost.h"

#include "Model/ZVReportingDetails.h"

namespace {

// Decodes each character to its code point: the lead byte gives the number of following bytes,
// each of which must look like 10xxxxxx and adds six bits.
bool isUTF8(const std::string& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    size_t i = 0, n = text.size();
    while (i < n) {
        unsigned char c = bytes[i];
        size_t extra;
        unsigned long point;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            point = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            point = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            point = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= n) return false;  // cut short
        for (size_t k = 1; k <= extra; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
            point = (point << 6) | (bytes[i + k] & 0x3F);
        }
        static const unsigned long smallest[] = {0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms, surrogates and points past 0x10FFFF: bytes C0 AF decode to 0x2F,
        // below the two-byte minimum 0x80.
        if (point < smallest[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace

ZVHTTPResponse ZVReportPost::send(const std::string& url, const std::string& body) {
    ZVHTTPRequest request;
    request.method = "POST";
    request.url = url;
    request.body = body;
    // As the platform's URL loading does; the client keeps those of an https report to https.
    request.followRedirects = true;
    return ZVHTTPClient::send(request);
}

std::optional<std::string> ZVReportPost::replyText(const ZVHTTPResponse& response) {
    // Text that arrived before a failure is still returned; an empty body without an error gives
    // an empty string, not nullopt.
    if (response.error && response.body.empty()) return std::nullopt;
    if (!isUTF8(response.body)) return std::nullopt;
    return response.body;
}

ZVErrorPtr ZVReportPost::badDocumentError() {
    return ZVMakeError(ZVActionErrorDomain, 1, {{"message", "bad xml"}});
}

ZVErrorPtr ZVReportPost::badURLError() {
    return ZVMakeError(ZVActionErrorDomain, 1, {{"message", "bad url"}});
}

ZVErrorPtr ZVReportPost::postJSON(const std::shared_ptr<ZVReportingDetails>& settings,
                                  const std::optional<std::string>& document,
                                  const std::function<void(const std::optional<std::string>& reply)>& logReply) {
    // Reporting that is off is no error, so null means either sent or not wanted.
    if (!settings || !settings->enableReporting()) return nullptr;
    if (!document) return badDocumentError();
    std::optional<std::string> url = settings->requestURL();
    if (!url || url->empty()) return badURLError();
    ZVHTTPResponse response = send(*url, *document);
    if (logReply) logReply(replyText(response));
    return nullptr;
}
