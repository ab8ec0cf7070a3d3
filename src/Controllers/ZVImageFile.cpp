/*
 * Reads at most the first sixteen bytes of a file and compares them with known signatures; nothing
 * is decoded, so a file damaged further in still passes.
 */
#include "Controllers/ZVImageFile.h"

#include <array>
#include <cstring>
#include <fstream>

namespace ZVImageFile {

bool isLoadableImage(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::array<unsigned char, 16> head{};
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    // A file shorter than the buffer still gives its bytes; this count keeps the comparisons
    // within them.
    std::streamsize n = in.gcount();
    auto starts = [&](const char* signature, std::size_t length) {
        return static_cast<std::size_t>(n) >= length && std::memcmp(head.data(), signature, length) == 0;
    };
    if (starts("\x89PNG\r\n\x1a\n", 8)) return n >= 16 && std::memcmp(head.data() + 12, "IHDR", 4) == 0;
    if (starts("\xff\xd8\xff", 3)) return true;
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) return true;
    if (starts("II*\0", 4) || starts("MM\0*", 4)) return true;
    if (starts("BM", 2)) return n >= 14;
    return false;
}

}  // namespace ZVImageFile
