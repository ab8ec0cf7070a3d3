#include "SignedSampleRunFixture.h"

#include <gtest/gtest.h>

#include "Controllers/ZVMainWindowController.h"
#include "DocumentSigning.h"
#include "Model/ZVActionsContext.h"
#include "Utils/ZVCrypto.h"

void SignedSampleRunFixture::SetUp() {
    PeersFixture::SetUp();
    authority_ = pki::TestAuthority::make("Tornvale Test Trust Anchor");
    pki::writeFile(root() / "anchor.pem", authority_.certificate.pem());
    ZVCrypto::setTrustAnchorPathOverride((root() / "anchor.pem").string());
    addUser(kSampleLogin, kSamplePassword);
}

bool SignedSampleRunFixture::launchSignedSample(HeadlessDriver& driver, const std::string& document) {
    prepareSampleMac();
    std::string signedDocument =
        pki::signDocument(authority_, document.empty() ? sampleDocument() : document, root() / "pki");
    EXPECT_FALSE(signedDocument.empty()) << "the document could not be signed";
    if (signedDocument.empty()) return false;
    driver.placeDocumentBesideBundle(signedDocument);
    driver.launch();
    EXPECT_TRUE(driver.controller()->cloudConfig()) << "the signed document was verified and read";
    return driver.controller()->cloudConfig() != nullptr;
}
