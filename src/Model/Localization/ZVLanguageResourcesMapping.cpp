/*
 * One row table feeds three lookup maps, so the links between a text id, a resource ID and a
 * built-in key are kept in a single place. The forward map and the built-in key map are filled
 * straight from the rows, while the reverse map is made by swapping the finished forward map. Each
 * map is a function-local static, so the first caller builds it, callers arriving meanwhile wait,
 * and later callers get a reference to the same object. No order of calls is needed, because a map
 * that depends on another table asks for it while being built. A new text needs just a new row.
 */
#include "Model/Localization/ZVLanguageResourcesMapping.h"

#include <vector>

namespace {

// One link between the three naming schemes. For the row with "7", the forward map gets "7" ->
// IDS_ENTER_USERNAME, the reverse map gets IDS_ENTER_USERNAME -> "7", and the built-in map gets
// IDS_ENTER_USERNAME -> DefaultCustomizationUsername. The initializers are positional, so swapping
// two fields here would still compile where the types allow it and would silently mix up the maps.
struct Row {
    // Becomes a std::string map key, so it must not be null and must match the id in the document
    // character for character: "7" is found, "07" is not. It has to be unique among the rows, and
    // changing it cuts off documents that use the old number.
    const char* textID;
    // Must be unique as well, although it is not the key of the forward map: it is the key of the
    // other two maps, where a repeat would be dropped without any error.
    const char* resourceID;
    // Often differs from the resource ID, and where it equals it the name is still written out,
    // since nothing falls back to the resource ID. Two rows may share a key: text ids 61 and 62
    // both use EnrollingTitle, and 74 and 75 both use AuthenticatingMessageFormat. A built-in key
    // therefore cannot be turned back into one resource ID. Use nullopt for no key, not an empty
    // string, which would count as a key that is present.
    std::optional<std::string> builtInKey;
};

// One row per text id, in text-id order. Gaps in the numbering are ids that are never asked for.
const std::vector<Row>& rows() {
    // Built on the first call and constant afterwards, so the maps can walk it without a lock. The
    // numeric order of the rows helps the reader only: lookups go through the maps, which sort
    // their keys as text and so put "10" before "2". Row order would matter only if an id were
    // repeated, because the first row would then win.
    static const std::vector<Row> table = {
        {"1", "IDS_URL_CONNECT_SUCCESS", std::nullopt},
        {"2", "IDS_URL_CONNECT_FAILED", std::nullopt},
        {"3", "IDS_URL_HELP", std::nullopt},
        {"4", "IDS_HELP", "Help"},
        {"5", "IDS_BOOL_WELCOMESCREEN", "IDS_BOOL_WELCOMESCREEN"},
        {"6", "IDS_ENTER_CREDENTIALS", "DefaultCustomizationTitle"},
        {"7", "IDS_ENTER_USERNAME", "DefaultCustomizationUsername"},
        {"8", "IDS_ENTER_PASSWORD", "DefaultCustomizationPassword"},
        {"9", "IDS_BOOL_HIDE_REENTER_PASSWORD", "IDS_BOOL_HIDE_REENTER_PASSWORD"},
        {"10", "IDS_REENTER_PASSWORD", std::nullopt},
        {"11", "IDS_ENTER_DOMAIN", std::nullopt},
        {"12", "IDS_BOOL_HIDE_DOMAIN", "IDS_BOOL_HIDE_DOMAIN"},
        {"13", "IDS_SHOW_PASSWORD", "ShowPasswordCheckboxTitle"},
        {"14", "IDS_NEXT", "NextButtonTitle"},
        {"15", "IDS_SKIP", "Skip"},
        {"16", "IDS_CONTINUE", "Continue"},
        {"17", "IDS_CANCEL", "CancelButtonTitle"},
        {"18", "IDS_DONE", "DoneButtonTitle"},
        {"19", "IDS_RETRY", "RetryButtonTitle"},
        {"20", "IDS_IGNORE", std::nullopt},
        {"21", "IDS_USERNAME", std::nullopt},
        {"22", "IDS_PASSWORD", std::nullopt},
        {"23", "IDS_PASSWORDS_DONT_MATCH", std::nullopt},
        {"24", "IDS_MESSAGE_INVALID_IDENTITY_FORMAT", "IdentityFormatValidationFail"},
        {"25", "IDS_DESCRIPTION", std::nullopt},
        {"26", "IDS_BOOL_HIDE_SHOW_PASSWORD", "IDS_BOOL_HIDE_SHOW_PASSWORD"},
        {"27", "IDS_ACTION_MAX_CERTIFICATES_REACHED", std::nullopt},
        {"29", "IDS_SHOW_USER_DESCRIPTION", "IDS_SHOW_USER_DESCRIPTION"},
        {"30", "IDS_USER_DESCRIPTION", "DefaultCustomizationUserDescription"},
        {"31", "IDS_WIRELESS_ADAPTER", "DefaultCustomizationWirelessAdapter"},
        {"32", "IDS_TIME_CHECK", "DefaultCustomizationTimeCheck"},
        {"33", "IDS_ANTIVIRUS_CHECK", "DefaultCustomizationAntivirusCheck"},
        {"35", "IDS_CAPTION_VANTREL", "AppName"},
        {"36", "IDS_CAPTION_CONFIGURE", "Configure"},
        {"37", "IDS_CAPTION_AUTHENTICATE", "Authenticate"},
        {"38", "IDS_CAPTION_JOINED", "Joined"},
        {"40", "IDS_CONFIGURATION_SELECTION", std::nullopt},
        {"41", "IDS_REQUIRE_REBOOT", "CleanupRestartComputer"},
        {"42", "IDS_REQUIRE_ADDITIONAL_PRIVILEGES", std::nullopt},
        {"43", "IDS_START_ENROLLING", std::nullopt},
        {"44", "IDS_REBOOT", std::nullopt},
        {"45", "IDS_ELEVATE", std::nullopt},
        {"46", "IDS_VIEWDETAILS", std::nullopt},
        {"47", "IDS_REMOVE", std::nullopt},
        {"48", "IDS_STOP_SERVICE", std::nullopt},
        {"49", "IDS_KILL_PROCESS", std::nullopt},
        {"50", "IDS_INSTALL", std::nullopt},
        {"60", "IDS_GENERATING_KEY", "GeneratingKeyTitle"},
        {"61", "IDS_ENROLLING", "EnrollingTitle"},
        {"62", "IDS_ENROLLING_CERTIFICATE", "EnrollingTitle"},
        {"63", "IDS_ISSUED", std::nullopt},
        {"64", "IDS_CONFIGURING", "ConfiguringTitle"},
        {"65", "IDS_CONNECTING", "ConnectingMessage"},
        {"66", "IDS_ASSOCIATING", "AuthenticatingMessage"},
        {"67", "IDS_JOINED", "SuccessMessage"},
        {"68", "IDS_FAILED", std::nullopt},
        {"69", "IDS_DOWNLOADING", "DownloadingFileStringFormat"},
        {"70", "IDS_INSTALLING", "InstallingSoftwareString"},
        {"71", "IDS_REMOVE_TEMPORARY_FILES", "CleaningTitle"},
        {"72", "IDS_REMOVE_ACTIONS", std::nullopt},
        {"73", "IDS_CONNECTINGTO", std::nullopt},
        {"74", "IDS_ASSOCIATINGTO", "AuthenticatingMessageFormat"},
        {"75", "IDS_AUTHENTICATINGTO", "AuthenticatingMessageFormat"},
        {"76", "IDS_VERIFYING", "VerifyingInstallSoftware"},
        {"80", "IDS_RESTARTING_SERVICES", "RestartingWiFiService"},
        {"81", "IDS_RESTARTING_SERVICES_DONE", "RestartingWiredorWiFiServiceDone"},
        {"82", "IDS_RENEW_IP", "RenewIPAddress"},
        {"83", "IDS_RENEW_IP_DONE", "RenewIPAddressDone"},
        {"84", "IDS_RESETTING_CREDENTIALS", "FlushOldCredentials"},
        {"85", "IDS_RESETTING_CREDENTIALS_DONE", "FlushOldCredentialsDone"},
        {"100", "IDS_MESSAGE_USER_CONFIGURATION_SUCCEEDED", "IDS_MESSAGE_USER_CONFIGURATION_SUCCEEDED"},
        {"101", "IDS_MESSAGE_USER_CONFIGURATION_FAILED", "IDS_MESSAGE_USER_CONFIGURATION_FAILED"},
        {"102", "IDS_MESSAGE_USER_CONNECTION_FAILED", "IDS_MESSAGE_USER_CONNECTION_FAILED"},
        {"103", "IDS_MESSAGE_USER_CONNECTION_FAILED_OTHER", "IDS_MESSAGE_USER_CONNECTION_FAILED_OTHER"},
        {"104", "IDS_MESSAGE_USER_CONNECTION_TIMED_OUT", "IDS_MESSAGE_USER_CONNECTION_TIMED_OUT"},
        {"105", "IDS_MESSAGE_USER_CONNECTION_FAILED_CONTINUE", "RetryContinueMessage"},
        {"106", "IDS_MESSAGE_USER_CONNECTION_FAILED_IP", "IDS_MESSAGE_USER_CONNECTION_FAILED_IP"},
        {"107", "IDS_MESSAGE_USER_AUTHENTICATION_FAILED", "IDS_MESSAGE_USER_AUTHENTICATION_FAILED"},
        {"108", "IDS_MESSAGE_USER_AUTHENTICATION_FAILED_CONTINUE", "IDS_MESSAGE_USER_AUTHENTICATION_FAILED_CONTINUE"},
        {"109", "IDS_MESSAGE_USER_SYSCHECK_FAILED", "IDS_MESSAGE_USER_SYSCHECK_FAILED"},
        {"110", "IDS_MESSAGE_USER_SYSCHECK_PRODUCT_WARNING", "IDS_MESSAGE_USER_SYSCHECK_PRODUCT_WARNING"},
        {"111", "IDS_MESSAGE_USER_SYSCHECK_DRIVER_WARNING", "IDS_MESSAGE_USER_SYSCHECK_DRIVER_WARNING"},
        {"112", "IDS_MESSAGE_USER_NAC_FAILED", "IDS_MESSAGE_USER_NAC_FAILED"},
        {"113", "IDS_MESSAGE_USER_ENROLLMENT_FAILED", "IDS_MESSAGE_USER_ENROLLMENT_FAILED"},
        {"114", "IDS_MESSAGE_USER_MISSING_ENROLLMENT_API", "IDS_MESSAGE_USER_MISSING_ENROLLMENT_API"},
        {"115", "IDS_MESSAGE_USER_INTERNAL_ERROR", "IDS_MESSAGE_USER_INTERNAL_ERROR"},
        {"116", "IDS_MESSAGE_USER_USER_CANCELLED", "IDS_MESSAGE_USER_USER_CANCELLED"},
        {"117", "IDS_MESSAGE_USER_FLUSH_CREDENTIALS_FAILED", "FlushOldCredentialsFail"},
        {"118", "IDS_MESSAGE_USER_RENEW_IP_FAILED", "RenewIPAddressFail"},
        {"119", "IDS_MESSAGE_USER_RESTART_SERVICES_FAILED", "RestartingWiredorWiFiServiceFail"},
        {"140", "IDS_ACTION_NONE_ERROR", std::nullopt},
        {"141", "IDS_ACTION_REPORT_ERROR", std::nullopt},
        {"142", "IDS_ACTION_LOCKSCREEN_ERROR", std::nullopt},
        {"143", "IDS_ACTION_SETNEWPASSWORD_ERROR", std::nullopt},
        {"144", "IDS_ACTION_CREDENTIALS_ERROR", "IDS_ACTION_CREDENTIALS_ERROR"},
        {"145", "IDS_ACTION_ENROLL_ERROR", "IDS_ACTION_ENROLL_ERROR"},
        {"146", "IDS_ACTION_ADDCERTIFICATE_ERROR", std::nullopt},
        {"147", "IDS_ACTION_ENABLELAN_ERROR", std::nullopt},
        {"148", "IDS_ACTION_ENABLEWLAN_ERROR", std::nullopt},
        {"149", "IDS_ACTION_ADDLAN_ERROR", std::nullopt},
        {"150", "IDS_ACTION_ADDWLAN_ERROR", std::nullopt},
        {"151", "IDS_ACTION_BACKUP_ERROR", std::nullopt},
        {"152", "IDS_ACTION_RESTORE_ERROR", std::nullopt},
        {"153", "IDS_ACTION_CAMERA_ERROR", std::nullopt},
        {"154", "IDS_ACTION_WIPEDATA_ERROR", std::nullopt},
        {"155", "IDS_ACTION_INSTALLSOFTWARE_ERROR", std::nullopt},
        {"156", "IDS_ACTION_CONNECT_ERROR", std::nullopt},
        {"157", "IDS_ACTION_SETPROXYCONFIGURATION_ERROR", std::nullopt},
        {"158", "IDS_ACTION_DISABLEWIRELESSONWIRED_ERROR", std::nullopt},
        {"159", "IDS_ACTION_REBOOT_ERROR", std::nullopt},
        {"160", "IDS_ACTION_REMOVESSID_ERROR", std::nullopt},
        {"161", "IDS_ACTION_GROUPACTION_ERROR", std::nullopt},
        {"162", "IDS_ACTION_COPYFILE_ERROR", std::nullopt},
        {"163", "IDS_ACTION_RUNCOMMAND_ERROR", std::nullopt},
        {"164", "IDS_ACTION_REMOVETORNVALE_ERROR", std::nullopt},
        {"165", "IDS_ACTION_SYSCHECK_ERROR", std::nullopt},
        {"166", "IDS_ACTION_NAC_ERROR", std::nullopt},
        {"167", "IDS_ACTION_CUSTOMXML_ERROR", std::nullopt},
        {"175", "IDS_GENERAL_ERROR", "IDS_GENERAL_ERROR"},
        {"176", "IDS_ENROLL_GENERAL_ERROR", "IDS_ENROLL_GENERAL_ERROR"},
        {"177", "IDS_ENROLL_USER_AUTH_ERROR", "IDS_ENROLL_USER_AUTH_ERROR"},
        {"178", "IDS_ENROLL_UNSUPPORTED_TYPE_ERROR", std::nullopt},
        {"185", "IDS_NAC_ANTIVIRUS_NOT_INSTALLED", std::nullopt},
        {"186", "IDS_NAC_ANTIVIRUS_NOT_RUNNING", std::nullopt},
        {"187", "IDS_NAC_ANTIVIRUS_NOT_UPTODATE", std::nullopt},
        {"188", "IDS_NAC_ANTISPYWARE_NOT_INSTALLED", std::nullopt},
        {"189", "IDS_NAC_ANTISPYWARE_NOT_RUNNING", std::nullopt},
        {"190", "IDS_NAC_ANTISPYWARE_NOT_UPTODATE", std::nullopt},
        {"191", "IDS_NAC_FIREWALL_NOT_RUNNING", std::nullopt},
        {"192", "IDS_NAC_OSLEVEL_COMMON", std::nullopt},
        {"193", "IDS_NAC_UPDATES_COMMON", std::nullopt},
        {"200", "IDS_MESSAGE_SYSTEM_CONFIGURATION_SUCCEEDED", "IDS_MESSAGE_SYSTEM_CONFIGURATION_SUCCEEDED"},
        {"201", "IDS_MESSAGE_SYSTEM_CONFIGURATION_FAILED", "IDS_MESSAGE_SYSTEM_CONFIGURATION_FAILED"},
        {"202", "IDS_MESSAGE_SYSTEM_CONNECTION_FAILED", "IDS_MESSAGE_SYSTEM_CONNECTION_FAILED"},
        {"203", "IDS_MESSAGE_SYSTEM_CONNECTION_FAILED_OTHER", "IDS_MESSAGE_SYSTEM_CONNECTION_FAILED_OTHER"},
        {"204", "IDS_MESSAGE_SYSTEM_CONNECTION_TIMED_OUT", "IDS_MESSAGE_SYSTEM_CONNECTION_TIMED_OUT"},
        {"206", "IDS_MESSAGE_SYSTEM_CONNECTION_FAILED_IP", "IDS_MESSAGE_SYSTEM_CONNECTION_FAILED_IP"},
        {"207", "IDS_MESSAGE_SYSTEM_AUTHENTICATION_FAILED", "IDS_MESSAGE_SYSTEM_AUTHENTICATION_FAILED"},
        {"209", "IDS_MESSAGE_SYSTEM_SYSCHECK_FAILED", "IDS_MESSAGE_SYSTEM_SYSCHECK_FAILED"},
        {"210", "IDS_MESSAGE_SYSTEM_SYSCHECK_PRODUCT_WARNING", "IDS_MESSAGE_SYSTEM_SYSCHECK_PRODUCT_WARNING"},
        {"211", "IDS_MESSAGE_SYSTEM_SYSCHECK_DRIVER_WARNING", "IDS_MESSAGE_SYSTEM_SYSCHECK_DRIVER_WARNING"},
        {"212", "IDS_MESSAGE_SYSTEM_NAC_FAILED", "IDS_MESSAGE_SYSTEM_NAC_FAILED"},
        {"213", "IDS_MESSAGE_SYSTEM_ENROLLMENT_FAILED", "IDS_MESSAGE_SYSTEM_ENROLLMENT_FAILED"},
        {"214", "IDS_MESSAGE_SYSTEM_MISSING_ENROLLMENT_API", "IDS_MESSAGE_SYSTEM_MISSING_ENROLLMENT_API"},
        {"215", "IDS_MESSAGE_SYSTEM_INTERNAL_ERROR", "IDS_MESSAGE_SYSTEM_INTERNAL_ERROR"},
        {"217", "IDS_MESSAGE_SYSTEM_FLUSH_CREDENTIALS_FAILED", "IDS_MESSAGE_SYSTEM_FLUSH_CREDENTIALS_FAILED"},
        {"218", "IDS_MESSAGE_SYSTEM_RENEW_IP_FAILED", "IDS_MESSAGE_SYSTEM_RENEW_IP_FAILED"},
        {"219", "IDS_MESSAGE_SYSTEM_RESTART_SERVICES_FAILED", "IDS_MESSAGE_SYSTEM_RESTART_SERVICES_FAILED"},
        {"240", "IDS_MENU_SETTINGS", std::nullopt},
        {"241", "IDS_MENU_STARTFROMBEGINNING", "StartFromBeginningMenuTitle"},
        {"242", "IDS_MENU_REVERTCHANGES", "RevertChangesMenuTitle"},
        {"243", "IDS_MENU_TROUBLESHOOT", "TroubleshootMenuTitle"},
        {"244", "IDS_MENU_RENEWIP", "RenewIPAddressMenuTitle"},
        {"245", "IDS_MENU_FLUSHCREDENTIALS", "FlushOldCredentialsMenuTitle"},
        {"246", "IDS_MENU_RESTARTSERVICE", "RestartWiFiServiceMenuTitle"},
        {"247", "IDS_MENU_CREATEHELPFILE", "CreateHelpFileMenuTitle"},
        {"248", "IDS_MENU_CREATEANDEMAILHELPFILE", "CreateAndEmailHelpFileMenuTitle"},
        {"249", "IDS_MENU_ENABLE_ADVANCEDLOGGING", "EnableAdvancedLoggingMenuTitle"},
        {"250", "IDS_MENU_INFO", std::nullopt},
        {"251", "IDS_MENU_ABOUT", std::nullopt},
        {"260", "IDS_FIREWALL_TURNED_ON", "IDS_FIREWALL_TURNED_ON"},
        {"261", "IDS_NOT_IMPLEMENTED", "IDS_NOT_IMPLEMENTED"},
        {"262", "IDS_SELECT_CONTINUE", "ContinueAfterInstallationTitle"},
        {"263", "IDS_DEVICE", "IDS_DEVICE"},
        {"264", "IDS_DRIVER_MANUFACTURER", "IDS_DRIVER_MANUFACTURER"},
        {"265", "IDS_DRIVER_PROVIDER", "IDS_DRIVER_PROVIDER"},
        {"266", "IDS_DRIVER_DATE", "IDS_DRIVER_DATE"},
        {"267", "IDS_DRIVER_VERSION", "IDS_DRIVER_VERSION"},
        {"268", "IDS_FIREWALL", "IDS_FIREWALL"},
        {"269", "IDS_ANTIVIRUS", "IDS_ANTIVIRUS"},
        {"270", "IDS_ANTISPYWARE", "IDS_ANTISPYWARE"},
        {"271", "IDS_WINDOWSUPDATES", "IDS_WINDOWSUPDATES"},
        {"272", "IDS_SERVICEPACKS", "IDS_SERVICEPACKS"},
    };
    // Returning a reference avoids copying the whole table for each map, and it stays valid
    // because the static lives until the process ends.
    return table;
}

}  // namespace

// The first step from a document's number to a built-in text: "14" gives IDS_NEXT here, and
// buildInLocalizationKeysMapping then gives NextButtonTitle for IDS_NEXT. An id without a row,
// such as "28", has no entry, so callers should use find and test for the end; at would throw.
const std::map<std::string, std::string>& ZVLanguageResourcesMapping::languageResourceIDMapping() {
    // The lambda runs once, inside the initialization of the static, which the language guards
    // against concurrent first calls. The map is const from then on, so no caller ever sees it
    // partly filled.
    static const std::map<std::string, std::string> mapping = [] {
        std::map<std::string, std::string> m;
        // emplace leaves an existing entry alone, so a repeated text id would keep its first
        // resource ID and the later row would be missing from this map and from the reverse one,
        // yet still reach the built-in map.
        for (const Row& row : rows()) m.emplace(row.textID, row.resourceID);
        return m;
    }();
    return mapping;
}

// Answers which text id to look for in a document when the code asks by resource ID: IDS_CANCEL
// gives "17". It has an entry for a resource ID even when that row has no built-in key, as with
// IDS_URL_HELP and "3", since such a text can still come from a document.
const std::map<std::string, std::string>& ZVLanguageResourcesMapping::reverseLanguageResourceIDMapping() {
    static const std::map<std::string, std::string> mapping = [] {
        std::map<std::string, std::string> m;
        // Works from the forward map rather than the rows, so the two stay exact opposites as long
        // as resource IDs are unique. If one were repeated, the id that sorts first as text would
        // win, so "10" would beat "9". The dependency must stay one-way: a forward map that called
        // back here while being built would re-enter its own initialization.
        for (const auto& [textID, resourceID] : languageResourceIDMapping()) m.emplace(resourceID, textID);
        return m;
    }();
    return mapping;
}

// A lookup has three outcomes that callers must keep apart: no entry for an unknown resource ID,
// an entry holding nullopt as for IDS_ISSUED, and an entry holding a key as for IDS_DONE, which
// gives DoneButtonTitle. Finding the entry is therefore not enough; the optional has to be tested
// before it is read.
const std::map<std::string, std::optional<std::string>>& ZVLanguageResourcesMapping::buildInLocalizationKeysMapping() {
    static const std::map<std::string, std::optional<std::string>> mapping = [] {
        std::map<std::string, std::optional<std::string>> m;
        // Rows without a key are added too, which is what lets a known resource ID without
        // built-in text be told from an unknown one.
        for (const Row& row : rows()) m.emplace(row.resourceID, row.builtInKey);
        return m;
    }();
    return mapping;
}
