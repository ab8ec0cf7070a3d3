// The document reader fed raw bytes: any input must end in a configuration or a parse failure,
// never a crash, a leak or a hang.
#include <string>

#include "FuzzQuietLog.h"
#include "FuzzTargets.h"
#include "Model/Parser/ZVCloudConfigParser.h"

int fuzz_document_reader(const uint8_t* data, size_t size) {
    static const bool quiet = fuzzQuietLog();
    (void)quiet;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    ZVErrorPtr error;
    ZVCloudConfigParser::parseDocument(bytes, &error);
    return 0;
}
