/*
 * Reads a PKCS#12 container with OpenSSL and collects its first private key, that key's friendly
 * name and its certificates. readPkcs12 decodes the bytes, settles the password through the MAC
 * check, then unpacks each safe and hands its bags to collectBags. The form of the password that
 * passed the check is used for all later decryption.
 */
#include "SecurityPkcs12.h"

#include <openssl/pkcs12.h>
#include <openssl/provider.h>

#include <cstdlib>
#include <mutex>

namespace simtools::security {
namespace {

// Has to run before the container is decrypted; call_once makes repeated or concurrent calls load
// the providers a single time.
void loadLegacyAlgorithms() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Loading "legacy" alone would hide the default algorithms; both are wanted. They are
        // unloaded at exit, before the library's own clean-up, so nothing is left allocated.
        static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        static OSSL_PROVIDER* standard = OSSL_PROVIDER_load(nullptr, "default");
        std::atexit([] {
            if (legacy) OSSL_PROVIDER_unload(legacy);
            if (standard) OSSL_PROVIDER_unload(standard);
        });
    });
}

// The password as the MAC check needs it: an empty password is tried both as "" and as none,
// since writers disagree on which of the two an empty password means.
bool verifyMac(PKCS12* p12, const std::string& password, const char** usable) {
    // Without a MAC the password can't be tested here, so a wrong one can show up only later, as a
    // decode error. usable points into password, which must outlive it.
    if (!PKCS12_mac_present(p12)) {
        *usable = password.c_str();
        return true;
    }
    if (PKCS12_verify_mac(p12, password.c_str(), -1)) {
        *usable = password.c_str();
        return true;
    }
    // The two forms derive different keys: "" is encoded as a two-byte terminator, a null password
    // as no bytes at all.
    if (password.empty() && PKCS12_verify_mac(p12, nullptr, 0)) {
        *usable = nullptr;
        return true;
    }
    return false;
}

void collectBags(const STACK_OF(PKCS12_SAFEBAG) * bags, const char* password, Pkcs12Contents* out, bool* failed) {
    for (int i = 0; i < sk_PKCS12_SAFEBAG_num(bags); ++i) {
        const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, i);
        switch (PKCS12_SAFEBAG_get_nid(bag)) {
        case NID_pkcs8ShroudedKeyBag: {
            // Later keys are skipped along with their names, across all safes, because out is
            // shared between the calls.
            if (out->key) break;  // the first key is the identity's key
            // A length of -1 lets OpenSSL measure the string; a null password goes with length 0.
            PKCS8_PRIV_KEY_INFO* info = PKCS12_decrypt_skey(bag, password, password ? -1 : 0);
            if (!info) {
                *failed = true;
                break;
            }
            out->key.reset(EVP_PKCS82PKEY(info));
            PKCS8_PRIV_KEY_INFO_free(info);
            if (char* name = PKCS12_get_friendlyname(const_cast<PKCS12_SAFEBAG*>(bag))) {
                out->keyFriendlyName = name;
                OPENSSL_free(name);
            }
            break;
        }
        case NID_keyBag: {
            if (out->key) break;
            // A get0 result still belongs to the bag, so unlike the decrypted key info above it
            // must not be freed.
            const PKCS8_PRIV_KEY_INFO* info = PKCS12_SAFEBAG_get0_p8inf(bag);
            if (info) out->key.reset(EVP_PKCS82PKEY(info));
            if (char* name = PKCS12_get_friendlyname(const_cast<PKCS12_SAFEBAG*>(bag))) {
                out->keyFriendlyName = name;
                OPENSSL_free(name);
            }
            break;
        }
        case NID_certBag:
            // get1 gives a reference of its own, so the certificate survives the freeing of the
            // bags.
            if (X509* cert = PKCS12_SAFEBAG_get1_cert(bag)) out->certificates.emplace_back(cert);
            break;
        case NID_safeContentsBag:
            // A bag can hold further bags; the same out and failed carry through the nesting.
            collectBags(PKCS12_SAFEBAG_get0_safes(bag), password, out, failed);
            break;
        default:
            break;
        }
    }
}

}  // namespace

platform::OSStatus readPkcs12(const std::vector<unsigned char>& bytes, const std::string& password,
                              Pkcs12Contents* out) {
    loadLegacyAlgorithms();
    // d2i_PKCS12 moves the pointer it is given, so it gets a copy of its own.
    const unsigned char* p = bytes.data();
    PKCS12* p12 = bytes.empty() ? nullptr : d2i_PKCS12(nullptr, &p, static_cast<long>(bytes.size()));
    if (!p12) return platform::KeychainStatus::decode;
    const char* usable = nullptr;
    if (!verifyMac(p12, password, &usable)) {
        PKCS12_free(p12);
        return platform::KeychainStatus::pkcs12VerifyFailure;
    }
    STACK_OF(PKCS7)* safes = PKCS12_unpack_authsafes(p12);
    // If unpacking failed, the loop is skipped and the clean-up below still runs.
    bool failed = safes == nullptr;
    for (int i = 0; !failed && i < sk_PKCS7_num(safes); ++i) {
        PKCS7* safe = sk_PKCS7_value(safes, i);
        STACK_OF(PKCS12_SAFEBAG)* bags = nullptr;
        int type = OBJ_obj2nid(safe->type);
        if (type == NID_pkcs7_data) bags = PKCS12_unpack_p7data(safe);
        else if (type == NID_pkcs7_encrypted) bags = PKCS12_unpack_p7encdata(safe, usable, usable ? -1 : 0);
        // A safe that is neither plain nor password-encrypted data also ends here, since bags
        // stays null.
        if (!bags) {
            failed = true;
            break;
        }
        collectBags(bags, usable, out, &failed);
        sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
    }
    sk_PKCS7_pop_free(safes, PKCS7_free);
    PKCS12_free(p12);
    // By now out may already hold a key or certificates, so a caller must go by the status.
    if (failed) return platform::KeychainStatus::decode;
    return platform::KeychainStatus::success;
}

}  // namespace simtools::security
