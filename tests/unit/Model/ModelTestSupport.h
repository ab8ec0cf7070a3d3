/*
 * Supplies the model tests with input: fixture files as raw bytes, and configurations parsed from
 * XML strings.
 */
#pragma once
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "Model/Parser/ZVBaseParser.h"
#include "Model/Parser/ZVCloudConfigParser.h"
#include "Model/Parser/ZVXMLParser.h"
#include "Model/ZVCloudConfig.h"
#include "Model/ZVConfiguration.h"

// A document from tests/fixtures/documents.
inline std::string fixtureDocument(const std::string& name) {
    // A file that cannot be opened yields an empty string and no error, so a mistyped name shows
    // up only in the parse result.
    std::ifstream in(std::string(ZV_SOURCE_DIR) + "/tests/fixtures/documents/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline std::shared_ptr<ZVCloudConfig> parseDocument(const std::string& xml, ZVErrorPtr* error = nullptr) {
    return ZVCloudConfigParser::parseDocument(xml, error);
}

// The device configuration of a document wrapped around `body`.
inline std::shared_ptr<ZVConfiguration> parseConfiguration(const std::string& body) {
    auto config = parseDocument("<zelvaneResponse><deviceConfiguration id=\"c\">" + body +
                                "</deviceConfiguration></zelvaneResponse>");
    // A document that fails to parse gives null here too, so callers need to assert on one pointer
    // only.
    return config ? config->deviceConfigurations() : nullptr;
}
