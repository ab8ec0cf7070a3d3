#pragma once
#include <string_view>

namespace simmac {

// Writes all of `bytes` to `fd`, going on after short writes. True when every byte was written.
bool writeFully(int fd, std::string_view bytes);

}  // namespace simmac
