#pragma once
#include <map>
#include <memory>
#include <string>

// An error value: a domain, an integer code and a small user-info dictionary ("message",
// "action" and the few other keys callers use). A null ZVErrorPtr means "no error".
struct ZVError {
    std::string domain;
    long code = 0;
    std::map<std::string, std::string> userInfo;

    // The value under a user-info key, or empty when absent.
    std::string info(const std::string& key) const {
        auto it = userInfo.find(key);
        return it == userInfo.end() ? std::string() : it->second;
    }

    // "Error Domain=D Code=N UserInfo={k=v, ...}", the text an error shows in a log line.
    std::string description() const;
};

using ZVErrorPtr = std::shared_ptr<const ZVError>;

inline ZVErrorPtr ZVMakeError(std::string domain, long code, std::map<std::string, std::string> userInfo = {}) {
    return std::make_shared<const ZVError>(ZVError{std::move(domain), code, std::move(userInfo)});
}
