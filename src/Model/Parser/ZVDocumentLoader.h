#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

class ZVCloudConfig;

// Reading the configuration document at start-up: the file's bytes, the signed wrapper
// verified and removed, the parse with the document readers. The main window controller loads
// the document through it once per run; the loading benchmark measures the same code.
class ZVDocumentLoader {
public:
    ZVDocumentLoader() = delete;

    // The file's bytes exactly as stored, or nothing when it cannot be read (a folder, no
    // permission, no file).
    static std::optional<std::string> readDocumentBytes(const std::string& path);

    // The signed content when the document verifies against the certificate, else the document
    // as read (a plain XML document is used unchanged).
    static std::string unwrappedDocument(std::string document, const std::string& certificatePem);
    // The same against the application's trust anchor.
    static std::string unwrappedDocument(std::string document);

    // The parsed document, or null when it does not parse.
    static std::shared_ptr<ZVCloudConfig> parseDocument(std::string document);

    // All three for the file at `path`; null when any step leaves no configuration.
    static std::shared_ptr<ZVCloudConfig> loadDocumentAtPath(const std::string& path);
};
