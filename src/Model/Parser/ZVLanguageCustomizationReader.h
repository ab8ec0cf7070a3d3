#pragma once
#include <memory>

#include "Model/Parser/ZVBaseParser.h"

// Makes the reader of a "customization" element for the three levels that carry one (document,
// device configuration, action). Kept in one place so the readers of those levels do not depend
// on how the customization sub-tree is read.
namespace ZVLanguageCustomizationReader {

std::shared_ptr<ZVBaseParser> make(ZVBaseParser* parent, std::shared_ptr<ZVModelObject> baseObject);

}  // namespace ZVLanguageCustomizationReader
