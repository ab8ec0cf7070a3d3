#pragma once
#include <memory>

#include "Model/Parser/SysCheck/ZVWrappedItemsParser.h"

class ZVAntivirus;

inline constexpr const char* ZVCheckAntiviusElementName = "Antivirus";

// Reads the "Antivirus" entries of one "Antiviruses" element into one ZVAntivirus (made at the
// first end tag it receives) and sets it as the check's antivirus at "</Antiviruses>".
class ZVAntivirusParser : public ZVWrappedItemsParser {
public:
    ZVAntivirusParser(ZVBaseParser* parentDelegate, std::shared_ptr<ZVModelObject> baseObject);

    bool acceptsBaseObject() const override;

    // Null until the first end tag the reader receives.
    const std::shared_ptr<ZVAntivirus>& parsedAntivirus() const { return antivirus_; }

protected:
    void itemEndElement(std::string_view elementName, const std::optional<std::string>& text) override;
    void storeIntoBaseObject() override;

private:
    ZVAntivirus& antivirus();

    std::shared_ptr<ZVAntivirus> antivirus_;
};
