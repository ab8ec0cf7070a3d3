#pragma once
#include <mutex>
#include <optional>

#include "Requests/ZVSendRequestOperation.h"
#include "Utils/ZVError.h"

// The final result report that the wizard queues in its result phase: the error the run ended
// with (none: success) and the action type the report names.
class ZVReportFailSuccessOperation : public ZVSendRequestOperation {
public:
    std::shared_ptr<ZVXMLDocument> documentToSend() override;
    std::optional<std::string> documentToSendJSON() override;

    ZVErrorPtr errorToSend() const;
    void setErrorToSend(ZVErrorPtr error);
    std::optional<long> actionTypeValue() const;
    void setActionTypeValue(std::optional<long> value);

private:
    mutable std::mutex mutex_;
    ZVErrorPtr errorToSend_;
    std::optional<long> actionTypeValue_;
};
