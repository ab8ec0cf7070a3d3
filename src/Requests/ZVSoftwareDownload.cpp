/*
 * Turns a document's URL into a file on disk, after deciding whether the URL may be fetched at
 * all. parse splits a URL through libcurl, and the three public functions work from those parts
 * without shared state. downloadToFile asks refusalForURL first, then either copies a local file
 * with copyFile or lets the HTTP client write straight to the destination.
 */
#include "Requests/ZVSoftwareDownload.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "Requests/ZVHTTPClient.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;

namespace {

// A file URL naming nothing (the HTTP client has no file URLs, so no constant of its own).
constexpr long kURLErrorFileDoesNotExist = -1100;

struct URLParts {
    std::string scheme;
    std::string host;
    std::string path;  // still percent-encoded
};

std::optional<URLParts> parse(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
    // CURLU_NON_SUPPORT_SCHEME lets a URL whose scheme libcurl does not support still parse, so
    // refusalForURL can name that scheme instead of answering "not a URL".
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    auto part = [&](CURLUPart which) {
        char* value = nullptr;
        std::string text;
        if (curl_url_get(handle.get(), which, &value, 0) == CURLUE_OK && value) text = value;
        curl_free(value);
        return text;
    };
    URLParts parts{part(CURLUPART_SCHEME), part(CURLUPART_HOST), part(CURLUPART_PATH)};
    std::transform(parts.scheme.begin(), parts.scheme.end(), parts.scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return parts;
}

// Decodes in one pass, so decoded characters are not decoded again: "a%20b" gives "a b" and
// "%2541" gives "%41". A percent sign without two hex digits after it, as in "50%" or "%4", is
// kept as it stands.
std::string percentDecoded(const std::string& text) {
    auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) && hex(text[i + 2])) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

ZVErrorPtr urlError(long code, const std::string& message) {
    return ZVMakeError(NSURLErrorDomain, code, {{"message", message}});
}

ZVErrorPtr copyFile(const std::string& source, const std::string& destination) {
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return urlError(kURLErrorFileDoesNotExist, "The requested file does not exist.");
    // O_EXCL makes the open fail when the destination exists, so this copy never overwrites a
    // file; mode 0600 keeps the new one to its owner.
    int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return urlError(NSURLErrorCannotCreateFile, std::strerror(errno));
    }
    char buffer[65536];
    ssize_t n;
    bool ok = true;
    while (ok && (n = ::read(in, buffer, sizeof buffer)) != 0) {
        if (n < 0) {
            // An interrupted read leaves ok true and is tried again; another read error ends the
            // loop.
            ok = errno == EINTR;
            continue;
        }
        // write may take fewer bytes than asked, so the rest is offered again from buffer + done.
        for (ssize_t done = 0; ok && done < n;) {
            ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w <= 0) ok = false;
            else done += w;
        }
    }
    ::close(in);
    // close stands first in the expression so that it runs even after a failure; its own result
    // counts too, because a write error may surface only there.
    ok = ::close(out) == 0 && ok;
    if (!ok) {
        ::unlink(destination.c_str());
        return urlError(kURLErrorFileDoesNotExist, "The file could not be read.");
    }
    return nullptr;
}

}  // namespace

std::optional<std::string> ZVSoftwareDownload::refusalForURL(const std::string& url) {
    std::optional<URLParts> parts = parse(url);
    if (!parts) return std::string("not a URL");
    if (parts->scheme == "https") return std::nullopt;
    if (parts->scheme == "file") {
        if (!parts->host.empty() && parts->host != "localhost") return std::string("a file URL of another host");
        return std::nullopt;
    }
    return "the scheme \"" + parts->scheme + "\" is not fetched; only https and file URLs are";
}

std::optional<std::string> ZVSoftwareDownload::plainLastPathComponent(const std::string& url) {
    std::optional<URLParts> parts = parse(url);
    if (!parts) return std::nullopt;
    const std::string& path = parts->path;
    size_t slash = path.rfind('/');
    // The path is split before decoding, so an escaped slash stays inside the name and is refused
    // below: "/x/My%20App.pkg" gives "My App.pkg", while "/x/a%2Fb" decodes to "a/b" and gives
    // nothing.
    std::string name = percentDecoded(slash == std::string::npos ? path : path.substr(slash + 1));
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    // As unsigned char, the bytes of non-ASCII UTF-8 names are 0x80 or higher and pass; as signed
    // ones they would be negative and fall under 0x20.
    for (unsigned char c : name)
        if (c == '/' || c < 0x20 || c == 0x7f) return std::nullopt;
    return name;
}

ZVErrorPtr ZVSoftwareDownload::downloadToFile(const std::string& url, const std::string& destination) {
    std::optional<URLParts> parts = parse(url);
    if (!parts || refusalForURL(url)) return urlError(NSURLErrorUnsupportedURL, "unsupported URL");
    if (parts->scheme == "file") return copyFile(platform::Paths::resolve(percentDecoded(parts->path)), destination);

    ZVHTTPRequest request;
    request.url = url;
    request.outputPath = destination;
    // A vendor's link often leads on to its mirror; the client follows it only to another https
    // address, so the installer never comes over a connection that could change it.
    request.followRedirects = true;
    ZVHTTPResponse response = ZVHTTPClient::send(request);
    ZVErrorPtr error = response.error;
    // Without an error from the client the status must still lie between 200 and 299; a 404
    // becomes an error here, so the page that came with it is not kept as the installer.
    if (!error && (response.status < 200 || response.status > 299))
        error = urlError(NSURLErrorBadServerResponse, "the server answered with status " + std::to_string(response.status));
    if (error) {
        std::error_code ec;
        // The error_code overload does not throw, and its result is dropped so that the transfer's
        // error is the one returned.
        fs::remove(destination, ec);
    }
    return error;
}
