// The libFuzzer program of one target: built once per target with ZV_FUZZ_TARGET set to its
// function's name (CMakeLists.txt).
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return ZV_FUZZ_TARGET(data, size);
}
