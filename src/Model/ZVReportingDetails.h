#pragma once
#include <optional>
#include <string>

#include "Model/ZVModelObject.h"

// Where and how results are reported: the one "handler" of the "reporting" element that is meant
// for the running OS.
class ZVReportingDetails : public ZVModelObject {
public:
    bool enableReporting() const { return enableReporting_; }
    void setEnableReporting(bool v) { enableReporting_ = v; }
    bool reportUserIdentity() const { return reportUserIdentity_; }
    void setReportUserIdentity(bool v) { reportUserIdentity_ = v; }
    const std::optional<std::string>& server() const { return server_; }
    void setServer(std::optional<std::string> v) { server_ = std::move(v); }
    const std::optional<std::string>& address() const { return address_; }
    void setAddress(std::optional<std::string> v) { address_ = std::move(v); }
    bool useSSL() const { return useSSL_; }
    void setUseSSL(bool v) { useSSL_ = v; }
    bool reportIP() const { return reportIP_; }
    void setReportIP(bool v) { reportIP_ = v; }

    // "scheme://server/address" for the JSON reports; absent when there is no server.
    std::optional<std::string> requestURL() const;
    // "scheme://server/ZelvaneServlet/Main" for the XML reports; absent when there is no server.
    std::optional<std::string> requestURLXML() const;

private:
    bool enableReporting_ = false;
    bool reportUserIdentity_ = false;
    std::optional<std::string> server_;
    std::optional<std::string> address_;
    bool useSSL_ = false;
    bool reportIP_ = false;
};
