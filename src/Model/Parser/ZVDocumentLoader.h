#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

class ZVCloudConfig;

// Reading the configuration document at start-up: the file's bytes, the signed wrapper
// verified and removed, the parse with the document readers. The main window controller loads
// the document through it once per run; the loading benchmark measures the same code.
//
// The bytes are held once at a time: read into one buffer, the signed content moved out of the
// verification (the signed bytes let go), and that content handed to the XML parser, which lets
// it go once expat has its own copy, before the readers run. Peak memory stays a small multiple
// of the document's size.
class ZVDocumentLoader {
public:
    ZVDocumentLoader() = delete;

    // No real document comes near this size; a larger file is refused before it is read.
    static constexpr std::size_t kMaximumDocumentSize = 16 * 1024 * 1024;

    // The file's bytes exactly as stored, read once into one buffer, or nothing when it cannot be
    // read (a folder, no permission, no file) or is larger than kMaximumDocumentSize (one error
    // line in the log says so).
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
