#pragma once

// Prepares the cryptography library before anything else runs: all ciphers and digests without
// reading the library's configuration file, its error strings, and the locks that let it be used
// from any thread. The PKCS#12 files of the enrollment use legacy algorithms (3DES, RC2-40), so
// the legacy provider is loaded next to the default one. Returns false when a provider could not
// be loaded (the caller logs it; the app still starts).
bool ZVStartCryptoLibrary();

// The library's lock set. OpenSSL 3 locks internally, so there is nothing left to install: the
// function is kept so the start-up order stays the one the app was designed with.
void init_locks();
