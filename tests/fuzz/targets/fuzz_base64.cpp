// The lenient Base64 decoder fed raw text; what it decodes must encode and decode back unchanged.
#include <string_view>
#include <vector>

#include "FuzzTargets.h"
#include "Utils/ZVBase64.h"

int fuzz_base64(const uint8_t* data, size_t size) {
    std::vector<unsigned char> decoded = ZVBase64::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    if (ZVBase64::decode(ZVBase64::encode(decoded)) != decoded) __builtin_trap();
    return 0;
}
