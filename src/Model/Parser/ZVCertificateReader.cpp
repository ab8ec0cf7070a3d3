#include "Model/Parser/ZVCertificateReader.h"

#include "Model/Parser/ZVSkippingParser.h"

namespace ZVCertificateReader {

std::shared_ptr<ZVBaseParser> make(ZVBaseParser* parent, std::shared_ptr<ZVModelObject> baseObject) {
    // Until the certificate reader is wired in, the element is read as absent.
    return std::make_shared<ZVSkippingParser>(parent, std::move(baseObject));
}

}  // namespace ZVCertificateReader
