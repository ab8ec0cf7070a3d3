// The strings-file reader fed raw bytes (UTF-8, UTF-16 with a byte-order mark, or neither).
#include <string>
#include <string_view>

#include "FuzzTargets.h"
#include "Model/Localization/ZVStringsTable.h"

int fuzz_strings_file(const uint8_t* data, size_t size) {
    std::string error;
    ZVStringsTable table = ZVStringsTable::parse(std::string_view(reinterpret_cast<const char*>(data), size), &error);
    for (const auto& [key, value] : table.entries()) {
        if (table.value(key) != value) __builtin_trap();
    }
    return 0;
}
