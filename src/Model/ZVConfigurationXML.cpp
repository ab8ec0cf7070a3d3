// The XML result element of ZVConfiguration, for the reports sent before 10.7.
#include "Model/Localization/ZVErrorExtensions.h"
#include "Model/ZVActionsContext.h"
#include "Model/ZVConfiguration.h"
#include "Model/ZVReportingDetails.h"
#include "Utils/ZVFormat.h"
#include "Utils/ZVUtils.h"
#include "Utils/ZVXMLUtils.h"

std::shared_ptr<ZVXMLElement> ZVConfiguration::generateXML(const RunResult& result) const {
    auto element = ZVXMLElement::elementWithName("deviceConfiguration");
    // Without a configuration id the attribute is left out altogether, not written empty.
    if (configId_) element->addAttribute("id", *configId_);
    ZVAddChildElement(*element, "name", name_);
    // The cast matches the 32-bit %d format, whereas the JSON payload passes the code on as a
    // long. Without an error the element holds "0".
    ZVAddChildElement(*element, "errorCode",
                      result.error ? ZVStringWithFormat("%d", static_cast<int32_t>(result.error->code)) : "0");
    // Stays nil when there is neither an error nor a joined network; as in the JSON form, an error
    // wins over the network text.
    std::optional<std::string> message;
    if (result.error)
        message = ZVExtensions::systemErrorDescriptionXML(*result.error, static_cast<int32_t>(result.error->code));
    else if (auto network = ZVActionsContext::sharedContext().connectedSSID(); network && !network->empty())
        message = ZVStringWithFormat("Connection to \"%@\" succeeded", *network);
    ZVAddChildElement(*element, "errorMessage", message);
    // The address is looked up only when the reporting details exist and ask for it.
    if (reportingDetails_ && reportingDetails_->reportIP())
        ZVAddChildElement(*element, "IPAddress", ZVUtils::wirelessInerfaceIpAddress());
    return element;
}
