#pragma once
#include <mutex>
#include <vector>

// Process-wide values that operations of one run hand to later operations: the certificates an
// add-certificate operation marked for Firefox, which the Firefox certificate operation installs.
class Globals {
public:
    using CertificateBytes = std::vector<unsigned char>;

    // The single instance, made on first use.
    static Globals& globals();

    // DER bytes of every certificate marked for Firefox, in the order the operations ran. Never
    // emptied during a run, so a second Firefox action installs the same certificates again.
    std::vector<CertificateBytes> firefoxCertArray() const;
    void setFirefoxCertArray(std::vector<CertificateBytes> certificates);
    void addFirefoxCert(CertificateBytes certificate);

private:
    Globals() = default;

    // Operations run one at a time; the lock only keeps a copy handed out whole.
    mutable std::mutex mutex_;
    std::vector<CertificateBytes> firefoxCertArray_;
};
