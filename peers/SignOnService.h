#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "PeerAnswer.h"
#include "PeerRequest.h"
#include "PeerServer.h"

namespace peers {

class EnrollmentService;

// The organization's identity provider: the authorization page that the app opens in the user's
// browser. A GET of its URL with response_type=code, client_id, redirect_uri, scope, state (and
// data-requestvisibleactions, which it ignores) answers an HTML page whose title tells the
// outcome, as the provider's page title does for an installed application:
//     "Success state=<state>&code=<code>"   the configured user signed in: a fresh one-time code
//                                           that the enrollment service accepts once, for that user
//     "Denied error=access_denied&state=<state>"  configured to deny, or no user configured
// state and code are percent-escaped in the title. A request without response_type=code, a
// client_id or a state is answered 400 with the title "Error invalid_request".
//
// The user is set in-process (setUser, setDenied, which come first) or through the "signOn"
// object of "peers.json": {"signOn": {"user": "alice", "deny": false}}. The user must be a user
// of the enrollment service for its code to enroll.
class SignOnService {
public:
    static constexpr const char* kEndpoint = "signOn";
    static constexpr const char* kPath = "/authorize";

    struct Settings {
        std::optional<std::string> user;
        std::optional<bool> deny;
    };

    static std::shared_ptr<SignOnService> install(PeerServer& server, std::shared_ptr<EnrollmentService> enrollment);

    // "scheme://127.0.0.1:port/authorize" of a listener.
    std::string authorizationURL(const std::string& listener = PeerServer::kHttps) const;

    void setUser(std::optional<std::string> login);
    void setDenied(bool deny);
    // How many codes the page has given out.
    int codesIssued() const;

    PeerAnswer answerAuthorization(const PeerRequest& request);

private:
    SignOnService(PeerServer& server, std::shared_ptr<EnrollmentService> enrollment);
    Settings settings() const;

    PeerServer& server_;
    std::shared_ptr<EnrollmentService> enrollment_;
    mutable std::mutex mutex_;
    Settings configured_;
    int codesIssued_ = 0;
};

}  // namespace peers
