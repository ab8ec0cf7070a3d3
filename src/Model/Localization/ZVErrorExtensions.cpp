/*
 * Turns an error code into a sentence in two steps: a code table gives a key or a finished
 * sentence, and the built-in "Error" strings give the text for it. That lookup returns an unknown
 * key unchanged, which is why finished sentences can take the same path. The code tables are
 * shared between threads, built on demand and kept until they are reset. Two of them copy texts
 * from the language resource manager while being built, so they reflect whatever was loaded at
 * that moment.
 */
#include "Model/Localization/ZVErrorExtensions.h"

#include <cstdint>
#include <mutex>

#include "Model/Localization/ZVBundleStrings.h"
#include "Model/Localization/ZVLanguageResourceManager.h"
#include "Model/Localization/ZVTextFormat.h"
#include "Utils/ZVUtils.h"

namespace ZVExtensions {

namespace {

constexpr const char* kDefaultUserMessage = "IDS_MESSAGE_USER_CONFIGURATION_FAILED";
// Used in two ways: filled in for code 441, and with its placeholder still open as the connector's
// fallback, where the caller inserts the code.
constexpr const char* kEnrollmentFailedSentence =
    "Failed to enroll for certificate.\r\n Enrollment failed due to an internal error, please contact your "
    "Administrator.(%ld)";

struct Tables {
    std::mutex mutex;
    std::shared_ptr<const ZVErrorMessageTable> user, userXML, system, continueTable;
};

Tables& tables() {
    static Tables t;
    return t;
}

// The member pointer selects which table to fill, so one routine serves all four.
template <typename Build>
std::shared_ptr<const ZVErrorMessageTable> tableOnce(std::shared_ptr<const ZVErrorMessageTable> Tables::*slot,
                                                     Build build) {
    Tables& t = tables();
    {
        std::lock_guard lock(t.mutex);
        if (t.*slot) return t.*slot;
    }
    // Built outside the lock: building asks the text lookup, which logs.
    auto built = std::make_shared<const ZVErrorMessageTable>(build());
    std::lock_guard lock(t.mutex);
    // Another thread may have filled the slot during the build; its table is then kept and this
    // one dropped, so that callers share a single table.
    if (!(t.*slot)) t.*slot = built;
    return t.*slot;
}

// Adds an entry only when the lookup finds a text. Without one, code 310 takes the fallback of the
// function that asked, and codes 800 to 802 raise no continue question.
void addLookupText(ZVErrorMessageTable& table, int code, const char* resourceID, const char* suffix = "") {
    if (std::optional<std::string> text = ZVLanguageResourceManager::sharedManager().textForID(resourceID))
        table[code] = *text + suffix;
}

std::string errorTable(const std::string& key) {
    return ZVBundleStrings::localizedString(key, ZVBundleStrings::ZVErrorStringsTable);
}

// The tables are keyed by int, so the code is brought to 32 bits before the search.
int32_t codeOf(const ZVError& error) {
    return static_cast<int32_t>(error.code);
}

std::optional<std::string> entry(const std::shared_ptr<const ZVErrorMessageTable>& table, int code) {
    auto it = table->find(code);
    if (it == table->end()) return std::nullopt;
    return it->second;
}

}  // namespace

std::shared_ptr<const ZVErrorMessageTable> userMessageDictionary() {
    return tableOnce(&Tables::user, [] {
        ZVErrorMessageTable table = {
            {1, "IDS_MESSAGE_USER_INTERNAL_ERROR"},
            {3, "IDS_MESSAGE_USER_CONFIGURATION_FAILED"},
            {10, "NAC verification failed."},
            {201, "IDS_ENROLL_USER_AUTH_ERROR"},
            {210, "IDS_MESSAGE_USER_AUTHENTICATION_FAILED"},
            {441, ZVTextFormat::fillingIntegerPlaceholder(kEnrollmentFailedSentence, 441)},
            {1201, "IDS_MESSAGE_USER_CONNECTION_FAILED"},
            {1202, "IDS_MESSAGE_USER_CONNECTION_TIMED_OUT"},
            {1203, "IDS_MESSAGE_USER_CONNECTION_FAILED_OTHER"},
            {1204, "IDS_MESSAGE_USER_CONNECTION_FAILED_IP"},
            {2302, "IDS_MESSAGE_USER_MISSING_ENROLLMENT_API"},
            {2305, "IDS_MESSAGE_USER_CONNECTION_FAILED_CONTINUE"},
            {2306, "IDS_MESSAGE_USER_ADMIN_PASSWORD_FAILED"},
        };
        // The document's own text for the limit, with room for the code after it.
        addLookupText(table, 310, "IDS_ACTION_MAX_CERTIFICATES_REACHED", "(%ld)");
        return table;
    });
}

// Numbers its errors differently from userMessageDictionary: a failed connection is 4 here and
// 1201 there, a failed authentication 7 here and 210 there. An error must be looked up in the
// table that matches its numbering.
std::shared_ptr<const ZVErrorMessageTable> userMessageDictionaryXML() {
    return tableOnce(&Tables::userXML, [] {
        return ZVErrorMessageTable{
            {2, "IDS_MESSAGE_USER_INTERNAL_ERROR"},
            {3, "IDS_MESSAGE_USER_CONFIGURATION_FAILED"},
            {4, "IDS_MESSAGE_USER_CONNECTION_FAILED"},
            {5, "IDS_MESSAGE_USER_CONNECTION_TIMED_OUT"},
            {6, "IDS_ACTION_ENROLL_ERROR"},
            {7, "IDS_MESSAGE_USER_AUTHENTICATION_FAILED"},
            {11, "IDS_MESSAGE_USER_ADMIN_PASSWORD_FAILED"},
            {18, "IDS_MESSAGE_USER_SYSCHECK_FAILED"},
            {20, "IDS_MESSAGE_USER_TLS_CONNECTION_FAILED"},
            {43, "IDS_ENROLL_USER_AUTH_ERROR"},
        };
    });
}

// A subset of the XML table with the same codes and keys; codes left out, such as 6 and 18, end in
// the default message.
std::shared_ptr<const ZVErrorMessageTable> systemMessageDictionary() {
    return tableOnce(&Tables::system, [] {
        return ZVErrorMessageTable{
            {2, "IDS_MESSAGE_USER_INTERNAL_ERROR"},
            {3, "IDS_MESSAGE_USER_CONFIGURATION_FAILED"},
            {4, "IDS_MESSAGE_USER_CONNECTION_FAILED"},
            {5, "IDS_MESSAGE_USER_CONNECTION_TIMED_OUT"},
            {7, "IDS_MESSAGE_USER_AUTHENTICATION_FAILED"},
            {11, "IDS_MESSAGE_USER_ADMIN_PASSWORD_FAILED"},
        };
    });
}

// A code missing from this table means that there is nothing to ask, not that a default applies.
// Code 1201 also appears in the user table, but there it leads to a different key.
std::shared_ptr<const ZVErrorMessageTable> continueMessageDictionary() {
    return tableOnce(&Tables::continueTable, [] {
        ZVErrorMessageTable table = {
            {1201, "IDS_MESSAGE_USER_CONNECTION_FAILED_CONTINUE"},
            {2304, "IDS_MESSAGE_USER_CONNECTION_FAILED_CONTINUE"},
            {2305, "IDS_MESSAGE_USER_CONNECTION_FAILED_CONTINUE"},
        };
        // These entries hold finished texts, not keys; errorTable passes them through unless the
        // strings table happens to have an entry of that name.
        addLookupText(table, 800, "IDS_WIRELESS_ADAPTER");
        addLookupText(table, 801, "IDS_TIME_CHECK");
        addLookupText(table, 802, "IDS_ANTIVIRUS_CHECK");
        return table;
    });
}

void resetErrorMessageTables() {
    Tables& t = tables();
    std::lock_guard lock(t.mutex);
    // Only the shared slots are cleared. A caller that still holds a table keeps it alive, and the
    // next request builds a new one from the texts loaded by then.
    t.user = t.userXML = t.system = t.continueTable = nullptr;
}

// Code 1202 leads to IDS_MESSAGE_USER_CONNECTION_TIMED_OUT and from there to its sentence; an
// unlisted code such as 9999 takes the default key through the same lookup.
std::string userErrorDescription(const ZVError& error) {
    return errorTable(entry(userMessageDictionary(), codeOf(error)).value_or(kDefaultUserMessage));
}

std::string userErrorDescriptionXML(const ZVError& error) {
    return errorTable(entry(userMessageDictionaryXML(), codeOf(error)).value_or(kDefaultUserMessage));
}

std::string userErrorDescriptionConnector(const ZVError& error) {
    return errorTable(entry(userMessageDictionary(), codeOf(error)).value_or(kEnrollmentFailedSentence));
}

// Uses neither the code tables nor the strings; the second parameter is ignored.
std::string systemErrorDescription(const ZVError& error, int) {
    std::string message = error.info("message");
    return message.empty() ? "Unknown Error" : message;
}

// The table is searched with the code passed in, not with the one inside the error.
std::string systemErrorDescriptionXML(const ZVError& error, int code) {
    std::string text = errorTable(entry(systemMessageDictionary(), code).value_or(kDefaultUserMessage));
    // The built-in table is ours, the values are outside text: they are inserted, never parsed.
    return ZVStringWithFormat(text, error.info("action"), error.info("message"));
}

std::optional<std::string> continueUserErrorDescription(const ZVError& error) {
    std::optional<std::string> key = entry(continueMessageDictionary(), codeOf(error));
    // The text lookup can supply an empty text for 800 to 802; that counts as no question, so no
    // blank prompt is returned.
    if (!key || key->empty()) return std::nullopt;
    return errorTable(*key);
}

void logError(const ZVError& error) {
    // The description goes in as an argument, so percent signs in it are not read as placeholders.
    ZVNSLog("%@", error.description());
}

}  // namespace ZVExtensions
