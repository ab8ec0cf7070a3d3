/*
 * Builds the run's final result report by turning the stored error and the cloud config into a
 * ZVZelvaneErrorRequest, which then renders XML or JSON. The error and action type are read
 * through getters that lock mutex_, so they can be set from another thread than the one building.
 * Only the JSON form passes the action type on.
 */
#include "Requests/ZVReportFailSuccessOperation.h"

#include <exception>

#include "Requests/ZVXMLDocument.h"
#include "Requests/ZVZelvaneErrorRequest.h"
#include "Utils/ZVUtils.h"

std::shared_ptr<ZVXMLDocument> ZVReportFailSuccessOperation::documentToSend() {
    auto request = ZVZelvaneErrorRequest::errorRequestForCloudConfig(cloudConfig(), errorToSend());
    return request ? request->requestDocument() : nullptr;
}

std::optional<std::string> ZVReportFailSuccessOperation::documentToSendJSON() {
    try {
        auto document = cloudConfig();
        // Each getter locks by itself, so set both values before building starts if the report
        // must name a matching pair.
        auto request = ZVZelvaneErrorRequest::errorRequestForCloudConfig(document, errorToSend(), actionTypeValue());
        return request ? request->requestDocumentJSON(document) : std::nullopt;
    } catch (const std::exception& exception) {
        ZVUtils::TVLLOG(MyTNLogLevelError, "Exception:%@", std::string(exception.what()));
        return std::nullopt;
    }
}

ZVErrorPtr ZVReportFailSuccessOperation::errorToSend() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return errorToSend_;
}

void ZVReportFailSuccessOperation::setErrorToSend(ZVErrorPtr error) {
    std::lock_guard<std::mutex> guard(mutex_);
    errorToSend_ = std::move(error);
}

std::optional<long> ZVReportFailSuccessOperation::actionTypeValue() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return actionTypeValue_;
}

void ZVReportFailSuccessOperation::setActionTypeValue(std::optional<long> value) {
    std::lock_guard<std::mutex> guard(mutex_);
    actionTypeValue_ = value;
}
