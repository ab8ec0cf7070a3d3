#include "Utils/ZVExtensions.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <pthread.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <random>

#include "Utils/ZVFormat.h"
#include "Utils/ZVTextEncoding.h"
#include "platform/Bundle.h"
#include "platform/ProcessInfo.h"

namespace fs = std::filesystem;

namespace ZVExtensions {
namespace {

void randomBytes(unsigned char* out, size_t n) {
    if (RAND_bytes(out, static_cast<int>(n)) == 1) return;
    // The system's random device is the fall-back; it is cryptographic too.
    std::random_device device;
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(device());
}

// UUIDs are made by the thousand while a document is read (one per action): their random bytes
// come from a per-thread pool filled from the cryptographic generator 64 UUIDs at a time, so a
// UUID costs no generator call of its own. A child process after fork never reuses its parent's
// pool: the fork handler moves the generation on and the pool is filled anew.
std::atomic<unsigned> gUUIDPoolGeneration{0};

void uuidRandomBytes(unsigned char out[16]) {
    struct Pool {
        unsigned char bytes[16 * 64];
        size_t used = sizeof bytes;
        unsigned generation = 0;
    };
    static const bool forkHandler = [] {
        ::pthread_atfork(nullptr, nullptr, [] { gUUIDPoolGeneration.fetch_add(1); });
        return true;
    }();
    (void)forkHandler;
    thread_local Pool pool;
    unsigned generation = gUUIDPoolGeneration.load();
    if (pool.used + 16 > sizeof pool.bytes || pool.generation != generation) {
        randomBytes(pool.bytes, sizeof pool.bytes);
        pool.used = 0;
        pool.generation = generation;
    }
    std::memcpy(out, pool.bytes + pool.used, 16);
    // Handed-out bytes do not stay in memory.
    OPENSSL_cleanse(pool.bytes + pool.used, 16);
    pool.used += 16;
}

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool isWhitespaceOrNewline(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The run's own folders hold scripts and key files: only the user may enter them.
void ensurePrivateDirectory(const std::string& path) {
    std::error_code ec;
    fs::file_status status = fs::symlink_status(path, ec);
    if (fs::is_directory(status)) return;
    if (fs::exists(status)) fs::remove_all(path, ec);
    fs::create_directories(fs::path(path).parent_path(), ec);
    ::mkdir(path.c_str(), 0700);
}

// Created under one lock with the closing, so that none is made again once the folder is closed.
std::mutex gTempFolderMutex;
bool gTempFolderClosed = false;

void ensureTempFolders(std::initializer_list<fs::path> folders) {
    std::lock_guard<std::mutex> guard(gTempFolderMutex);
    if (gTempFolderClosed) return;
    for (const fs::path& folder : folders) ensurePrivateDirectory(folder.string());
}

ZVErrorPtr posixError(const std::error_code& ec, const std::string& path) {
    return ZVMakeError("NSPOSIXErrorDomain", ec.value(), {{"message", ec.message()}, {"path", path}});
}

}  // namespace

std::optional<std::string> stringByRemovingPercentEncoding(std::string_view text) {
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes += text[i];
            continue;
        }
        if (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0) return std::nullopt;
        bytes += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
        i += 2;
    }
    if (!ZVTextEncoding::convert(bytes, "UTF-8", "UTF-8")) return std::nullopt;
    return bytes;
}

std::string randomUUID() {
    unsigned char b[16];
    uuidRandomBytes(b);
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static const char digits[] = "0123456789ABCDEF";
    std::string text(36, '-');
    size_t at = 0;
    for (int i = 0; i < 16; ++i) {
        if (at == 8 || at == 13 || at == 18 || at == 23) ++at;  // the hyphens of 8-4-4-4-12
        text[at++] = digits[b[i] >> 4];
        text[at++] = digits[b[i] & 0x0F];
    }
    return text;
}

std::string randomStringWithLength(int n) {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string text;
    for (int i = 0; i < n; ++i) {
        uint32_t r = 0;
        randomBytes(reinterpret_cast<unsigned char*>(&r), sizeof r);
        text += alphabet[r % 62];
    }
    return text;
}

std::string userHomeDirectoryPath() {
    return platform::ProcessInfo::homeDirectory();
}

std::string tempDirectoryPath() {
    fs::path runFolder = fs::path(userHomeDirectoryPath()) /
                         ZVStringWithFormat("ZelvaneTemp%i", platform::ProcessInfo::processIdentifier());
    fs::path path = runFolder / platform::ProcessInfo::processName();
    ensureTempFolders({runFolder, path});
    return path.string();
}

std::string tempLogDirectoryPath() {
    fs::path path = fs::path(tempDirectoryPath()) / "Tornvale_Vantrel_Help";
    ensureTempFolders({path});
    return path.string();
}

void closeTempFolder() {
    std::lock_guard<std::mutex> guard(gTempFolderMutex);
    gTempFolderClosed = true;
}

void reopenTempFolderForTesting() {
    std::lock_guard<std::mutex> guard(gTempFolderMutex);
    gTempFolderClosed = false;
}

std::string externalResourcesPath() {
    return platform::Bundle::externalResourcesPath();
}

std::string lowercaseString(std::string_view text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::string lowered;
    unicode.toLower(icu::Locale::getRoot()).toUTF8String(lowered);
    return lowered;
}

bool containsStringIgnoringCase(std::string_view text, std::string_view part) {
    if (part.empty()) return false;
    return lowercaseString(text).find(lowercaseString(part)) != std::string::npos;
}

std::string trimmedWhitespace(std::string_view text) {
    size_t start = 0, end = text.size();
    while (start < end && isWhitespaceOrNewline(static_cast<unsigned char>(text[start]))) ++start;
    while (end > start && isWhitespaceOrNewline(static_cast<unsigned char>(text[end - 1]))) --end;
    return std::string(text.substr(start, end - start));
}

bool parsedBoolValue(const std::string& text) {
    return lowercased(trimmedWhitespace(text)) == "true";
}

bool parsedBoolValueError(const std::string& text, ZVErrorPtr* error) {
    std::string lower = lowercased(text);
    if (lower == "true") return true;
    if (lower == "false") return false;
    if (error) *error = ZVMakeError("ZVStringParsingDomain", -100);
    return false;
}

std::vector<std::string> componentsSeparatedBySpaces(const std::string& text) {
    std::vector<std::string> tokens;
    size_t pos = 0;
    auto skipWhitespace = [&] {
        while (pos < text.size() && isWhitespaceOrNewline(static_cast<unsigned char>(text[pos]))) ++pos;
    };
    skipWhitespace();
    while (pos < text.size()) {
        std::string token;
        if (text[pos] == '"') {
            ++pos;
            size_t close = text.find('"', pos);
            if (close == std::string::npos) close = text.size();
            token = "\"" + text.substr(pos, close - pos) + "\"";
            pos = close;
        } else {
            size_t space = text.find(' ', pos);
            if (space == std::string::npos) space = text.size();
            token = text.substr(pos, space - pos);
            pos = space;
        }
        if (pos < text.size()) ++pos;  // the separator
        tokens.push_back(std::move(token));
        skipWhitespace();
    }
    return tokens;
}

std::unique_ptr<char[]> utf8StringCopied(const std::string& text) {
    auto copy = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    return copy;
}

ZVDate dateWithTimestamp(double milliseconds) {
    return ZVDate(std::chrono::duration<double>(milliseconds / 1000.0));
}

namespace {
template <typename Json>
bool validForProxy(const Json& service) {
    if (!service.is_object() || !service.contains("Interface")) return false;
    const auto& interface = service["Interface"];
    if (!interface.is_object()) return false;
    auto text = [&](const char* key) -> std::optional<std::string> {
        if (!interface.contains(key) || !interface[key].is_string()) return std::nullopt;
        return interface[key].template get<std::string>();
    };
    auto hardware = text("Hardware");
    auto name = text("UserDefinedName");
    return hardware == "AirPort" && name && name->find("Bluetooth") == std::string::npos;
}
}  // namespace

bool isValidForProxyInstallDictionary(const nlohmann::json& service) {
    return validForProxy(service);
}

bool isValidForProxyInstallDictionary(const nlohmann::ordered_json& service) {
    return validForProxy(service);
}

bool removePathIfExists(const std::string& path, ZVErrorPtr* error) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) return false;
    fs::remove_all(path, ec);
    if (ec) {
        if (error) *error = posixError(ec, path);
        return false;
    }
    return true;
}

void checkDirectoryAndCreateIfNeeded(const std::string& path) {
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    if (fs::is_directory(status)) return;
    if (fs::exists(fs::symlink_status(path, ec))) fs::remove_all(path, ec);
    fs::create_directories(path, ec);
}

}  // namespace ZVExtensions
