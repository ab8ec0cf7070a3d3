// Keychain identities: search by private-key label, the identity dictionary, digests, deletion
// and the PKCS#12 import through the security tool.
#include "Utils/ZVKeychainUtils.h"

#include <openssl/sha.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "Utils/ZVExtensions.h"
#include "Utils/ZVUtils.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/Process.h"

namespace fs = std::filesystem;
using platform::KeychainStatus::itemNotFound;
using platform::KeychainStatus::success;
using platform::KeychainStatusMessage;
using platform::OSStatus;

namespace {

// The keychain reads of the 10.7 platform and later (within the 10 series).
bool keychainReadsAsLion() {
    return ZVUtils::osMajorVersion() == 10 && ZVUtils::osMinorVersion() > 6;
}

// Strips NUL bytes from both ends only and keeps those in the middle. For the five bytes NUL NUL a
// b NUL, begin is 2 and end is 3, so substr takes 3 - 2 + 1 = 2 bytes, "ab". Text made only of
// NULs, or empty text, comes back empty through the npos check.
std::string trimmedOfNul(const std::string& text) {
    size_t begin = text.find_first_not_of('\0');
    if (begin == std::string::npos) return {};
    size_t end = text.find_last_not_of('\0');
    return text.substr(begin, end - begin + 1);
}

// Walks the text one character at a time: the high bits of the lead byte tell how many
// continuation bytes must follow, and each of those has to look like 10xxxxxx. A continuation byte
// in lead position (0x80 to 0xBF) fits no branch and fails. Empty text passes.
bool isValidUTF8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        size_t extra;
        if (c < 0x80) extra = 0;
        else if ((c >> 5) == 0x6) extra = 1;
        else if ((c >> 4) == 0xE) extra = 2;
        else if ((c >> 3) == 0x1E) extra = 3;
        else return false;
        // This bounds check has to come before the loop below, which reads up to text[i + extra].
        // A lone 0xC3 at the end of a one-byte text gives 0 + 1 >= 1 and is refused, while 0xC3
        // 0xA9 gives 0 + 1 < 2 and goes on.
        if (i + extra >= text.size()) return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

// The label of a key as read from the store, with the failures of a label that cannot be read.
OSStatus labelOfKey(const platform::KeychainKey& key, std::string* label) {
    // A key stored without a label has no text to match: the search skips its identity.
    if (key.label.empty()) {
        // Only the wording of the log line depends on the platform generation; the status is the
        // same for both.
        ZVUtils::TVLLOG(MyTNLogLevelError, keychainReadsAsLion() ? "could not find any private keys (NSString=null)"
                                                                 : "could not find any private keys (data=null)");
        return itemNotFound;
    }
    std::string text = key.labelText();
    if (!isValidUTF8(text)) {
        ZVUtils::TVLLOG(MyTNLogLevelError, "could not find any private keys (NSString=null)");
        return itemNotFound;
    }
    // Written only on success, so a caller's string keeps its old value on failure. A null label
    // asks for the status alone.
    if (label) *label = std::move(text);
    return success;
}

// The certificate-information dictionary, read with one parse of the certificate.
std::optional<ZVCertificateInfo> certificateInfo(const platform::KeychainCertificateRef& certificate, bool readsAsLion) {
    // This test comes before the null check, so without the later reads even a missing certificate
    // yields an empty info rather than nullopt. Callers take nullopt as "cannot be read" and an
    // empty info as a valid answer.
    if (!readsAsLion) return ZVCertificateInfo{};
    if (!certificate) return std::nullopt;
    std::optional<ZVCertificateInfo> info = ZVCertificateUtils::certificateInfoForCertificateData(certificate->der);
    if (!info) return std::nullopt;
    const std::string& name = certificate->subjectSummary;
    // A missing field is only worth a warning: the info is still returned with that field unset.
    // Each format passed here must take exactly one %@, the certificate's subject summary.
    auto warnIfMissing = [&](bool present, const char* format) {
        if (!present) ZVUtils::TVLLOG(MyTNLogLevelWarning, format, name);
    };
    warnIfMissing(info->commonName.has_value(), "No CN in '%@' certificate");
    warnIfMissing(info->subjectName.has_value(), "No subjectName in '%@' certificate");
    warnIfMissing(info->issuerName.has_value(), "No issuerName in '%@' certificate");
    warnIfMissing(info->subjectAltName.has_value(), "No subjectAltName in '%@' certificate");
    warnIfMissing(info->serialHex.has_value(), "No serialHex in '%@' certificate");
    // Kept apart from warnIfMissing because its message takes a second value.
    if (!info->invalidityDate)
        ZVUtils::TVLLOG(MyTNLogLevelWarning, "No invalidity values in '%@' certificate, dictionary = %@", name, "{}");
    warnIfMissing(info->authorityKeyIdentifier.has_value(), "No authorityKeyIdentifier in '%@' certificate");
    warnIfMissing(info->subjectKeyIdentifier.has_value(), "No subjectKeyIdentifier in '%@' certificate");
    return info;
}

std::string upperCased(std::string text) {
    // The cast to unsigned char matters: toupper is undefined for negative values, which a plain
    // char above 0x7F can be.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// ---- identities ----

OSStatus ZVKeychainUtils::retrieveSecIdentities(std::vector<platform::KeychainIdentityRef>* results) {
    // Both platform generations give the same list here: from 10.7 one query for all identities,
    // before it every certificate of the search list that has a matching private key.
    std::vector<platform::KeychainIdentityRef> found = platform::KeychainSearchIdentities();
    // An empty search is turned into a failure, so success means at least one identity. The
    // caller's list is left untouched in the failing case.
    if (found.empty()) {
        ZVUtils::TVLLOG(MyTNLogLevelError, "could not find any identities %d", itemNotFound);
        return itemNotFound;
    }
    if (results) *results = std::move(found);
    return success;
}

// Looks the key up again through KeychainRefreshKey before reading its label, unlike
// retrieveIdentities, which uses the label that came with the search. A null key and a refresh
// that yields nothing both end as itemNotFound.
OSStatus ZVKeychainUtils::retrieveSecPrivateKeyLabel(std::string* label, const platform::KeychainKeyRef& privateKey) {
    platform::KeychainKeyRef item = privateKey ? platform::KeychainRefreshKey(*privateKey) : nullptr;
    if (!item) {
        if (keychainReadsAsLion())
            ZVUtils::TVLLOG(MyTNLogLevelError, "could not find any private keys %d (%@)", itemNotFound,
                            KeychainStatusMessage(itemNotFound));
        else
            ZVUtils::TVLLOG(MyTNLogLevelError, "could not find any private keys %d", itemNotFound);
        return itemNotFound;
    }
    return labelOfKey(*item, label);
}

// Reads the OS version on each call; retrieveIdentities calls the helper directly with the value
// it read once for its whole loop.
std::optional<ZVCertificateInfo> ZVKeychainUtils::copyCertificateInfo(const platform::KeychainCertificateRef& certificate) {
    return certificateInfo(certificate, keychainReadsAsLion());
}

// Filters the identities by key label and builds one dictionary for each match. An identity that
// lacks a certificate or key, or whose label or certificate cannot be read, is skipped without
// ending the search. The output list is replaced only on success.
OSStatus ZVKeychainUtils::retrieveIdentities(std::vector<ZVIdentityDictionaryPtr>* identities,
                                             const std::optional<std::string>& prefix,
                                             const std::optional<std::string>& label) {
    ZVUtils::TVLLOG(MyTNLogLevelInfo, "Looking for identities(prefix: %@, label: %@", prefix, label);
    std::vector<platform::KeychainIdentityRef> results;
    OSStatus status = retrieveSecIdentities(&results);
    if (status != success) return status;

    // The search read every identity's key with its label already, and the OS version is read
    // once; the lines of a search through a large keychain go out in a few large writes.
    bool readsAsLion = keychainReadsAsLion();
    platform::Log::Batch lines;
    std::vector<ZVIdentityDictionaryPtr> matches;
    for (const auto& identity : results) {
        if (!identity || !identity->certificate || !identity->privateKey) continue;
        std::string keyLabel;
        if (labelOfKey(*identity->privateKey, &keyLabel) != success) {
            ZVUtils::TVLLOG(MyTNLogLevelWarning, "Could not read privateKey label for Certificate: %@",
                            identity->certificate->subjectSummary);
            continue;
        }
        // Trimming comes before the comparison, so a label stored with NUL padding still matches,
        // and the dictionary gets the trimmed form.
        keyLabel = trimmedOfNul(keyLabel);
        // With both filters given, either one is enough. The compare looks at no more than the
        // first prefix->size() characters: for the 19-character "Tornvale Vantrel - " whatever
        // follows is ignored, and a label shorter than the prefix compares unequal instead of
        // reading past its end.
        bool matched = (!prefix && !label) || (prefix && keyLabel.compare(0, prefix->size(), *prefix) == 0) ||
                       (label && keyLabel == *label);
        if (!matched) continue;

        ZVUtils::TVLLOG(MyTNLogLevelInfo, "found Certificate: %@", identity->certificate->subjectSummary);
        std::optional<ZVCertificateInfo> info = certificateInfo(identity->certificate, readsAsLion);
        if (!info) continue;
        auto entry = std::make_shared<ZVIdentityDictionary>();
        entry->info = std::move(*info);
        entry->identity = identity;
        entry->certificate = identity->certificate;
        entry->privateKey = identity->privateKey;
        entry->privateKeyLabel = keyLabel;
        // The position counts accepted matches, not search results, so skipped identities leave no
        // gaps: the first match gets "clientCert0-Challenge", the second "clientCert1-Challenge".
        // It must be computed before the push_back below.
        entry->challenge = ZVStringWithFormat("clientCert%ld-Challenge", static_cast<long>(matches.size()));
        matches.push_back(entry);
    }
    if (matches.empty()) {
        ZVUtils::TVLLOG(MyTNLogLevelWarning, "Could not find any matching identities");
        return itemNotFound;
    }
    ZVUtils::TVLLOG(MyTNLogLevelInfo, "Found %ld matching identities", static_cast<long>(matches.size()));
    // Moved out only here, after the empty case has returned, which is what lets callers use
    // front() once they have seen success.
    if (identities) *identities = std::move(matches);
    return success;
}

// ---- digests ----

std::vector<unsigned char> ZVKeychainUtils::sha1Digest(const void* bytes, size_t length) {
    // SHA1 writes a fixed 20 bytes through the raw pointer, so the vector has to have that size
    // before the call.
    std::vector<unsigned char> digest(SHA_DIGEST_LENGTH);
    SHA1(static_cast<const unsigned char*>(bytes), length, digest.data());
    return digest;
}

std::vector<unsigned char> ZVKeychainUtils::sha1(const std::vector<unsigned char>& bytes) {
    return sha1Digest(bytes.data(), bytes.size());
}

std::string ZVKeychainUtils::hexStringValue(const void* bytes, size_t length) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    const auto* p = static_cast<const unsigned char*>(bytes);
    // The high half of the byte goes first: 0xA7 gives 0xA7 >> 4 = 10, 'a', then 0xA7 & 15 = 7,
    // '7', so "a7". Reading through unsigned char keeps the index within 0 to 15.
    for (size_t i = 0; i < length; ++i) {
        hex += digits[p[i] >> 4];
        hex += digits[p[i] & 15];
    }
    return hex;
}

// The result is lower case, and the deletion by username builds its label prefix from it. A change
// of case or length here would stop that prefix from matching labels already stored.
std::string ZVKeychainUtils::calculateSHA(const std::string& text) {
    std::vector<unsigned char> digest = sha1Digest(text.data(), text.size());
    return hexStringValue(digest.data(), digest.size());
}

// ---- deletion ----

OSStatus ZVKeychainUtils::deletePrivateKeyAndCertificateForIdentity(const ZVIdentityDictionaryPtr& identity) {
    if (!identity) return itemNotFound;
    ZVUtils::TVLLOG(MyTNLogLevelInfo, "Removing private key and Certificate for: %@", identity->privateKeyLabel);

    // The key and its certificate leave together, in one transaction of their keychain.
    std::optional<platform::KeychainWriteScope> writes;
    // Opened before either deletion, so that both fall within the scope that the commit below
    // closes. An identity without a certificate gets no scope, and the commit step then counts as
    // success.
    if (identity->certificate) writes.emplace(identity->certificate->keychainPath);
    // Starting from itemNotFound makes an identity without a key go through the same warning as a
    // failed deletion.
    OSStatus keyStatus = itemNotFound;
    if (identity->privateKey) {
        std::shared_ptr<platform::Keychain> keychain;
        keyStatus = platform::Keychain::open(identity->privateKey->keychainPath, &keychain);
        if (keyStatus == success) keyStatus = keychain->deletePrivateKey(*identity->privateKey);
    }
    if (keyStatus != success)
        ZVUtils::TVLLOG(MyTNLogLevelWarning, "SecKeychainItemDelete(privateKey) Failed: %@", KeychainStatusMessage(keyStatus));

    OSStatus certificateStatus = itemNotFound;
    if (identity->certificate) {
        std::shared_ptr<platform::Keychain> keychain;
        certificateStatus = platform::Keychain::open(identity->certificate->keychainPath, &keychain);
        if (certificateStatus == success) certificateStatus = keychain->deleteCertificate(*identity->certificate);
    }
    if (certificateStatus != success)
        ZVUtils::TVLLOG(MyTNLogLevelWarning, "SecKeychainItemDelete(certificate) Failed: %@",
                        KeychainStatusMessage(certificateStatus));
    OSStatus committed = writes ? writes->commit() : success;
    // A failed certificate deletion takes precedence over the result of the commit. Without a
    // certificate the answer is therefore itemNotFound.
    return certificateStatus == success ? committed : certificateStatus;
}

// Searches under the given label prefix first and falls back to the default prefix when that
// search fails. The label only narrows the candidates; the digest of the certificate decides which
// of them is deleted.
OSStatus ZVKeychainUtils::deletePrivateKeyAndCertificateForHash(const std::string& hash,
                                                                const std::string& privateKeyLabel) {
    std::vector<ZVIdentityDictionaryPtr> identities;
    OSStatus status = retrieveIdentities(&identities, privateKeyLabel, std::nullopt);
    if (status != success) {
        status = retrieveIdentities(&identities, std::string(ZVKeychainDefaultLabelPrefix), std::nullopt);
        if (status != success) return status;
    }
    for (const auto& identity : identities) {
        std::vector<unsigned char> digest = sha1(identity->certificateData());
        // The digest is raised to upper case because the comparison below is exact: a hash passed
        // in lower-case hexadecimal matches nothing.
        std::string certificateHash = ZVExtensions::trimmedWhitespace(upperCased(hexStringValue(digest.data(), digest.size())));
        if (certificateHash == hash) status = deletePrivateKeyAndCertificateForIdentity(identity);
    }
    return status;
}

// The label prefix ends with the login's 40 digest digits, so an identity is found whatever
// follows them in its label. Of several matches, the first in search order is deleted.
OSStatus ZVKeychainUtils::deletePrivateKeyAndCertificateForUsername(const std::string& login) {
    std::vector<ZVIdentityDictionaryPtr> identities;
    OSStatus status =
        retrieveIdentities(&identities, ZVStringWithFormat(ZVKeychainLoginLabelPrefixFormat, calculateSHA(login)),
                           std::nullopt);
    if (status != success) return status;
    return deletePrivateKeyAndCertificateForIdentity(identities.front());
}

// ---- PKCS#12 import ----

bool ZVKeychainUtils::importP12Data(const std::vector<unsigned char>& pkcs12, const std::optional<std::string>& password,
                                    ZVErrorPtr* error) {
    fs::path path = fs::path(ZVExtensions::tempDirectoryPath()) / "enrolledTornvale.p12";
    std::error_code ec;
    // The name is fixed, so a leftover from an earlier run could be there, and O_EXCL below would
    // then refuse to create the file. The error code is ignored: a missing file is the normal
    // case, and a file that could not be removed makes the open fail.
    fs::remove(path, ec);
    {
        // The bundle holds the private key: a new file only this user can read, never through a
        // link someone left in its place, and removed again once the tool has read it.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        bool written = fd >= 0;
        size_t done = 0;
        // One write may take only part of the data: if 4096 of 5000 bytes go out, the next round
        // asks for the remaining 904. An interrupted call is repeated, and a result of 0 counts as
        // failure so the loop cannot spin.
        while (written && done < pkcs12.size()) {
            ssize_t n = ::write(fd, pkcs12.data() + done, pkcs12.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) written = false;
            else done += static_cast<size_t>(n);
        }
        // A delayed write error can surface only at close, so a failing close also counts as an
        // unwritten file.
        if (fd >= 0 && ::close(fd) != 0) written = false;
        if (!written) {
            fs::remove(path, ec);
            ZVErrorPtr fileError = ZVMakeError("ScriptExecutionDomain", 0, {{"message", "could not write the PKCS12 file"}});
            ZVUtils::TVLLOG(MyTNLogLevelError, "could not import PKCS12 data (SCRIPT) : %@", fileError);
            if (error) *error = fileError;
            return false;
        }
    }
    // From here on the destructor removes the file on every way out, exceptions included. It uses
    // the error-code form of remove because a destructor must not throw.
    struct RemoveWhenDone {
        fs::path path;
        ~RemoveWhenDone() {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    } removeWhenDone{path};

    // Each option and its value are separate elements, so a path with spaces needs no quoting. The
    // order matters: a value has to follow its option directly.
    std::vector<std::string> args = {"import",
                                     path.string(),
                                     "-k",
                                     platform::Keychain::loginKeychainPath(),
                                     "-P",
                                     password.value_or(""),
                                     "-f",
                                     "pkcs12",
                                     "-T",
                                     ZVUtils::pathForEAPOLClient(),
                                     "-T",
                                     platform::Bundle::bundlePath(),
                                     "-T",
                                     "group://AirPort",
                                     "-x"};
    platform::Process::Result run = platform::Process::run({securityToolPath, args, false, false});
    // Takes the first reason that applies: the tool did not start, it was ended by a signal, or
    // else the error text of the run. Signal 9, for example, gives "the security tool was ended by
    // signal 9".
    std::string complaint = run.launchError != 0     ? std::string("could not start the security tool")
                            : run.endedBySignal != 0 ? ZVStringWithFormat("the security tool was ended by signal %d", run.endedBySignal)
                                                     : run.error;
    // Success is judged by the absence of a complaint, so the two branches above must always
    // supply a text.
    if (complaint.empty()) return true;

    ZVErrorPtr scriptError = ZVMakeError("ScriptExecutionDomain", 0, {{"message", ZVExtensions::trimmedWhitespace(complaint)}});
    ZVUtils::TVLLOG(MyTNLogLevelError, "could not import PKCS12 data (SCRIPT) : %@", scriptError);
    if (error) *error = scriptError;
    return false;
}
