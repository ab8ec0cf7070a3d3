#include "Model/Parser/ZVXMLParser.h"

#include <expat.h>

#include <climits>
#include <cstring>
#include <memory>

#include "Model/Parser/ZVBaseParser.h"
#include "Utils/ZVFormat.h"

ZVXMLAttributes::const_iterator ZVXMLAttributes::find(std::string_view name) const {
    for (const_iterator it = begin(); it != end(); ++it)
        if (it->first == name) return it;
    return end();
}

void ZVXMLAttributes::assign(const char** pairs) {
    count_ = 0;
    for (size_t i = 0; pairs && pairs[i] && pairs[i + 1]; i += 2) {
        if (count_ == entries_.size()) entries_.emplace_back();
        // assign() keeps the strings' buffers: after the first few tags nothing is allocated.
        entries_[count_].first.assign(pairs[i]);
        entries_[count_].second.assign(pairs[i + 1]);
        ++count_;
    }
}

struct ZVXMLParser::Callbacks {
    struct Context {
        ZVXMLParser* owner;
        XML_Parser expat;
    };

    static void startElement(void* data, const XML_Char* name, const XML_Char** atts) {
        auto* context = static_cast<Context*>(data);
        ZVXMLParser* self = context->owner;
        if (!self->delegate_) return;
        self->attributes_.assign(atts);
        self->delegate_->didStartElement(*self, name, self->attributes_);
    }

    static void endElement(void* data, const XML_Char* name) {
        auto* context = static_cast<Context*>(data);
        ZVXMLParser* self = context->owner;
        if (!self->delegate_) return;
        self->delegate_->didEndElement(*self, name);
    }

    static void characters(void* data, const XML_Char* text, int length) {
        auto* context = static_cast<Context*>(data);
        ZVXMLParser* self = context->owner;
        if (self->inCDATA_ || !self->delegate_ || length <= 0) return;
        self->delegate_->foundCharacters(*self, std::string_view(text, static_cast<size_t>(length)));
    }

    static void startCDATA(void* data) { static_cast<Context*>(data)->owner->inCDATA_ = true; }
    static void endCDATA(void* data) { static_cast<Context*>(data)->owner->inCDATA_ = false; }

    // Any entity whose text lives outside the document (SYSTEM or PUBLIC, general or parameter)
    // ends the parse right at its declaration: nothing outside the document is ever opened.
    static void entityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                  const XML_Char* systemId, const XML_Char* publicId, const XML_Char*) {
        auto* context = static_cast<Context*>(data);
        if (systemId || publicId) {
            context->owner->refusal_ = "external entities are not allowed";
            XML_StopParser(context->expat, XML_FALSE);
        }
    }

    // Never loads anything; reached only if an external reference slipped past the check above.
    static int externalEntityReference(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*,
                                       const XML_Char*) {
        return XML_STATUS_ERROR;
    }
};

ZVXMLParser::~ZVXMLParser() = default;

bool ZVXMLParser::parse() {
    if (parsed_) return error_ == nullptr;
    parsed_ = true;

    std::unique_ptr<std::remove_pointer_t<XML_Parser>, void (*)(XML_Parser)> expat(XML_ParserCreate(nullptr),
                                                                                   XML_ParserFree);
    if (!expat) {
        error_ = ZVMakeError(ZVXMLParserErrorDomain, XML_ERROR_NO_MEMORY, {{"message", "out of memory"}});
        if (delegate_) delegate_->parseErrorOccurred(*this, error_);
        return false;
    }
    Callbacks::Context context{this, expat.get()};
    XML_SetUserData(expat.get(), &context);
    XML_SetElementHandler(expat.get(), Callbacks::startElement, Callbacks::endElement);
    XML_SetCharacterDataHandler(expat.get(), Callbacks::characters);
    XML_SetCdataSectionHandler(expat.get(), Callbacks::startCDATA, Callbacks::endCDATA);
    XML_SetEntityDeclHandler(expat.get(), Callbacks::entityDeclaration);
    XML_SetExternalEntityRefHandler(expat.get(), Callbacks::externalEntityReference);
    XML_SetParamEntityParsing(expat.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    if (delegate_) delegate_->didStartDocument(*this);

    // Expat parses from a buffer of its own. The document goes into it in one piece, and a
    // document handed over is let go before the parse starts, so the text is held once while the
    // readers build the model (XML_Parse would copy it the same way, beside our string). One
    // final call: expat then counts lines and columns only when an error asks for them.
    bool ok = false;
    bool tooLarge = false;
    const size_t size = data_.size();
    if (size == 0) {
        ok = XML_Parse(expat.get(), "", 0, XML_TRUE) == XML_STATUS_OK;
    } else if (size <= static_cast<size_t>(INT_MAX)) {
        const int length = static_cast<int>(size);
        if (void* buffer = XML_GetBuffer(expat.get(), length)) {
            std::memcpy(buffer, data_.data(), size);
            data_ = std::string_view();
            std::string().swap(owned_);
            ok = XML_ParseBuffer(expat.get(), length, XML_TRUE) == XML_STATUS_OK;
        }
    } else {
        tooLarge = true;  // more than expat's buffer can ever hold: its own out-of-memory error
    }

    if (!ok) {
        XML_Error code = tooLarge ? XML_ERROR_NO_MEMORY : XML_GetErrorCode(expat.get());
        std::string reason = !refusal_.empty() ? refusal_ : std::string(XML_ErrorString(code));
        std::string message = ZVStringWithFormat("%@ at line %lu, column %lu", reason,
                                                 static_cast<unsigned long>(XML_GetCurrentLineNumber(expat.get())),
                                                 static_cast<unsigned long>(XML_GetCurrentColumnNumber(expat.get())));
        error_ = ZVMakeError(ZVXMLParserErrorDomain, static_cast<long>(code), {{"message", message}});
        if (delegate_) delegate_->parseErrorOccurred(*this, error_);
        return false;
    }
    if (delegate_) delegate_->didEndDocument(*this);
    return true;
}
