/*
 * Turns a whole XML document into a ZVCloudConfig by acting as the XML parser's first delegate.
 * Each start tag is looked up by name, and a matching reader is given the shared configuration to
 * fill in, so the pieces gather in one object. parseDocument sets up the XML parser, and parseWith
 * runs it with a root reader and returns the configuration only if the parse succeeded.
 */
#include "Model/Parser/ZVCloudConfigParser.h"

#include "Model/Parser/ZVConfigurationParser.h"
#include "Model/Parser/ZVLanguageCustomizationReader.h"
#include "Model/Parser/ZVOrganizationParser.h"
#include "Model/Parser/ZVSubscriptionParser.h"
#include "Model/ZVCloudConfig.h"

void ZVCloudConfigParser::didStartDocument(ZVXMLParser&) {
    resultCloudConfig_ = std::make_shared<ZVCloudConfig>();
}

void ZVCloudConfigParser::didStartElement(ZVXMLParser& parser, std::string_view elementName,
                                          const ZVXMLAttributes& attributes) {
    // Keeps the lines below from meeting a null configuration if no document start was reported
    // first.
    if (!resultCloudConfig_) resultCloudConfig_ = std::make_shared<ZVCloudConfig>();
    if (elementName == "zelvaneResponse") {
        auto version = attributes.find("version");
        resultCloudConfig_->setVersion(version == attributes.end() ? std::nullopt
                                                                   : std::optional<std::string>(version->second));
    }
    handOverToChild(parser, parserForElementName(elementName), elementName, attributes);
}

std::shared_ptr<ZVBaseParser> ZVCloudConfigParser::parserForElementName(std::string_view elementName) {
    if (elementName == ZVSubscriptionElementName) return makeChild<ZVSubscriptionParser>(resultCloudConfig_);
    if (elementName == ZVOrganizationElementName) return makeChild<ZVOrganizationParser>(resultCloudConfig_);
    if (elementName == ZVConfigurationElementName) return makeChild<ZVConfigurationParser>(resultCloudConfig_);
    if (elementName == "customization") return ZVLanguageCustomizationReader::make(this, resultCloudConfig_);
    return nullptr;
}

namespace {

// The root reader lives only during this call while the caller's parser outlives it, so the parse
// has to run to its end here. The result survives because it is shared. When error is given, it is
// written after a successful parse too.
std::shared_ptr<ZVCloudConfig> parseWith(ZVXMLParser& parser, ZVErrorPtr* error) {
    ZVCloudConfigParser root;
    parser.setDelegate(&root);
    bool ok = parser.parse();
    if (error) *error = parser.parserError();
    return ok ? root.parsingResult() : nullptr;
}

}  // namespace

std::shared_ptr<ZVCloudConfig> ZVCloudConfigParser::parseDocument(const std::string& bytes, ZVErrorPtr* error) {
    ZVXMLParser parser(bytes);
    return parseWith(parser, error);
}

std::shared_ptr<ZVCloudConfig> ZVCloudConfigParser::parseDocument(std::string&& bytes, ZVErrorPtr* error) {
    ZVXMLParser parser(std::move(bytes));
    return parseWith(parser, error);
}
