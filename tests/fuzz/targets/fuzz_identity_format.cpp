// The user-name format check with the pattern, the template and the name taken from the input
// (three fields separated by NUL bytes), through both engines: the document's Base64 texts
// decoded, the template expanded, and each check answered within its bounds.
#include <clocale>
#include <string>

#include "Controllers/PromptHandlers/ZVIdentityFormatCheck.h"
#include "FuzzQuietLog.h"
#include "FuzzTargets.h"
#include "Model/Credentials/ZVCredentials.h"
#include "Utils/ZVBase64.h"

namespace {

// The application runs in the user's UTF-8 locale, in which the C library's expressions take
// multibyte characters (and compile larger).
bool prepare() {
    std::setlocale(LC_ALL, "C.UTF-8");
    return fuzzQuietLog();
}

}  // namespace

int fuzz_identity_format(const uint8_t* data, size_t size) {
    static const bool prepared = prepare();
    (void)prepared;
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string fields[3];
    for (size_t start = 0, field = 0; field < 3 && start <= input.size(); ++field) {
        size_t end = field < 2 ? input.find('\0', start) : std::string::npos;
        if (end == std::string::npos) end = input.size();
        fields[field] = input.substr(start, end - start);
        start = end + 1;
    }
    ZVCredentials credentials;
    credentials.setUseRegEx(true);
    credentials.setMatchText(ZVBase64::encode(fields[0]));
    credentials.setReplaceText(ZVBase64::encode(fields[1]));
    for (bool lionOrLater : {true, false}) {
        ZVIdentityFormatCheck::Result result = ZVIdentityFormatCheck::check(credentials, fields[2], lionOrLater);
        if (result.rewritten && result.rewritten->size() > ZVIdentityFormatCheck::kMaxTextLength) __builtin_trap();
    }
    return 0;
}
