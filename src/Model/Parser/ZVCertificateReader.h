#pragma once
#include <memory>

#include "Model/Parser/ZVBaseParser.h"

// Makes the reader of a "certificate" element (an add-certificate action's certificate, or one
// of a TLS enrollment's authority certificates). Kept in one place so the readers that hand it
// over do not depend on how a certificate is read.
namespace ZVCertificateReader {

std::shared_ptr<ZVBaseParser> make(ZVBaseParser* parent, std::shared_ptr<ZVModelObject> baseObject);

}  // namespace ZVCertificateReader
