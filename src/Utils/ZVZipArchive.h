#pragma once
#include <cstdint>
#include <string>

#include "Utils/ZVError.h"

inline constexpr char ZVZipArchiveErrorDomain[] = "ZVZipArchiveErrorDomain";

// How much an archive may unpack to. Installers are large but never inflate hundreds of times
// over: a small archive that unpacks to gigabytes would fill the disk before anything launches.
struct ZVZipExtractionLimits {
    uint64_t maxTotalBytes = uint64_t{4} << 30;  // all entries together
    uint64_t maxRatio = 200;                     // bytes written per compressed byte of an entry,
    uint64_t ratioCheckedFrom = uint64_t{1} << 20;  // judged once the entry has written this much
};

// Zip archives through minizip.
class ZVZipArchive {
public:
    ZVZipArchive() = delete;

    enum Code : long {
        cannotOpen = -1,      // not a readable zip archive
        unsafeEntry = -2,     // an absolute name, a ".." component, a link leading outside, a name
                              // or link target no path can hold (too long, or holding a NUL
                              // byte), a file or link named as a folder ("." or "a/.")
        cannotExtract = -3,   // an entry could not be read or written, or the archive unpacks
                              // past the limits
    };

    // Longest entry name (or link target) in bytes: what a path of the system can hold.
    static constexpr size_t kMaxNameLength = 4095;

    // Extracts every entry below `destination` (an existing folder), replacing existing files and
    // links, without a password. A folder in the place of a file or link entry is an error, never
    // removed; a folder entry naming the destination itself ("./") is skipped. Files keep their
    // permission bits, never set-ID or sticky bits. Entry names are checked before anything is
    // written; a link is made only when it stays inside the folder, and no file is ever written
    // through a link. Entries are inflated piece by piece straight into their files, within
    // `limits`. When extraction fails or an entry is refused, the folder's contents are removed
    // again, so nothing of such an archive stays.
    static ZVErrorPtr unzipFileAtPath(const std::string& archive, const std::string& destination,
                                      const ZVZipExtractionLimits& limits = {});
};
