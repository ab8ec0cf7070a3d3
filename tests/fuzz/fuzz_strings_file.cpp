// The strings-file reader fed raw bytes (UTF-8, UTF-16 with a byte-order mark, or neither).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Model/Localization/ZVStringsTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    ZVStringsTable table = ZVStringsTable::parse(std::string_view(reinterpret_cast<const char*>(data), size), &error);
    for (const auto& [key, value] : table.entries()) {
        if (table.value(key) != value) __builtin_trap();
    }
    return 0;
}
