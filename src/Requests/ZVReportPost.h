#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Requests/ZVHTTPClient.h"
#include "Utils/ZVError.h"

class ZVReportingDetails;

// Error domain of the two failures of sending a report (no document, no server), code 1.
inline constexpr char ZVActionErrorDomain[] = "ZVActionErrorDomain";

// How every report reaches the reporting server: one POST of the document's bytes, with no
// header of the app's own, performed on the calling thread, which waits for the reply. The
// reply's status is not examined: any answer counts as delivered, and its body is only logged.
class ZVReportPost {
public:
    // POSTs the bytes to the URL and waits for the reply (or the transport failure).
    static ZVHTTPResponse send(const std::string& url, const std::string& body);

    // The reply body as text, as "result %@" logs it: nothing when no body came or when it is
    // not UTF-8.
    static std::optional<std::string> replyText(const ZVHTTPResponse& response);

    // The report post of the direct senders: with reporting enabled, a document and a JSON report
    // URL, POSTs the JSON bytes, waits and hands the reply text to `logReply`. Otherwise nothing is
    // sent and nothing logged; the result then says why ("bad xml": no document, "bad url": no
    // server), for the one sender that reports it. A sent report gives no error, whatever came
    // back.
    static ZVErrorPtr postJSON(const std::shared_ptr<ZVReportingDetails>& settings,
                               const std::optional<std::string>& document,
                               const std::function<void(const std::optional<std::string>& reply)>& logReply);

    static ZVErrorPtr badDocumentError();  // ZVActionErrorDomain 1 {"message": "bad xml"}
    static ZVErrorPtr badURLError();       // ZVActionErrorDomain 1 {"message": "bad url"}
};
