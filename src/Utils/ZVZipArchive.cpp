#include "Utils/ZVZipArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr unsigned kHostUnix = 3;  // "version made by" high byte of archives made on Unix and macOS

struct Entry {
    std::string name;
    bool directory = false;
    bool symlink = false;
    unsigned mode = 0;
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

bool currentEntry(unzFile zip, Entry& entry) {
    unz_file_info64 info{};
    char name[4096];
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    entry.name = name;
    entry.directory = !entry.name.empty() && entry.name.back() == '/';
    const unsigned unixMode = static_cast<unsigned>(info.external_fa >> 16);
    if ((info.version >> 8) == kHostUnix && unixMode != 0) {
        entry.symlink = S_ISLNK(unixMode);
        entry.directory = entry.directory || S_ISDIR(unixMode);
        entry.mode = unixMode & 07777u;
    }
    return true;
}

bool readCurrent(unzFile zip, std::string& bytes) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
    char buffer[65536];
    int n;
    while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
    return unzCloseCurrentFile(zip) == UNZ_OK && n == 0;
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

bool writeFile(const fs::path& target, const std::string& bytes, unsigned mode) {
    std::error_code ec;
    if (fs::is_symlink(target, ec)) fs::remove(target, ec);
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode ? (mode & 0777) : 0644);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (mode) ::fchmod(fd, mode & 07777u);
    return ::close(fd) == 0;
}

void emptyFolder(const fs::path& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code removeError;
        fs::remove_all(it->path(), removeError);
    }
}

}  // namespace

ZVErrorPtr ZVZipArchive::unzipFileAtPath(const std::string& archive, const std::string& destination) {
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
        if (!currentEntry(zip, entry)) return zipError(cannotExtract, "unreadable entry");
        if (!isSafeName(entry.name)) return zipError(unsafeEntry, "entry name outside the folder", entry.name);
        entries.push_back(entry);
    }

    std::error_code ec;
    const fs::path root = fs::canonical(destination, ec);
    if (ec) return zipError(cannotExtract, ec.message(), destination);
    std::vector<fs::path> links;
    size_t index = 0;
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip), ++index) {
        const Entry& entry = entries[index];
        const fs::path target = (root / entry.name).lexically_normal();
        if (target == root) continue;
        if (passesThroughLink(root, target)) {
            emptyFolder(root);
            return zipError(unsafeEntry, "entry passes through a link", entry.name);
        }
        if (entry.directory) {
            fs::create_directories(target, ec);
            if (ec) return zipError(cannotExtract, ec.message(), entry.name);
            continue;
        }
        fs::create_directories(target.parent_path(), ec);
        std::string bytes;
        if (!readCurrent(zip, bytes)) return zipError(cannotExtract, "damaged entry", entry.name);
        if (entry.symlink) {
            fs::remove(target, ec);
            fs::create_symlink(bytes, target, ec);
            if (ec) return zipError(cannotExtract, ec.message(), entry.name);
            links.push_back(target);
        } else if (!writeFile(target, bytes, entry.mode)) {
            return zipError(cannotExtract, "cannot write entry", entry.name);
        }
    }

    // Links are judged where they finally lead, once every entry is in place.
    for (const auto& link : links) {
        std::error_code resolveError;
        fs::path resolved = fs::weakly_canonical(link, resolveError);
        if (resolveError || !isInside(root, resolved)) {
            const std::string name = fs::relative(link, root, resolveError).generic_string();
            emptyFolder(root);
            return zipError(unsafeEntry, "link leading outside the folder", name);
        }
    }
    return nullptr;
}
