/*
 * Sends one report as an operation: with reporting enabled it picks the format by system version,
 * asks the subclass for the document, takes the matching URL from the settings and hands both to
 * finishWithReply, which posts them. Each way out of operationStart finishes the operation,
 * directly or through finishWithReply, which leaves a cancelled one alone. The document is checked
 * before the URL, so a report lacking both ends with the bad-document error.
 */
#include "Requests/ZVSendRequestOperation.h"

#include "Model/Localization/ZVLanguageResourceManager.h"
#include "Model/ZVCloudConfig.h"
#include "Model/ZVConfiguration.h"
#include "Model/ZVReportingDetails.h"
#include "Requests/ZVReportPost.h"
#include "Requests/ZVXMLDocument.h"
#include "Utils/ZVUtils.h"

void ZVSendRequestOperation::operationStart() {
    std::shared_ptr<ZVCloudConfig> document = cloudConfig();
    std::shared_ptr<ZVConfiguration> configuration = document ? document->deviceConfigurations() : nullptr;
    std::shared_ptr<ZVReportingDetails> settings = configuration ? configuration->reportingDetails() : nullptr;
    // A missing cloud document, configuration or settings object counts the same as disabled
    // reporting: the operation ends with a null error, and no document is built.
    if (!settings || !settings->enableReporting()) {
        finishWithError(nullptr);
        return;
    }

    int major = ZVUtils::osMajorVersion();
    int minor = ZVUtils::osMinorVersion();
    ZVUtils::TVLLOG(MyTNLogLevelInfo, "Sending report with %@", className());
    ZVUtils::TVLLOG(MyTNLogLevelInfo, "Sending report with %d", major);
    ZVUtils::TVLLOG(MyTNLogLevelInfo, "Sending report with %d", minor);

    // The minor version counts only under major version 10: 10.6 takes the XML branch, while 10.7
    // and 11.2 fall through to JSON.
    if (major == 10 && minor < 7) {
        ZVUtils::TVLLOG(MyTNLogLevelInfo, "Sending report with %@", className());
        std::shared_ptr<ZVXMLDocument> xml = documentToSend();
        ZVUtils::TVLLOG(MyTNLogLevelDebug, "Report content %@",
                        xml ? xml->XMLDataWithOptions(0) : std::string("(null)"));
        if (!xml) {
            finishWithError(ZVReportPost::badDocumentError());
            return;
        }
        // The log line above holds the unindented form; the server gets the indented one.
        std::string bytes = xml->XMLDataWithOptions(ZVXMLNodePrettyPrint);
        std::optional<std::string> url = settings->requestURLXML();
        if (!url || url->empty()) {
            finishWithError(ZVReportPost::badURLError());
            return;
        }
        finishWithReply(*url, bytes);
        return;
    }

    std::optional<std::string> json = documentToSendJSON();
    ZVUtils::TVLLOG(MyTNLogLevelDebug, "Report Content %@", json);
    // Only an absent text is refused here; an empty string would still be sent.
    if (!json) {
        finishWithError(ZVReportPost::badDocumentError());
        return;
    }
    std::optional<std::string> url = settings->requestURL();
    if (!url || url->empty()) {
        finishWithError(ZVReportPost::badURLError());
        return;
    }
    finishWithReply(*url, *json);
}

void ZVSendRequestOperation::finishWithReply(const std::string& url, const std::string& bytes) {
    ZVHTTPResponse response = ZVReportPost::send(url, bytes);
    ZVUtils::TVLLOG(MyTNLogLevelDebug, "result %@", ZVReportPost::replyText(response));
    // A cancelled operation was already finished by the cancellation; the status of the answer
    // is not examined, only a transport failure is an error.
    if (!isCancelled()) finishWithError(response.error);
}

std::optional<std::string> ZVSendRequestOperation::statusString() const {
    return ZVLanguageResourceManager::sharedManager().textForID("IDS_CONFIGURING");
}

double ZVSendRequestOperation::progress() const {
    return ZVConfiguringValue;
}
