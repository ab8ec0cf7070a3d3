/*
 * Writes the entries in the given order into a new archive, and throws when the archive cannot be
 * created or an entry cannot be opened.
 */
#include "ZipTestArchive.h"

#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <stdexcept>

void writeZipTestArchive(const std::filesystem::path& file, const std::vector<ZipTestEntry>& entries) {
    zipFile zip = zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
    if (!zip) throw std::runtime_error("cannot create " + file.string());
    for (const auto& entry : entries) {
        zip_fileinfo info{};
        unsigned type = entry.kind == ZipTestEntry::Kind::directory ? S_IFDIR
                        : entry.kind == ZipTestEntry::Kind::symlink ? S_IFLNK
                                                                     : S_IFREG;
        // The Unix mode sits in the upper 16 bits of the external attributes: a file with mode
        // 0644 becomes 0100644, stored as 0x81A40000. The mask keeps type bits in entry.mode from
        // mixing with the chosen type.
        info.external_fa = static_cast<uLong>(type | (entry.mode & 07777u)) << 16;
        // The upper byte names Unix as the host system, which tells readers to take the attributes
        // as a Unix mode.
        const uLong madeOnUnix = (3u << 8) | 20u;
        if (zipOpenNewFileInZip4_64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                    Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0,
                                    madeOnUnix, 0, 0) != ZIP_OK)
            throw std::runtime_error("cannot add " + entry.name);
        if (!entry.bytes.empty())
            zipWriteInFileInZip(zip, entry.bytes.data(), static_cast<unsigned>(entry.bytes.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
}
