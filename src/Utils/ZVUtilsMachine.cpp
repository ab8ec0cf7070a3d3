#include "Utils/ZVUtils.h"

void ZVUtils::resetCachesForTesting() {}
