/*
 * Writes bytes completely or reports failure, and replaces a file by writing a neighbour and
 * renaming it.
 */
#include "FileWrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

namespace simmac {

bool writeFully(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool replaceFileWhole(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    std::filesystem::path tmp = path;
    // Appended to the full name, as in "a.plist.new"; staying in the same folder lets the rename
    // replace the file in one step.
    tmp += ".new";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return false;
    bool written = writeFully(fd, bytes);
    // close can report a late write error, so it counts before the rename.
    if (::close(fd) != 0) written = false;
    std::error_code ec;
    if (written) std::filesystem::rename(tmp, path, ec);
    if (!written || ec) {
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

}  // namespace simmac
