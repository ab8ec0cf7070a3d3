#pragma once
#include "Requests/ZVSendRequestOperation.h"

// The operation of a report action (type 1): sends the device report.
class ZVReportActionOperation : public ZVSendRequestOperation {
public:
    std::shared_ptr<ZVXMLDocument> documentToSend() override;
    std::optional<std::string> documentToSendJSON() override;
};
