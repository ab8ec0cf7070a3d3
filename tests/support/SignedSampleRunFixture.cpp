/*
 * Sets up the base fixture first, because the signing folder lies under root(), and prepares the
 * Mac before each sample launch.
 */
#include "SignedSampleRunFixture.h"

void SignedSampleRunFixture::SetUp() {
    PeersFixture::SetUp();
    documents_ = std::make_unique<SignedDocuments>(root() / "pki");
    addUser(kSampleLogin, kSamplePassword);
}

bool SignedSampleRunFixture::launchSignedSample(HeadlessDriver& driver, const std::string& document) {
    prepareSampleMac();
    return documents_->launch(driver, document.empty() ? sampleDocument() : document);
}
