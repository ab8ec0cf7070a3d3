/*
 * Supplies a report action's document, as XML or JSON, by passing the operation's cloud config to
 * ZVRequestBuilder; with no config each form comes back empty.
 */
#include "Requests/ZVReportActionOperation.h"

#include <exception>

#include "Model/ZVCloudConfig.h"
#include "Requests/ZVRequestBuilder.h"
#include "Requests/ZVXMLDocument.h"
#include "Utils/ZVUtils.h"

std::shared_ptr<ZVXMLDocument> ZVReportActionOperation::documentToSend() {
    std::shared_ptr<ZVCloudConfig> document = cloudConfig();
    return document ? ZVRequestBuilder::buildReportXMLForCloudConfig(*document) : nullptr;
}

std::optional<std::string> ZVReportActionOperation::documentToSendJSON() {
    // A throw while building ends as a logged nullopt, the same result as having no config.
    try {
        std::shared_ptr<ZVCloudConfig> document = cloudConfig();
        return document ? ZVRequestBuilder::buildReportJSONForCloudConfig(*document) : std::nullopt;
    } catch (const std::exception& exception) {
        ZVNSLog("Exception:%@", std::string(exception.what()));
        return std::nullopt;
    }
}
