#pragma once
#include <memory>
#include <string>

#include "HeadlessDriver.h"
#include "PeersFixture.h"
#include "SignedDocuments.h"

// A whole run of the sample document as an organization ships it: signed by a signer of a test
// trust anchor that the app trusts for this test, on a Mac prepared for the sample's actions, with
// the organization's services knowing the sample's demo user. The run-time context starts and
// ends empty.
class SignedSampleRunFixture : public PeersFixture {
protected:
    void SetUp() override;

    // Prepares the Mac, signs `document` (the sample unless given), places it beside the bundle
    // and launches the app; false (with a test failure) when the document was not read.
    bool launchSignedSample(HeadlessDriver& driver, const std::string& document = {});
    // Signing and launching other documents under the same anchor.
    const SignedDocuments& documents() const { return *documents_; }

private:
    std::unique_ptr<SignedDocuments> documents_;
};
