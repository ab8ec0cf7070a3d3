/*
 * Keeps one process-wide list of certificates behind a mutex. Readers get a copy of the whole
 * list, so later additions don't change what they hold; writers move their bytes in under the same
 * lock.
 */
#include "ActionOperations/BaseOperations/Globals.h"

Globals& Globals::globals() {
    static Globals instance;
    return instance;
}

std::vector<Globals::CertificateBytes> Globals::firefoxCertArray() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return firefoxCertArray_;
}

void Globals::setFirefoxCertArray(std::vector<CertificateBytes> certificates) {
    std::lock_guard<std::mutex> guard(mutex_);
    firefoxCertArray_ = std::move(certificates);
}

void Globals::addFirefoxCert(CertificateBytes certificate) {
    std::lock_guard<std::mutex> guard(mutex_);
    firefoxCertArray_.push_back(std::move(certificate));
}
