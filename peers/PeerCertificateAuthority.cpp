/*
 * Builds a small certificate hierarchy with OpenSSL and keeps it in a folder as PEM files.
 * openOrCreate walks from the root through the intermediate to the server certificates, calling
 * loadOrIssue for each; that reads what is on disk and falls back to newKey, issue and writeFile.
 * An issuer has to be complete before anything below it, because issue takes its name, key
 * identifier and signing key. Certificates and keys are held by shared pointers that free them
 * through OpenSSL, so identities can be copied freely.
 */
#include "PeerCertificateAuthority.h"

#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace peers {
namespace {

enum class Profile { Root, Intermediate, Server, SelfSignedServer };

constexpr long kDay = 24L * 3600;

KeyRef newKey() {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    if (!key) throw std::runtime_error("peers: RSA key generation failed");
    return KeyRef(key, EVP_PKEY_free);
}

// Takes over the caller's reference, which must not be freed separately afterwards.
X509Ref owned(X509* certificate) {
    return X509Ref(certificate, X509_free);
}

// `value` is in OpenSSL's configuration syntax, where a leading "critical," sets the critical
// flag. X509_add_ext stores a copy, so the extension made here is freed afterwards.
void addExtension(X509* certificate, X509V3_CTX* context, int nid, const char* value) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, context, nid, value);
    if (!extension) throw std::runtime_error(std::string("peers: certificate extension ") + value);
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

void setName(X509_NAME* name, const std::string& commonName) {
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Tornvale Peers"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                               -1, -1, 0);
}

// Issues a certificate for `key`; `issuer` absent makes it self-signed.
X509Ref issue(Profile profile, const std::string& commonName, const KeyRef& key, const PeerIdentity* issuer) {
    X509Ref certificate = owned(X509_new());
    X509* cert = certificate.get();
    // The field counts from zero, so 2 means X.509 version 3, the one that allows extensions.
    X509_set_version(cert, 2);
    PeerCertificateAuthority::setRandomSerial(cert);
    // Authorities last 3650 days and server certificates 397.
    long lifetime = (profile == Profile::Root || profile == Profile::Intermediate) ? 3650 * kDay : 397 * kDay;
    // Validity starts an hour ago, so a client whose clock runs somewhat behind doesn't find the
    // certificate not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), lifetime);
    setName(X509_get_subject_name(cert), commonName);
    // A self-signed certificate copies its own subject as issuer, so the subject has to be set
    // before this.
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer->certificate.get()) : X509_get_subject_name(cert));
    X509_set_pubkey(cert, key.get());

    X509V3_CTX context;
    // The context tells the extension code which certificates to take key identifiers from. The
    // public key must already be set, since "hash" below is computed from it.
    X509V3_set_ctx(&context, issuer ? issuer->certificate.get() : cert, cert, nullptr, nullptr, 0);
    switch (profile) {
    case Profile::Root:
        addExtension(cert, &context, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert, &context, NID_key_usage, "critical,keyCertSign,cRLSign");
        break;
    case Profile::Intermediate:
        // A path length of 0 lets the intermediate sign end certificates but no further authority
        // beneath it.
        addExtension(cert, &context, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        addExtension(cert, &context, NID_key_usage, "critical,keyCertSign,cRLSign");
        break;
    case Profile::Server:
    case Profile::SelfSignedServer:
        addExtension(cert, &context, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert, &context, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        addExtension(cert, &context, NID_ext_key_usage, "serverAuth");
        // Clients match the host against these names rather than the CN, so both ways of
        // addressing the local machine are listed.
        addExtension(cert, &context, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
        break;
    }
    addExtension(cert, &context, NID_subject_key_identifier, "hash");
    // The authority key identifier is copied from the issuer's subject key identifier. The two
    // self-signed profiles have no separate issuer to point to.
    if (profile != Profile::Root && profile != Profile::SelfSignedServer)
        addExtension(cert, &context, NID_authority_key_identifier, "keyid:always");
    // Signing comes last because the signature covers every field and extension set above; a later
    // change would break it.
    if (!X509_sign(cert, (issuer ? issuer->key : key).get(), EVP_sha256()))
        throw std::runtime_error("peers: signing a certificate failed");
    return certificate;
}

// ---- files ----

void writeFile(const fs::path& path, const std::string& text, mode_t mode) {
    // The text goes to a temporary name in the same folder and is renamed over the target, so a
    // reader finds the old file or the whole new one. Removing a leftover first lets O_EXCL
    // succeed, and creating the file afresh makes `mode` apply from the start, which matters for
    // keys.
    fs::path temporary = path;
    temporary += ".tmp";
    ::unlink(temporary.c_str());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) throw std::runtime_error("peers: cannot write " + path.string());
    size_t written = 0;
    // write() may take fewer bytes than asked, so the loop goes on from where it stopped.
    while (written < text.size()) {
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n <= 0) {
            ::close(fd);
            throw std::runtime_error("peers: cannot write " + path.string());
        }
        written += static_cast<size_t>(n);
    }
    ::close(fd);
    fs::rename(temporary, path);
}

// No cipher is passed, so the key is written unencrypted and its protection rests on the file
// mode. The data pointer belongs to the BIO; the text is copied out before BIO_free.
std::string pemOfKey(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(n));
    BIO_free(bio);
    return pem;
}

// A missing file and one that doesn't parse both give null, which callers treat as "make it
// again".
X509Ref readCertificate(const fs::path& path) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return nullptr;
    X509* cert = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    return cert ? owned(cert) : nullptr;
}

KeyRef readKey(const fs::path& path) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return nullptr;
    EVP_PKEY* key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    return key ? KeyRef(key, EVP_PKEY_free) : nullptr;
}

// Loads "<stem>.pem" with "<keyStem>.key", or makes both (a new key only when its file is
// missing) and writes them.
PeerIdentity loadOrIssue(const fs::path& folder, const std::string& stem, const std::string& keyStem, Profile profile,
                         const std::string& commonName, const PeerIdentity* issuer) {
    PeerIdentity identity;
    identity.key = readKey(folder / (keyStem + ".key"));
    // A key placed here by hand is kept readable by its owner only, as the ones made here.
    if (identity.key) fs::permissions(folder / (keyStem + ".key"), fs::perms::owner_read | fs::perms::owner_write);
    identity.certificate = readCertificate(folder / (stem + ".pem"));
    // The pair is reused only if the certificate holds this key's public half. When a key file has
    // been replaced, the check fails and a new certificate is issued for the new key.
    if (identity.key && identity.certificate && X509_check_private_key(identity.certificate.get(), identity.key.get()))
        return identity;
    // A readable key outlives its certificate: with only the ".pem" gone, the new certificate is
    // for the same key. The key is saved first, so if writing the certificate fails, the next
    // start still finds its key.
    if (!identity.key) {
        identity.key = newKey();
        writeFile(folder / (keyStem + ".key"), pemOfKey(identity.key.get()), 0600);
    }
    identity.certificate = issue(profile, commonName, identity.key, issuer);
    writeFile(folder / (stem + ".pem"), PeerCertificateAuthority::pemOf(identity.certificate.get()), 0644);
    return identity;
}

}  // namespace

std::string PeerCertificateAuthority::pemOf(X509* certificate) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(n));
    BIO_free(bio);
    return pem;
}

void PeerCertificateAuthority::setRandomSerial(X509* certificate) {
    unsigned char bytes[16];
    RAND_bytes(bytes, sizeof bytes);
    // For example, a first byte of 0x80 becomes 0x00 here and 0x01 after the next line. A set top
    // bit would read as a negative number, and a zero first byte would shorten the serial.
    bytes[0] &= 0x7F;  // positive
    bytes[0] |= 0x01;  // and of full length
    BIGNUM* serial = BN_bin2bn(bytes, sizeof bytes, nullptr);
    BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(certificate));
    BN_free(serial);
}

std::shared_ptr<PeerCertificateAuthority> PeerCertificateAuthority::openOrCreate(const fs::path& folder) {
    fs::create_directories(folder);
    // The constructor is private, which std::make_shared could not reach.
    std::shared_ptr<PeerCertificateAuthority> ca(new PeerCertificateAuthority(folder));
    // A root made anew invalidates everything issued under the old one.
    if (!readCertificate(ca->rootPath()) || !readKey(folder / "root-ca.key"))
        for (const char* name : {"intermediate-ca.pem", "server.pem", "server-selfsigned.pem", "server-reissued.pem",
                                 "server-newkey.pem", "ca-chain.pem", "server-chain.pem"})
            fs::remove(folder / name);

    // Without a readable root the loop above removed the certificates below it, though not their
    // keys, so these calls issue new certificates for the keys that remain.
    ca->root_ = loadOrIssue(folder, "root-ca", "root-ca", Profile::Root, "Tornvale Peers Root CA", nullptr);
    ca->intermediate_ = loadOrIssue(folder, "intermediate-ca", "intermediate-ca", Profile::Intermediate,
                                    "Tornvale Peers Issuing CA", &ca->root_);
    ca->intermediate_.chain = {ca->root_.certificate};
    ca->issued_ = loadOrIssue(folder, "server", "server", Profile::Server, "localhost", &ca->intermediate_);
    // The root is left out of what the server sends: a client has to hold it already in order to
    // trust it.
    ca->issued_.chain = {ca->intermediate_.certificate};
    // Sharing the key stem "server" with the certificate above is what gives both the same key,
    // while serial and validity dates differ.
    ca->reissued_ = loadOrIssue(folder, "server-reissued", "server", Profile::Server, "localhost", &ca->intermediate_);
    ca->reissued_.chain = {ca->intermediate_.certificate};
    ca->newKey_ = loadOrIssue(folder, "server-newkey", "server-newkey", Profile::Server, "localhost",
                              &ca->intermediate_);
    ca->newKey_.chain = {ca->intermediate_.certificate};
    ca->selfSigned_ = loadOrIssue(folder, "server-selfsigned", "server-selfsigned", Profile::SelfSignedServer,
                                  "localhost", nullptr);

    // Both bundles are written at every start, so they follow whichever certificates were just
    // loaded or issued.
    writeFile(ca->chainPath(), pemOf(ca->intermediate_.certificate.get()) + pemOf(ca->root_.certificate.get()), 0644);
    writeFile(folder / "server-chain.pem",
              pemOf(ca->issued_.certificate.get()) + pemOf(ca->intermediate_.certificate.get()), 0644);
    return ca;
}

// The copy shares the certificate and key objects with the authority and keeps them alive by
// itself.
PeerIdentity PeerCertificateAuthority::serverIdentity(PeerServerCertificate which) const {
    switch (which) {
    case PeerServerCertificate::Issued: return issued_;
    case PeerServerCertificate::SelfSigned: return selfSigned_;
    case PeerServerCertificate::Reissued: return reissued_;
    case PeerServerCertificate::NewKey: return newKey_;
    }
    return issued_;
}

}  // namespace peers
