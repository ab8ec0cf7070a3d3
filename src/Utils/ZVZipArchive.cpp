#include "Utils/ZVZipArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr unsigned kHostUnix = 3;  // "version made by" high byte of archives made on Unix and macOS

struct Entry {
    std::string name;
    fs::path relative;  // the name with "." components and doubled slashes gone; "." for the folder itself
    bool directory = false;
    bool symlink = false;
    unsigned mode = 0;
    uint64_t compressedSize = 0;
};

ZVErrorPtr zipError(long code, const std::string& message, const std::string& name = {}) {
    std::map<std::string, std::string> info = {{"message", message}};
    if (!name.empty()) info["entry"] = name;
    return ZVMakeError(ZVZipArchiveErrorDomain, code, std::move(info));
}

// A relative name of plain components ("a/b/c", "a/b/" for a folder).
bool isSafeName(const std::string& name) {
    if (name.empty() || name[0] == '/') return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..") return false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return true;
}

// The current entry's name is read at its own length: names are not terminated in the archive,
// and one that no path can hold is refused before it is read.
ZVErrorPtr currentEntry(unzFile zip, Entry& entry) {
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return zipError(ZVZipArchive::cannotExtract, "unreadable entry");
    if (info.size_filename > ZVZipArchive::kMaxNameLength)
        return zipError(ZVZipArchive::unsafeEntry, "entry name too long");
    entry.name.assign(info.size_filename, '\0');
    if (unzGetCurrentFileInfo64(zip, nullptr, entry.name.data(), entry.name.size(), nullptr, 0, nullptr, 0) != UNZ_OK)
        return zipError(ZVZipArchive::cannotExtract, "unreadable entry");
    if (entry.name.find('\0') != std::string::npos)
        return zipError(ZVZipArchive::unsafeEntry, "entry name holds a NUL byte");
    entry.compressedSize = info.compressed_size;
    entry.directory = !entry.name.empty() && entry.name.back() == '/';
    const unsigned unixMode = static_cast<unsigned>(info.external_fa >> 16);
    if ((info.version >> 8) == kHostUnix && unixMode != 0) {
        entry.symlink = S_ISLNK(unixMode);
        entry.directory = entry.directory || S_ISDIR(unixMode);
        // Permissions only: an archive from anywhere must not hand its files set-user-ID,
        // set-group-ID or sticky bits, as common unzip tools drop them too.
        entry.mode = unixMode & 0777u;
    }
    return nullptr;
}

// A file or link takes the place of whatever file or link has the entry's name (an earlier entry
// of the same name, a file left in the folder): unlinked, never followed or written through. A
// folder is never removed for it (unlink(2) cannot remove one): that is an error of its own. Any
// other failure is left to the write or link that follows: O_EXCL and symlink(2) refuse a place
// still taken.
ZVErrorPtr clearPlace(const fs::path& target, const Entry& entry) {
    if (::unlink(target.c_str()) == 0 || errno == ENOENT) return nullptr;
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(target, ec)))
        return zipError(ZVZipArchive::cannotExtract, "a folder stands in the entry's place", entry.name);
    return nullptr;
}

// Inflates the current entry piece by piece into `take`, which answers an error to stop.
ZVErrorPtr inflateCurrent(unzFile zip, const Entry& entry,
                          const std::function<ZVErrorPtr(const char* bytes, size_t length)>& take) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) return zipError(ZVZipArchive::cannotExtract, "damaged entry", entry.name);
    std::vector<char> buffer(64 * 1024);
    int n = 0;
    ZVErrorPtr error;
    while (!error && (n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0)
        error = take(buffer.data(), static_cast<size_t>(n));
    const bool closed = unzCloseCurrentFile(zip) == UNZ_OK;
    if (error) return error;
    if (n < 0 || !closed) return zipError(ZVZipArchive::cannotExtract, "damaged entry", entry.name);
    return nullptr;
}

// What the archive has written so far, against the limits.
class Budget {
public:
    Budget(const ZVZipExtractionLimits& limits, uint64_t archiveSize) : limits_(limits), archiveSize_(archiveSize) {}

    // Counts `length` more bytes of `entry`, of which `written` have been written before.
    ZVErrorPtr add(const Entry& entry, uint64_t written, size_t length) {
        total_ += length;
        if (total_ > limits_.maxTotalBytes)
            return zipError(ZVZipArchive::cannotExtract, "the archive unpacks past its size limit", entry.name);
        // An entry can consume no more compressed bytes than the archive holds, whatever it claims.
        const uint64_t compressed = std::min(entry.compressedSize, archiveSize_);
        written += length;
        if (written > limits_.ratioCheckedFrom && (compressed == 0 || written / compressed > limits_.maxRatio))
            return zipError(ZVZipArchive::cannotExtract, "entry compressed beyond any installer", entry.name);
        return nullptr;
    }

private:
    const ZVZipExtractionLimits& limits_;
    uint64_t archiveSize_;
    uint64_t total_ = 0;
};

bool writeAll(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, bytes, length);
        if (n <= 0) return false;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

ZVErrorPtr writeFile(unzFile zip, const fs::path& target, const Entry& entry, Budget& budget) {
    if (ZVErrorPtr error = clearPlace(target, entry)) return error;
    const unsigned mode = entry.mode;
    // O_EXCL: a new file, never one (or a link) that appeared after the place was cleared.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode ? mode : 0644);
    if (fd < 0) return zipError(ZVZipArchive::cannotExtract, "cannot write entry", entry.name);
    uint64_t written = 0;
    ZVErrorPtr error = inflateCurrent(zip, entry, [&](const char* bytes, size_t length) -> ZVErrorPtr {
        if (ZVErrorPtr refused = budget.add(entry, written, length)) return refused;
        if (!writeAll(fd, bytes, length)) return zipError(ZVZipArchive::cannotExtract, "cannot write entry", entry.name);
        written += length;
        return nullptr;
    });
    if (!error && mode) ::fchmod(fd, mode);
    if (::close(fd) != 0 && !error) error = zipError(ZVZipArchive::cannotExtract, "cannot write entry", entry.name);
    return error;
}

ZVErrorPtr makeLink(unzFile zip, const fs::path& target, const Entry& entry) {
    std::string destination;
    ZVErrorPtr error = inflateCurrent(zip, entry, [&](const char* bytes, size_t length) -> ZVErrorPtr {
        if (length > ZVZipArchive::kMaxNameLength - destination.size())
            return zipError(ZVZipArchive::unsafeEntry, "link target too long", entry.name);
        destination.append(bytes, length);
        return nullptr;
    });
    if (error) return error;
    // The system would cut the target at the NUL and make a link other than the archive's.
    if (destination.find('\0') != std::string::npos)
        return zipError(ZVZipArchive::unsafeEntry, "link target holds a NUL byte", entry.name);
    if (ZVErrorPtr placeError = clearPlace(target, entry)) return placeError;
    std::error_code ec;
    fs::create_symlink(destination, target, ec);
    if (ec) return zipError(ZVZipArchive::cannotExtract, ec.message(), entry.name);
    return nullptr;
}

// No component between the destination and the entry is a link: writes never leave the folder.
bool passesThroughLink(const fs::path& root, const fs::path& target) {
    std::error_code ec;
    for (fs::path p = target.parent_path(); p != root && p.string().size() > root.string().size(); p = p.parent_path())
        if (fs::is_symlink(p, ec)) return true;
    return false;
}

bool isInside(const fs::path& root, const fs::path& resolved) {
    auto r = root.begin();
    auto p = resolved.begin();
    for (; r != root.end(); ++r, ++p)
        if (p == resolved.end() || *p != *r) return false;
    return true;
}

void emptyFolder(const fs::path& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code removeError;
        fs::remove_all(it->path(), removeError);
    }
}

}  // namespace

ZVErrorPtr ZVZipArchive::unzipFileAtPath(const std::string& archive, const std::string& destination,
                                         const ZVZipExtractionLimits& limits) {
    unzFile zip = unzOpen64(archive.c_str());
    if (!zip) return zipError(cannotOpen, "not a zip archive", archive);
    struct Closer {
        unzFile zip;
        ~Closer() { unzClose(zip); }
    } closer{zip};

    // Every name is checked before anything is written.
    std::vector<Entry> entries;
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        Entry entry;
        if (ZVErrorPtr error = currentEntry(zip, entry)) return error;
        if (!isSafeName(entry.name)) return zipError(unsafeEntry, "entry name outside the folder", entry.name);
        // "." or "a/." would make a file or link of a folder: of the destination itself for ".".
        entry.relative = fs::path(entry.name).lexically_normal();
        if (!entry.directory && (entry.relative == "." || !entry.relative.has_filename()))
            return zipError(unsafeEntry, "file or link entry named as a folder", entry.name);
        entries.push_back(entry);
    }

    std::error_code ec;
    const fs::path root = fs::canonical(destination, ec);
    if (ec) return zipError(cannotExtract, ec.message(), destination);
    const uintmax_t archiveSize = fs::file_size(archive, ec);
    Budget budget(limits, ec ? 0 : archiveSize);
    auto refuse = [&root](ZVErrorPtr error) {
        emptyFolder(root);
        return error;
    };
    std::vector<fs::path> links;
    size_t index = 0;
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK && index < entries.size();
         status = unzGoToNextFile(zip), ++index) {
        const Entry& entry = entries[index];
        if (entry.relative == ".") continue;  // a folder entry for the destination, which exists
        const fs::path target = root / entry.relative;
        if (passesThroughLink(root, target)) return refuse(zipError(unsafeEntry, "entry passes through a link", entry.name));
        if (entry.directory) {
            fs::create_directories(target, ec);
            if (ec) return refuse(zipError(cannotExtract, ec.message(), entry.name));
            continue;
        }
        fs::create_directories(target.parent_path(), ec);
        if (entry.symlink) {
            if (ZVErrorPtr error = makeLink(zip, target, entry)) return refuse(error);
            links.push_back(target);
        } else if (ZVErrorPtr error = writeFile(zip, target, entry, budget)) {
            return refuse(error);
        }
    }

    // Links are judged where they finally lead, once every entry is in place.
    for (const auto& link : links) {
        std::error_code resolveError;
        fs::path resolved = fs::weakly_canonical(link, resolveError);
        if (resolveError || !isInside(root, resolved)) {
            const std::string name = fs::relative(link, root, resolveError).generic_string();
            return refuse(zipError(unsafeEntry, "link leading outside the folder", name));
        }
    }
    return nullptr;
}
