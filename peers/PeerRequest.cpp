/*
 * Scans from the front on every lookup, so a missing header and an empty one read alike.
 */
#include "PeerRequest.h"

#include <strings.h>

namespace peers {

std::string PeerRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (::strcasecmp(key.c_str(), name.c_str()) == 0) return value;
    return {};
}

}  // namespace peers
