/*
 * Builds the closing report of a run, as an XML document or as JSON, from a cloud configuration,
 * the error the run ended with and an optional action type. Both builders write that error into
 * the device configuration before they read its run result, so calling them changes the
 * configuration and not only this request. They then put the error into their own copy of the
 * result and generate the body from it. The XML document is kept after it is first built, while
 * the JSON is made again at each call.
 */
#include "Requests/ZVZelvaneErrorRequest.h"

#include <exception>
#include <stdexcept>

#include "Model/Device/ZVDevice.h"
#include "Model/ZVCloudConfig.h"
#include "Model/ZVConfiguration.h"
#include "Requests/ZVEventReport.h"
#include "Requests/ZVRequestBuilder.h"
#include "Requests/ZVXMLDocument.h"
#include "Utils/ZVUtils.h"
#include "Utils/ZVXMLElement.h"

ZVZelvaneErrorRequest::ZVZelvaneErrorRequest(std::shared_ptr<ZVCloudConfig> cloudConfig, ZVErrorPtr error,
                                             std::optional<long> actionTypeValue)
    : cloudConfig_(std::move(cloudConfig)), error_(std::move(error)), actionTypeValue_(actionTypeValue) {}

// The action type stays empty here, and requestDocumentJSON passes that on to the configuration.
ZVZelvaneErrorRequest::ZVZelvaneErrorRequest(std::shared_ptr<ZVCloudConfig> cloudConfig, ZVErrorPtr error)
    : cloudConfig_(std::move(cloudConfig)), error_(std::move(error)) {}

std::shared_ptr<ZVZelvaneErrorRequest> ZVZelvaneErrorRequest::errorRequestForCloudConfig(
    std::shared_ptr<ZVCloudConfig> cloudConfig, ZVErrorPtr error, std::optional<long> actionTypeValue) {
    // An exception during construction is logged and becomes null, so callers have to check the
    // pointer.
    try {
        return std::make_shared<ZVZelvaneErrorRequest>(std::move(cloudConfig), std::move(error), actionTypeValue);
    } catch (const std::exception& exception) {
        ZVUtils::TVLLOG(MyTNLogLevelError, "Exception:%@", std::string(exception.what()));
        return nullptr;
    }
}

std::shared_ptr<ZVZelvaneErrorRequest> ZVZelvaneErrorRequest::errorRequestForCloudConfig(
    std::shared_ptr<ZVCloudConfig> cloudConfig, ZVErrorPtr error) {
    try {
        return std::make_shared<ZVZelvaneErrorRequest>(std::move(cloudConfig), std::move(error));
    } catch (const std::exception& exception) {
        ZVUtils::TVLLOG(MyTNLogLevelError, "Exception:%@", std::string(exception.what()));
        return nullptr;
    }
}

std::shared_ptr<ZVXMLDocument> ZVZelvaneErrorRequest::requestDocument() {
    if (requestDocument_) return requestDocument_;
    if (!cloudConfig_) return nullptr;
    auto root = ZVRequestBuilder::createXMLRequestRootElementWithType(ZVReportConfigurationResultRequestType,
                                                                      *cloudConfig_);
    root->addChild(ZVDevice::currentDevice()->generateXML());
    // Without a device configuration a document is still made, holding the request root and the
    // device only, and it is cached like a complete one.
    if (const auto& configuration = cloudConfig_->deviceConfigurations()) {
        configuration->setError(error_);
        ZVConfiguration::RunResult result = configuration->runResult();
        result.error = error_;
        root->addChild(configuration->generateXML(result));
    }
    requestDocument_ = std::make_shared<ZVXMLDocument>(root);
    return requestDocument_;
}

std::optional<std::string> ZVZelvaneErrorRequest::requestDocumentJSON(const std::shared_ptr<ZVCloudConfig>& cloudConfig) {
    return ZVEventReport::loggedDocument([&] {
        // The argument supplies the envelope and the member supplies the events, so both must be
        // there. Each throw leaves the lambda and ends in an empty result for the caller.
        if (!cloudConfig || !cloudConfig_) throw std::runtime_error("no configuration document");
        nlohmann::ordered_json document = ZVEventReport::envelope(*cloudConfig, false);
        ZVUtils::TVLLOG(MyTNLogLevelDebug, "ActionType Value Before is %@",
                        actionTypeValue_ ? std::to_string(*actionTypeValue_) : std::string("(null)"));
        const auto& configuration = cloudConfig_->deviceConfigurations();
        if (!configuration) throw std::runtime_error("the document has no device configuration");
        configuration->setError(error_);
        // Set even when empty, so an action type left by an earlier report does not carry over.
        configuration->setActionTypeValue(actionTypeValue_);
        ZVConfiguration::RunResult result = configuration->runResult();
        // The generator is handed this local result, so error and action type are set in it as
        // well and do not depend on what runResult returned.
        result.error = error_;
        result.actionTypeValue = actionTypeValue_;
        std::optional<nlohmann::ordered_json> events = configuration->generateJSONObjectConfig(result);
        if (!events) throw std::runtime_error("the event list could not be made");
        document["deviceEvents"] = std::move(*events);
        return document;
    });
}
