/*
 * Turns one "software" element into the installation data of its action. The start tag makes the
 * object and reads its attribute, the end tags of the children fill it, and the element's own end
 * tag hands it to the action. Until that start tag has come there is no object, and child values
 * are dropped.
 */
#include "Model/Parser/Software/ZVInstallSoftwareInfoParser.h"

#include "Model/Actions/ZVInstallSoftwareAction.h"
#include "Model/Parser/ZVParsedValue.h"
#include "Model/Software/ZVInstallSotwareInfo.h"

bool ZVInstallSoftwareInfoParser::acceptsBaseObject() const {
    return baseObjectAs<ZVInstallSoftwareAction>() != nullptr;
}

void ZVInstallSoftwareInfoParser::didStartElement(ZVXMLParser&, std::string_view elementName,
                                                  const ZVXMLAttributes& attributes) {
    if (elementName != ZVInstallSoftwareInfoElementName) return;
    info_ = std::make_shared<ZVInstallSotwareInfo>();
    auto pathType = attributes.find("pathType");
    // Without the attribute the setter is not called, so the object keeps the path type it was
    // made with.
    if (pathType != attributes.end()) info_->setPathType(ZVParsedValue::intValue(pathType->second));
}

void ZVInstallSoftwareInfoParser::didEndElement(ZVXMLParser& parser, std::string_view elementName) {
    auto text = takeCurrentString();
    // Tested before info_, so that the reader hands back to its parent whether or not an object
    // was made.
    if (elementName == ZVInstallSoftwareInfoElementName) {
        if (auto action = baseObjectAs<ZVInstallSoftwareAction>()) action->setInstallationInfo(info_);
        handBackToParent(parser);
    } else if (info_) {
        // "reboot" is kept as text, while the yes-or-no settings go through boolValue.
        if (elementName == "name") info_->setName(std::move(text));
        else if (elementName == "path") info_->setPath(std::move(text));
        else if (elementName == "parameters") info_->setParameters(std::move(text));
        else if (elementName == "message") info_->setMessage(std::move(text));
        else if (elementName == "removeTemporaryFileAfterInstall") info_->setRemoveTemporaryFileAfterInstall(ZVParsedValue::boolValue(text));
        else if (elementName == "allowSkipping") info_->setAllowSkipping(ZVParsedValue::boolValue(text));
        else if (elementName == "dontInstallIfInstalled") info_->setDontInstallIfInstalled(ZVParsedValue::boolValue(text));
        else if (elementName == "uninstallPath") info_->setUninstallPath(std::move(text));
        else if (elementName == "uninstallParameters") info_->setUninstallParameters(std::move(text));
        else if (elementName == "reboot") info_->setReboot(std::move(text));
        else if (elementName == "removeSoftwareOnFailure") info_->setRemoveSoftwareOnFailure(ZVParsedValue::boolValue(text));
    }
    ZVBaseParser::didEndElement(parser, elementName);
}
