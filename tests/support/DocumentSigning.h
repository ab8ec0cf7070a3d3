#pragma once
#include <filesystem>
#include <string>

#include "PkiTestAuthority.h"

namespace pki {

// The document signed as an organization ships it: CMS signed-data in DER with the content
// attached, by a signer that `authority` issued. Works in `folder`; empty when signing failed.
std::string signDocument(const TestAuthority& authority, const std::string& document, const std::filesystem::path& folder);

}  // namespace pki
