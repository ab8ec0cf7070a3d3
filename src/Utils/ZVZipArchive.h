#pragma once
#include <string>

#include "Utils/ZVError.h"

inline constexpr char ZVZipArchiveErrorDomain[] = "ZVZipArchiveErrorDomain";

// Zip archives through minizip.
class ZVZipArchive {
public:
    ZVZipArchive() = delete;

    enum Code : long {
        cannotOpen = -1,      // not a readable zip archive
        unsafeEntry = -2,     // an absolute name, a ".." component, or a link leading outside
        cannotExtract = -3,   // an entry could not be read or written
    };

    // Extracts every entry below `destination` (an existing folder), overwriting existing files,
    // without a password. Entry names are checked before anything is written; a link is made
    // only when it stays inside the folder, and no file is ever written through a link. When an
    // entry is refused during extraction the folder's contents are removed again, so nothing of
    // such an archive stays.
    static ZVErrorPtr unzipFileAtPath(const std::string& archive, const std::string& destination);
};
