#pragma once
#include <functional>
#include <string>

// The floor of loading a signed configuration document: the least any load needs once the file's
// bytes are read, CMS_verify against the one trust anchor, then one bare expat pass over the
// signed content. The loading benchmark times it beside ours, and the memory test holds our peak
// heap to it.
class LoadFloor {
public:
    // Verifies and parses; false when either step fails. `betweenSteps`, when given, is called
    // after the verification and before the parse (the benchmark times the two apart).
    static bool verifyAndParse(const std::string& signedBytes, const std::string& anchorPem,
                               const std::function<void()>& betweenSteps = {});
};
