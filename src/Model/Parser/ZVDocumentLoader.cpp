#include "Model/Parser/ZVDocumentLoader.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Model/Parser/ZVCloudConfigParser.h"
#include "Model/ZVCloudConfig.h"
#include "Utils/ZVCrypto.h"

namespace fs = std::filesystem;

std::optional<std::string> ZVDocumentLoader::readDocumentBytes(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return bytes.str();
}

std::string ZVDocumentLoader::unwrappedDocument(std::string document, const std::string& certificatePem) {
    if (auto content = ZVCrypto::decryptPKCS7DataString(document, certificatePem)) document = *content;
    return document;
}

std::string ZVDocumentLoader::unwrappedDocument(std::string document) {
    return unwrappedDocument(std::move(document), ZVCrypto::trustAnchorCertificate());
}

std::shared_ptr<ZVCloudConfig> ZVDocumentLoader::parseDocument(std::string document) {
    return ZVCloudConfigParser::parseDocument(document);
}

std::shared_ptr<ZVCloudConfig> ZVDocumentLoader::loadDocumentAtPath(const std::string& path) {
    std::optional<std::string> document = readDocumentBytes(path);
    if (!document) return nullptr;
    return parseDocument(unwrappedDocument(std::move(*document)));
}
