#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Utils/ZVError.h"

// Sentences for an error's code: what the result page shows, what the continue question asks,
// what a report records. The tables name resource IDs or finished sentences; the sentence for a
// key comes from the built-in "Error" strings table (the key itself when the table lacks it), not
// from the document's customizations, except the few entries taken from the text lookup.
namespace ZVExtensions {

using ZVErrorMessageTable = std::map<int, std::string>;

// The four code tables, built on first use. Entries that come from the text lookup (codes 310,
// 800, 801, 802) are fixed at that moment, so the first use must follow the document's loading.
std::shared_ptr<const ZVErrorMessageTable> userMessageDictionary();
std::shared_ptr<const ZVErrorMessageTable> userMessageDictionaryXML();
std::shared_ptr<const ZVErrorMessageTable> systemMessageDictionary();
std::shared_ptr<const ZVErrorMessageTable> continueMessageDictionary();
// Forgets the built tables (tests start each case from a clean process state this way).
void resetErrorMessageTables();

// The user table's sentence for the code; IDS_MESSAGE_USER_CONFIGURATION_FAILED's when none.
std::string userErrorDescription(const ZVError& error);
// The same with the table used before 10.7.
std::string userErrorDescriptionXML(const ZVError& error);
// The user table's entry, or the default enrollment sentence: a text with one integer
// placeholder for the code. Fill it with ZVTextFormat::fillingIntegerPlaceholder, never as a
// printf format: the entry for 310 carries a document text.
std::string userErrorDescriptionConnector(const ZVError& error);
// The error's own "message", or "Unknown Error" when it has none or it is empty.
std::string systemErrorDescription(const ZVError& error, int unused = 0);
// The system table's sentence for `code` filled with the error's "action" and "message".
std::string systemErrorDescriptionXML(const ZVError& error, int code);
// The question before going on after a failure; nullopt when the code has none.
std::optional<std::string> continueUserErrorDescription(const ZVError& error);
// Writes the error's full description to the log as one line.
void logError(const ZVError& error);

}  // namespace ZVExtensions
