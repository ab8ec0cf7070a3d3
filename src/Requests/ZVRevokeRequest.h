#pragma once
#include "Requests/ZVBaseAPIActionRequest.h"

// A "revoke" request of the enrollment API; it carries no device attributes.
class ZVRevokeRequest : public ZVBaseAPIActionRequest {
public:
    using ZVBaseAPIActionRequest::ZVBaseAPIActionRequest;
    std::string requestType() const override { return "revoke"; }
    std::string requestVersion() const override { return "1.1"; }
    bool shouldIncludeDefaultAttributes() const override { return false; }
};
