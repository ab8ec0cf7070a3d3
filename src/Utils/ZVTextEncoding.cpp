/*
 * Turns text between encodings through iconv, with UTF-8 as the form used in memory. Reading loads
 * the whole file before converting it. Writing converts first and touches the disk only
 * afterwards, so text without a form in the target leaves no file behind. Both file methods go
 * through convert and share its all-or-nothing result.
 */
#include "Utils/ZVTextEncoding.h"

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "Utils/ZVExtensions.h"

std::optional<std::string> ZVTextEncoding::convert(const std::string& bytes, const char* from, const char* to) {
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    // iconv takes a pointer to non-const input, so it works on a copy. Empty input skips the loop
    // and gives an empty text, not nil.
    std::vector<char> input(bytes.begin(), bytes.end());
    char* in = input.data();
    size_t inLeft = input.size();
    char buffer[4096];
    bool ok = true;
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        size_t done = ::iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, sizeof buffer - outLeft);
        // E2BIG only means the 4096-byte buffer is full: what it holds is already appended, and
        // the next pass goes on from where in and inLeft now stand.
        if (done == static_cast<size_t>(-1) && errno != E2BIG) {
            ok = false;  // EILSEQ or EINVAL: a byte sequence or character without a form
            break;
        }
    }
    if (ok) {
        // A call without input writes out what iconv still holds, such as the closing shift
        // sequence of a stateful encoding.
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        if (::iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) ok = false;
        out.append(buffer, sizeof buffer - outLeft);
    }
    ::iconv_close(cd);
    if (!ok) return std::nullopt;
    return out;
}

std::optional<std::string> ZVTextEncoding::stringWithContentsOfFile(const std::string& path, const char* encoding) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return convert(bytes, encoding, kUTF8);
}

bool ZVTextEncoding::writeToFileAtomically(const std::string& text, const std::string& path, const char* encoding) {
    std::optional<std::string> bytes = convert(text, kUTF8, encoding);
    if (!bytes) return false;
    std::string temporary = path + "." + ZVExtensions::randomUUID();
    // O_EXCL refuses a name that already exists, so no other file is overwritten. The temporary
    // file sits in the target's folder because rename cannot cross file systems.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const char* data = bytes->data();
    size_t left = bytes->size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    // close can report a write error that came late, so it must succeed before the rename replaces
    // the old file.
    if (::close(fd) != 0) ok = false;
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}
