/*
 * Writes the signer's certificate, its key and the document into the folder, has OpenSSL sign them
 * there, and reads the result back as a string.
 */
#include "DocumentSigning.h"

namespace pki {

std::string signDocument(const TestAuthority& authority, const std::string& document, const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    auto [key, certificate] = authority.issueSigner("Tornvale Document Signer");
    writeFile(folder / "signer.pem", certificate.pem());
    writeFile(folder / "signer.key", key.pem());
    writeFile(folder / "document.xml", document);
    // The three inputs must be on disk before this runs. -binary stops OpenSSL from converting
    // line endings, so the attached content equals the document byte for byte.
    if (!runOpenSSL({"cms", "-sign", "-nodetach", "-binary", "-outform", "DER", "-in", (folder / "document.xml").string(),
                     "-signer", (folder / "signer.pem").string(), "-inkey", (folder / "signer.key").string(), "-out",
                     (folder / "signed.der").string()}))
        return {};
    Bytes bytes = readFile(folder / "signed.der");
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace pki
