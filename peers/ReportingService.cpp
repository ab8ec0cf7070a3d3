/*
 * Registers two stateless endpoints on a PeerServer, one answering in JSON and one in XML, whose
 * handlers ignore the request and build the same fixed receipt every time.
 */
#include "ReportingService.h"

#include "PeerServer.h"

namespace peers {

// The caller chooses only the JSON path. The handlers capture nothing, so no object has to outlive
// this call.
void ReportingService::install(PeerServer& server, const std::string& jsonPath) {
    server.addEndpoint({kJsonEndpoint, "POST", jsonPath, [](const PeerRequest&) {
                            PeerAnswer answer;
                            answer.status = 200;
                            answer.contentType = "application/json";
                            answer.body = "{\"status\":\"received\"}";
                            return answer;
                        }});
    server.addEndpoint({kXmlEndpoint, "POST", kXmlPath, [](const PeerRequest&) {
                            PeerAnswer answer;
                            answer.status = 200;
                            answer.contentType = "text/xml; charset=utf-8";
                            answer.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zelvaneResponse status=\"received\"/>\n";
                            return answer;
                        }});
}

}  // namespace peers
