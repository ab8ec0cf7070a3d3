/*
 * Gives each new profile its own proxy and single-sign-on objects, while the EAP pointer stays
 * null.
 */
#include "Model/LANProfile/ZVLANProfile.h"

#include "Model/LANProfile/ZVEAPLAN.h"
#include "Model/LANProfile/ZVLAN.h"
#include "Model/LANProfile/ZVProxyConfigurationLAN.h"
#include "Model/LANProfile/ZVSSOLAN.h"

ZVLANProfile::ZVLANProfile()
    : proxyConfigurationLAN_(std::make_shared<ZVProxyConfigurationLAN>()), ssoLAN_(std::make_shared<ZVSSOLAN>()) {}
