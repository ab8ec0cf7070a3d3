#pragma once
#include <memory>
#include <optional>
#include <string>

#include "Utils/ZVError.h"

class ZVCloudConfig;
class ZVXMLDocument;

// The final result report of a run: the XML configuration-result document (type "7", before
// 10.7) and the final "eventReport" (from 10.7), for the error the run ended with (none:
// success) and the action type the report names.
class ZVZelvaneErrorRequest {
public:
    ZVZelvaneErrorRequest(std::shared_ptr<ZVCloudConfig> cloudConfig, ZVErrorPtr error,
                          std::optional<long> actionTypeValue);
    ZVZelvaneErrorRequest(std::shared_ptr<ZVCloudConfig> cloudConfig, ZVErrorPtr error);

    static std::shared_ptr<ZVZelvaneErrorRequest> errorRequestForCloudConfig(std::shared_ptr<ZVCloudConfig> cloudConfig,
                                                                             ZVErrorPtr error,
                                                                             std::optional<long> actionTypeValue);
    static std::shared_ptr<ZVZelvaneErrorRequest> errorRequestForCloudConfig(std::shared_ptr<ZVCloudConfig> cloudConfig,
                                                                             ZVErrorPtr error);

    // Built on first use (setting the configuration's run-time error) and then reused.
    std::shared_ptr<ZVXMLDocument> requestDocument();
    // Built anew at each call: the envelope from `cloudConfig`, the final-result event from this
    // request's document after setting its run-time error and action type. Nothing when
    // building failed (logged as "Exception:%@").
    std::optional<std::string> requestDocumentJSON(const std::shared_ptr<ZVCloudConfig>& cloudConfig);

    const std::shared_ptr<ZVCloudConfig>& cloudConfig() const { return cloudConfig_; }
    const ZVErrorPtr& error() const { return error_; }
    std::optional<long> actionTypeValue() const { return actionTypeValue_; }

private:
    std::shared_ptr<ZVCloudConfig> cloudConfig_;
    ZVErrorPtr error_;
    std::optional<long> actionTypeValue_;
    std::shared_ptr<ZVXMLDocument> requestDocument_;
};
