#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "HeadlessDriver.h"
#include "PkiTestAuthority.h"

// Documents as an organization ships them, launched in the headless application: signed by a
// signer of a test trust anchor that the app trusts for the current test. Make it once the test's
// simulated Mac exists (in SetUp); the simulated Mac's fixture lifts the trust after the test.
class SignedDocuments {
public:
    // The anchor and the signing work live in `folder`.
    explicit SignedDocuments(std::filesystem::path folder);

    const pki::TestAuthority& anchor() const { return anchor_; }
    // The document signed under the anchor (empty, with a test failure, when signing failed).
    std::string sign(const std::string& document) const;
    // Signs the document, places it beside the bundle and launches the app; false (with a test
    // failure) when the app did not read it.
    bool launch(HeadlessDriver& driver, const std::string& document) const;
    // A run that changes the network settings, which needs the administrator: launches the
    // document, answers every administrator prompt as the Mac's administrator ("alex") with
    // `adminPassword`, then runs `steps` up to the result page; false (with a test failure) when
    // it did not get there.
    bool runToResult(HeadlessDriver& driver, const std::string& document, const std::string& adminPassword,
                     std::vector<HeadlessDriver::Step> steps = {}) const;

    // A hang guard only for whole runs: they run real tools, slowly under the sanitizers.
    static constexpr std::chrono::minutes kRunLimit{3};

private:
    std::filesystem::path folder_;
    pki::TestAuthority anchor_;
};
