#pragma once
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace peers {

using X509Ref = std::shared_ptr<X509>;
using KeyRef = std::shared_ptr<EVP_PKEY>;

// A certificate with its key and the chain the server sends after it (issuer first).
struct PeerIdentity {
    X509Ref certificate;
    KeyRef key;
    std::vector<X509Ref> chain;
};

// The TLS server certificates the peers can present, all for "localhost" and "127.0.0.1".
enum class PeerServerCertificate {
    Issued,      // issued by the intermediate; the chain is sent
    SelfSigned,  // its own issuer
    Reissued,    // issued again by the intermediate for the same key as Issued
    NewKey,      // issued by the intermediate for another key
};

// The peers' certificate authority: a root and an intermediate made with OpenSSL at the first
// start in a folder, the server certificates issued from them, all kept there as PEM (keys mode
// 0600) and loaded again at later starts. Client certificates for the enrollment service are
// issued by the intermediate as well.
class PeerCertificateAuthority {
public:
    // Loads the authority kept in `folder`, making whatever is missing. Throws std::runtime_error
    // when the folder cannot be written or its files do not read.
    static std::shared_ptr<PeerCertificateAuthority> openOrCreate(const std::filesystem::path& folder);

    const std::filesystem::path& folder() const { return folder_; }
    X509Ref root() const { return root_.certificate; }
    X509Ref intermediate() const { return intermediate_.certificate; }
    PeerIdentity intermediateIdentity() const { return intermediate_; }
    PeerIdentity serverIdentity(PeerServerCertificate which) const;

    // The files, for people and for tools.
    std::filesystem::path rootPath() const { return folder_ / "root-ca.pem"; }
    std::filesystem::path intermediatePath() const { return folder_ / "intermediate-ca.pem"; }
    std::filesystem::path chainPath() const { return folder_ / "ca-chain.pem"; }  // intermediate, then root

    static std::string pemOf(X509* certificate);
    // A new serial number: 16 random bytes, positive.
    static void setRandomSerial(X509* certificate);

private:
    explicit PeerCertificateAuthority(std::filesystem::path folder) : folder_(std::move(folder)) {}

    std::filesystem::path folder_;
    PeerIdentity root_;
    PeerIdentity intermediate_;
    PeerIdentity issued_;
    PeerIdentity selfSigned_;
    PeerIdentity reissued_;
    PeerIdentity newKey_;
};

}  // namespace peers
