/*
 * Calls OpenSSL and expat directly, with no handlers set on the parser, so the parse checks
 * well-formedness and builds nothing. Parsing starts only after verification succeeds, and both
 * outcomes share one cleanup path.
 */
#include "LoadFloor.h"

#include <expat.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

bool LoadFloor::verifyAndParse(const std::string& signedBytes, const std::string& anchorPem,
                               const std::function<void()>& betweenSteps) {
    BIO* in = BIO_new_mem_buf(signedBytes.data(), static_cast<int>(signedBytes.size()));
    CMS_ContentInfo* cms = d2i_CMS_bio(in, nullptr);
    BIO* anchorBio = BIO_new_mem_buf(anchorPem.data(), static_cast<int>(anchorPem.size()));
    X509* anchor = PEM_read_bio_X509(anchorBio, nullptr, nullptr, nullptr);
    X509_STORE* store = X509_STORE_new();
    X509_STORE_add_cert(store, anchor);
    BIO* out = BIO_new(BIO_s_mem());
    // Bytes that don't decode leave cms null, and the short circuit then skips CMS_verify.
    bool ok = cms && CMS_verify(cms, nullptr, store, nullptr, out, CMS_BINARY) == 1;
    if (ok) {
        if (betweenSteps) betweenSteps();
        char* content = nullptr;
        // The pointer refers to memory that out owns, so out must outlive the parse.
        long length = BIO_get_mem_data(out, &content);
        XML_Parser expat = XML_ParserCreate(nullptr);
        ok = XML_Parse(expat, content, static_cast<int>(length), XML_TRUE) == XML_STATUS_OK;
        XML_ParserFree(expat);
    }
    BIO_free(out);
    X509_STORE_free(store);
    X509_free(anchor);
    BIO_free(anchorBio);
    CMS_ContentInfo_free(cms);
    BIO_free(in);
    return ok;
}
