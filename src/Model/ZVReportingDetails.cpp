/*
 * Builds the two report addresses from one scheme and server; they differ in the path.
 */
#include "Model/ZVReportingDetails.h"

#include "Utils/ZVFormat.h"

std::optional<std::string> ZVReportingDetails::requestURL() const {
    if (!server_ || server_->empty()) return std::nullopt;
    // With no address the text ends at the slash after the server.
    return ZVStringWithFormat("%@://%@/%@", useSSL_ ? "https" : "http", *server_, address_.value_or(""));
}

std::optional<std::string> ZVReportingDetails::requestURLXML() const {
    if (!server_ || server_->empty()) return std::nullopt;
    return ZVStringWithFormat("%@://%@/%@", useSSL_ ? "https" : "http", *server_, "ZelvaneServlet/Main");
}
