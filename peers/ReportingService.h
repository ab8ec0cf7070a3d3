#pragma once
#include <string>

namespace peers {

class PeerServer;

// The reporting server's two sinks: the JSON report URL (from 10.7) and the XML report URL
// (before 10.7), both reachable over HTTP and HTTPS. Each accepts any POST and answers 200 with
// a short receipt; status, content type and body are set through the peers' answers and faults
// (endpoints "report" and "reportXML").
class ReportingService {
public:
    static constexpr const char* kJsonEndpoint = "report";
    static constexpr const char* kXmlEndpoint = "reportXML";
    // The JSON path is the document's "service" text; the XML path is fixed by the app.
    static constexpr const char* kJsonPath = "/reports";
    static constexpr const char* kXmlPath = "/ZelvaneServlet/Main";

    static void install(PeerServer& server, const std::string& jsonPath = kJsonPath);
};

}  // namespace peers
