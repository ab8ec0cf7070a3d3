#pragma once
#include <cstdint>
#include <memory>
#include <string_view>

#include "Model/Parser/ZVBaseParser.h"

class ZVAction;

// The payload sub-trees of an "action" and which action kinds accept them.
namespace ZVActionChildReaders {

// Whether the name is one of the action's payload elements ("certificate", "WLANProfile", ...).
bool isActionChild(std::string_view elementName);

// Whether an action of this type code keeps the element (for example "WLANProfile" only in 5).
bool accepts(int32_t actionType, std::string_view elementName);

// A new reader for the element with the action as base object; null when none is available.
std::shared_ptr<ZVBaseParser> make(std::string_view elementName, ZVBaseParser* parent,
                                   std::shared_ptr<ZVAction> action);

}  // namespace ZVActionChildReaders
