/*
 * Defines the constructor where ZVProxyConfiguration and ZVSSO are complete types, as make_shared
 * needs; the header only forward-declares them.
 */
#include "Model/WLANProfile/ZVWLANProfile.h"

#include "Model/WLANProfile/ZVEAP.h"
#include "Model/WLANProfile/ZVProxyConfiguration.h"
#include "Model/WLANProfile/ZVSSID.h"
#include "Model/WLANProfile/ZVSSO.h"

ZVWLANProfile::ZVWLANProfile()
    : proxyConfiguration_(std::make_shared<ZVProxyConfiguration>()), sso_(std::make_shared<ZVSSO>()) {}
