/*
 * Signs documents under a test anchor and drives the headless app with them. The constructor
 * writes the anchor's certificate to disk and makes the app trust it, which has to happen before a
 * launch. runToResult builds on launch, which builds on sign, and each stops at the first failure,
 * so no step runs against a document that was not signed and read.
 */
#include "SignedDocuments.h"

#include <gtest/gtest.h>

#include "Controllers/ZVMainWindowController.h"
#include "DocumentSigning.h"
#include "Utils/ZVCrypto.h"

SignedDocuments::SignedDocuments(std::filesystem::path folder)
    : folder_(std::move(folder)), anchor_(pki::TestAuthority::make("Tornvale Test Trust Anchor")) {
    std::filesystem::create_directories(folder_);
    pki::writeFile(folder_ / "anchor.pem", anchor_.certificate.pem());
    ZVCrypto::setTrustAnchorPathOverride((folder_ / "anchor.pem").string());
}

std::string SignedDocuments::sign(const std::string& document) const {
    std::string signedDocument = pki::signDocument(anchor_, document, folder_);
    EXPECT_FALSE(signedDocument.empty()) << "the document could not be signed";
    return signedDocument;
}

bool SignedDocuments::launch(HeadlessDriver& driver, const std::string& document) const {
    std::string signedDocument = sign(document);
    if (signedDocument.empty()) return false;
    driver.placeDocumentBesideBundle(signedDocument);
    driver.launch();
    EXPECT_TRUE(driver.controller()->cloudConfig()) << "the signed document was verified and read";
    return driver.controller()->cloudConfig() != nullptr;
}

bool SignedDocuments::runToResult(HeadlessDriver& driver, const std::string& document, const std::string& adminPassword,
                                  std::vector<HeadlessDriver::Step> steps) const {
    if (!launch(driver, document)) return false;
    // The answer goes in front so that it is in place before a step can raise a prompt, and the
    // wait goes last: steps a, b run as answer, a, b, wait.
    steps.insert(steps.begin(), HeadlessDriver::answerAuthorization(std::make_pair(std::string("alex"), adminPassword)));
    steps.push_back(HeadlessDriver::waitForResult());
    bool done = driver.run(steps, kRunLimit);
    EXPECT_TRUE(done) << driver.failure();
    return done;
}
