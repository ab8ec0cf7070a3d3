#pragma once
#include <optional>
#include <string>

#include "Utils/ZVError.h"

// Fetches a software installer named by a document's URL into a file. Only "https" (the server's
// certificate checked against the Mac's trust, redirects followed to https only) and "file" URLs
// are fetched: an installer that could be changed on its way here is never run.
class ZVSoftwareDownload {
public:
    ZVSoftwareDownload() = delete;

    // Why the URL is not fetched (another scheme, a file URL naming another host, not a URL), or
    // nullopt when it is.
    static std::optional<std::string> refusalForURL(const std::string& url);

    // The URL's last path component (percent escapes decoded) when it is one plain file name:
    // not empty, not "." or "..", without "/" and without control characters.
    static std::optional<std::string> plainLastPathComponent(const std::string& url);

    // Writes what the URL names into `destination` (a new file). Null on success; otherwise the
    // transfer's error, and no file is left behind.
    static ZVErrorPtr downloadToFile(const std::string& url, const std::string& destination);
};
