/*
 * Creates the ZVLanguageCustomizationParser and returns it as its base type, passing the parent
 * through and moving the base object in.
 */
#include "Model/Parser/ZVLanguageCustomizationReader.h"

#include "Model/Parser/LanguageCustomization/ZVLanguageCustomizationParser.h"

namespace ZVLanguageCustomizationReader {

std::shared_ptr<ZVBaseParser> make(ZVBaseParser* parent, std::shared_ptr<ZVModelObject> baseObject) {
    return std::make_shared<ZVLanguageCustomizationParser>(parent, std::move(baseObject));
}

}  // namespace ZVLanguageCustomizationReader
