/*
 * Builds one ZVConfiguration from a device configuration element. The opening tag makes the
 * object, later start tags are logged and offered to a child reader, and end tags copy simple text
 * values into it. Child readers receive the same object as their base, so what they store is
 * already in place when the closing tag puts it into the ZVCloudConfig and hands control back.
 */
#include "Model/Parser/ZVConfigurationParser.h"

#include <algorithm>
#include <vector>

#include "Model/Parser/ZVActionParser.h"
#include "Model/Parser/ZVCloudConfigParser.h"
#include "Model/Parser/ZVLanguageCustomizationReader.h"
#include "Model/Parser/ZVParsedValue.h"
#include "Model/Parser/ZVXMLLoggingHandlerParser.h"
#include "Model/ZVCloudConfig.h"
#include "Model/ZVConfiguration.h"
#include "Utils/ZVUtils.h"

// Appends without clearing, so a caller that reuses its string empties it first. Attributes type=2
// and id=7 give an opening brace line, then "id = 7;" and "type = 2;" on indented lines, then the
// closing brace; no attributes give just the two braces.
void ZVAppendAttributesDescription(std::string& out, const ZVXMLAttributes& attributes) {
    // Listed by name, as a dictionary's description does. The list to sort is reused from tag
    // to tag.
    thread_local std::vector<const ZVXMLAttributes::value_type*> sorted;
    // Pointers from the previous call are still in the list and may refer to a map that is gone,
    // so they are dropped before anything reads them.
    sorted.clear();
    for (const auto& attribute : attributes) sorted.push_back(&attribute);
    std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
    out += "{\n";
    for (const auto* attribute : sorted)
        out.append("    ").append(attribute->first).append(" = ").append(attribute->second).append(";\n");
    out += "}";
}

bool ZVConfigurationParser::acceptsBaseObject() const {
    return baseObjectAs<ZVCloudConfig>() != nullptr;
}

void ZVConfigurationParser::didStartElement(ZVXMLParser& parser, std::string_view elementName,
                                            const ZVXMLAttributes& attributes) {
    if (elementName == ZVConfigurationElementName) {
        // This reader's own opening tag has to arrive here: without it there is no object, and the
        // other start tags are ignored.
        resultConfiguration_ = std::make_shared<ZVConfiguration>();
        auto id = attributes.find("id");
        if (id != attributes.end()) resultConfiguration_->setConfigId(id->second);
        return;
    }
    if (!resultConfiguration_) return;
    attributesText_.clear();
    ZVAppendAttributesDescription(attributesText_, attributes);
    ZVUtils::TVLLOG(MyTNLogLevelInfo, "Parsing configuration's element with name: %@\n attrs: %@", elementName,
                    attributesText_);
    handOverToChild(parser, parserForElementName(elementName), elementName, attributes);
}

std::shared_ptr<ZVBaseParser> ZVConfigurationParser::parserForElementName(std::string_view elementName) {
    if (elementName == "action") return makeChild<ZVActionParser>(resultConfiguration_);
    if (elementName == "reporting") return makeChild<ZVXMLLoggingHandlerParser>(resultConfiguration_);
    if (elementName == "customization") return ZVLanguageCustomizationReader::make(this, resultConfiguration_);
    return nullptr;
}

void ZVConfigurationParser::didEndElement(ZVXMLParser& parser, std::string_view elementName) {
    if (resultConfiguration_) {
        auto& config = *resultConfiguration_;
        // Taken at every end tag, even for names not listed below, so that text from an unlisted
        // element is not left to be read as part of the next value. At most one branch runs, so
        // moving the text is fine.
        auto text = takeCurrentString();
        if (elementName == "name") config.setName(std::move(text));
        else if (elementName == "profileUUID") config.setProfileUUID(std::move(text));
        else if (elementName == "description") config.setConfigDescription(std::move(text));
        else if (elementName == "supportEmailAddress") config.setSupportEmailAddress(std::move(text));
        else if (elementName == "helpURL") config.setHelpURL(std::move(text));
        else if (elementName == "helpCaption") config.setHelpCaption(std::move(text));
        else if (elementName == "mobileconfigDescriptionMacOS") config.setMobileconfigDescription(std::move(text));
        else if (elementName == "requireAdminPrivileges") config.setRequirePrivileges(ZVParsedValue::boolValue(text));
        else if (elementName == "showWelcomeScreen") config.setShowWelcomeScreen(ZVParsedValue::boolValue(text));
    }
    if (elementName == ZVConfigurationElementName) {
        // Stored only at the closing tag, once the values and the child readers' parts have been
        // added.
        if (auto cloudConfig = baseObjectAs<ZVCloudConfig>()) cloudConfig->setDeviceConfigurations(resultConfiguration_);
        handBackToParent(parser);
    }
    // Runs on this object after the hand-back, so the reader must still be alive when
    // handBackToParent returns.
    ZVBaseParser::didEndElement(parser, elementName);
}

void ZVConfigurationParser::parseErrorOccurred(ZVXMLParser&, const ZVErrorPtr& error) {
    ZVUtils::TVLLOG(MyTNLogLevelError, "Error occured during parsing: %@", error);
}
