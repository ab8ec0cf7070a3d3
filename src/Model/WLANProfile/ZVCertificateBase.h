#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Model/ZVModelObject.h"

// The fields and the lazily decoded bytes of one "certificate" element. The Wi-Fi and the wired
// profile each have their own certificate class; both read and decode exactly alike, so they
// share this implementation and differ only in name.
class ZVCertificateBase : public ZVModelObject {
public:
    const std::optional<std::string>& alias() const { return alias_; }
    void setAlias(std::optional<std::string> v) { alias_ = std::move(v); }
    const std::optional<std::string>& fingerPrint() const { return fingerPrint_; }
    void setFingerPrint(std::optional<std::string> v) { fingerPrint_ = std::move(v); }
    // The DER certificate as Base64 text, exactly as the document gave it.
    const std::optional<std::string>& data() const { return data_; }
    void setData(std::optional<std::string> v) { data_ = std::move(v); }
    bool useSystemStore() const { return useSystemStore_; }
    void setUseSystemStore(bool v) { useSystemStore_ = v; }
    bool useFirefoxCertStore() const { return useFirefoxCertStore_; }
    void setUseFirefoxCertStore(bool v) { useFirefoxCertStore_ = v; }
    bool useDpiSSL() const { return useDpiSSL_; }
    void setUseDpiSSL(bool v) { useDpiSSL_ = v; }

    // The DER bytes decoded from data(). Decoded on the first call and kept: later calls return
    // the same bytes even when data() has been changed since. Characters outside the Base64
    // alphabet (line breaks, spaces) are skipped; nil data gives empty bytes. Not locked: the
    // model is read by one operation at a time.
    const std::vector<unsigned char>& certificateData() const;

private:
    std::optional<std::string> alias_;
    std::optional<std::string> fingerPrint_;
    std::optional<std::string> data_;
    bool useSystemStore_ = false;
    bool useFirefoxCertStore_ = false;
    bool useDpiSSL_ = false;
    mutable std::optional<std::vector<unsigned char>> decodedData_;
};
