#pragma once
#include <memory>
#include <optional>
#include <string>

#include "ActionOperations/BaseOperations/ZVActionOperation.h"

class ZVXMLDocument;

// An operation that sends one report document: XML to the XML report URL before 10.7, JSON to
// the JSON report URL from 10.7, only when the reporting settings enable reporting. Any answer
// of the server is success (its body is logged); a transport failure is the operation's error.
class ZVSendRequestOperation : public ZVActionOperation {
public:
    virtual std::shared_ptr<ZVXMLDocument> documentToSend() = 0;
    virtual std::optional<std::string> documentToSendJSON() = 0;

    void operationStart() override;
    std::optional<std::string> statusString() const override;  // the IDS_CONFIGURING text
    double progress() const override;                           // ZVConfiguringValue

private:
    void finishWithReply(const std::string& url, const std::string& bytes);
};
