#include "Controllers/ZVCryptoLibrary.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

void init_locks() {
    // OpenSSL 3 makes CRYPTO_num_locks() 1 and the locking and thread-id callbacks no-ops: its
    // own locks guard it on every thread.
}

bool ZVStartCryptoLibrary() {
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS |
                            OPENSSL_INIT_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_NO_LOAD_CONFIG,
                        nullptr);
    init_locks();
    // Loading a provider by name keeps it for the process; loading it again only takes another
    // reference, so calling this twice is harmless. The references are kept where the process's
    // end finds them: the library's own clean-up at exit leaves providers still referenced.
    static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER* standard = OSSL_PROVIDER_load(nullptr, "default");
    ERR_clear_error();
    return legacy != nullptr && standard != nullptr;
}
