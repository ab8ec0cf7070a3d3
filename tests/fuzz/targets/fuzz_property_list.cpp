// Property lists (binary or XML) read through ZVPropertyList, walked, copied and written back to
// data: a copy equals what was read, and what is written reads again. (Not every value survives
// the XML form unchanged: libplist writes a date it cannot print as an empty element. The system
// preference files are therefore read back before they replace anything.)
#include <string>

#include "FuzzTargets.h"
#include "Utils/ZVPropertyList.h"

namespace {

void walk(const ZVPropertyList& list) {
    for (const auto& key : list.keys()) walk(list.valueForKey(key));
    for (const auto& item : list.items()) walk(item);
    list.uniqueItems();
    list.stringValue();
}

}  // namespace

int fuzz_property_list(const uint8_t* data, size_t size) {
    ZVPropertyList list = ZVPropertyList::fromData(std::string(reinterpret_cast<const char*>(data), size));
    if (list.isNil()) return 0;
    list.description();
    walk(list);
    const ZVPropertyList copy = list;
    const std::string xml = copy.xmlData();
    if (!(copy == list)) __builtin_trap();
    ZVPropertyList reread = ZVPropertyList::fromData(xml);
    if (reread.isNil()) __builtin_trap();
    return 0;
}
