// The enrollment service's answer (enroll, renew, pre-authentication) read as the credentials
// operation reads it: the document with its error numbers, then the digests of the revoked
// certificates and the issued certificate's names.
#include <string>
#include <vector>

#include "FuzzTargets.h"
#include "Requests/ZVEnrollmentAnswer.h"
#include "Utils/ZVBase64.h"
#include "Utils/ZVCertificateUtils.h"
#include "Utils/ZVKeychainUtils.h"

int fuzz_enrollment_answer(const uint8_t* data, size_t size) {
    const ZVEnrollmentAnswer answer = ZVEnrollmentAnswer::read(std::string(reinterpret_cast<const char*>(data), size));
    if (answer.combinedCode && !(answer.error && answer.detailedError)) __builtin_trap();
    if (!answer.readable && !answer.object.is_null()) __builtin_trap();
    answer.object.dump();  // the operation logs the document as read
    for (const auto& text : answer.revokedCertificates) {
        std::vector<unsigned char> digest = ZVBase64::decode(text);
        ZVKeychainUtils::hexStringValue(digest.data(), digest.size());
    }
    if (answer.issuedCertificate) {
        const std::vector<unsigned char> certificate = ZVBase64::decode(*answer.issuedCertificate);
        ZVCertificateUtils::subjectCommonNameForCertificateData(certificate);
        ZVCertificateUtils::serialNumberForCertificateData(certificate);
        ZVCertificateUtils::SANForCertificateData(certificate);
    }
    return 0;
}
