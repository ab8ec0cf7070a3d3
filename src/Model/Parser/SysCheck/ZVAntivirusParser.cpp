#include "Model/Parser/SysCheck/ZVAntivirusParser.h"

#include "Model/SysCheck/ZVAntivirus.h"
#include "Model/SysCheck/ZVCheck.h"

ZVAntivirusParser::ZVAntivirusParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject)
    : ZVWrappedItemsParser(parentDelegate, std::move(baseObject), "Antiviruses") {}

bool ZVAntivirusParser::acceptsBaseObject() const { return baseObjectAs<ZVCheck>() != nullptr; }

ZVAntivirus& ZVAntivirusParser::antivirus() {
    if (!antivirus_) antivirus_ = std::make_shared<ZVAntivirus>();
    return *antivirus_;
}

void ZVAntivirusParser::itemEndElement(std::string_view elementName, const std::optional<std::string>& text) {
    auto& antivirus = this->antivirus();
    // An element without text names nothing, so it adds nothing (the check would otherwise look
    // for an application with an empty identifier).
    if (!text) return;
    if (elementName == "AntivirusName") antivirus.addAntivirusName(*text);
    else if (elementName == "PackageName") antivirus.addPackageName(*text);
}

void ZVAntivirusParser::storeIntoBaseObject() {
    antivirus();
    if (auto check = baseObjectAs<ZVCheck>()) check->setAntivirus(antivirus_);
}
