#include "Model/Parser/ZVDocumentLoader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "Model/Parser/ZVCloudConfigParser.h"
#include "Model/ZVCloudConfig.h"
#include "Utils/ZVCrypto.h"
#include "Utils/ZVUtils.h"
#include "platform/Log.h"

namespace {

void logTooLarge(const std::string& path, unsigned long long size) {
    ZVUtils::TVLLOG(MyTNLogLevelError, "Configuration document %@ is larger than %llu bytes (%llu bytes): not read",
                    path, static_cast<unsigned long long>(ZVDocumentLoader::kMaximumDocumentSize), size);
}

// Closes the file whatever way the read ends.
struct FileDescriptor {
    int fd;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::optional<std::string> ZVDocumentLoader::readDocumentBytes(const std::string& path) {
    FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    const auto size = static_cast<unsigned long long>(info.st_size);
    if (size > kMaximumDocumentSize) {
        logTooLarge(path, size);
        return std::nullopt;
    }

    // One buffer of the file's size, one more byte to notice a file that grew since it was asked.
    std::string bytes(static_cast<size_t>(size) + 1, '\0');
    size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > kMaximumDocumentSize) {
                logTooLarge(path, bytes.size());
                return std::nullopt;
            }
            bytes.resize(std::min(bytes.size() * 2, kMaximumDocumentSize + 1));
        }
        ssize_t n = ::read(file.fd, bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        filled += static_cast<size_t>(n);
    }
    if (filled > kMaximumDocumentSize) {
        logTooLarge(path, filled);
        return std::nullopt;
    }
    bytes.resize(filled);
    return bytes;
}

std::string ZVDocumentLoader::unwrappedDocument(std::string document, const std::string& certificatePem) {
    if (auto content = ZVCrypto::decryptPKCS7DataString(document, certificatePem)) return std::move(*content);
    return document;
}

std::string ZVDocumentLoader::unwrappedDocument(std::string document) {
    return unwrappedDocument(std::move(document), ZVCrypto::trustAnchorCertificate());
}

std::shared_ptr<ZVCloudConfig> ZVDocumentLoader::parseDocument(std::string document) {
    // The readers write several lines per action: gathered, they cost a few writes in all.
    platform::Log::Batch batch;
    // Handed over: the parser lets the text go once expat has its copy.
    return ZVCloudConfigParser::parseDocument(std::move(document));
}

std::shared_ptr<ZVCloudConfig> ZVDocumentLoader::loadDocumentAtPath(const std::string& path) {
    std::optional<std::string> document = readDocumentBytes(path);
    if (!document) return nullptr;
    // Two statements: the signed bytes, held by unwrappedDocument's parameter until the end of the
    // statement that called it, are let go before the parse begins.
    std::string content = unwrappedDocument(std::move(*document));
    return parseDocument(std::move(content));
}
