#pragma once
#include <sys/types.h>

#include <filesystem>
#include <string_view>

namespace simmac {

// Writes all of `bytes` to `fd`, going on after short writes. True when every byte was written.
bool writeFully(int fd, std::string_view bytes);

// Replaces the file at `path` with `bytes` in one step: they are written beside it (a link planted
// at the temporary name is not followed) and renamed over it, so the file holds the old or the new
// bytes, never a part of them (full disk, file-size limit). A new file gets `mode` less the umask.
// False when the file was not replaced; the old one then stays as it was.
bool replaceFileWhole(const std::filesystem::path& path, std::string_view bytes, mode_t mode);

}  // namespace simmac
