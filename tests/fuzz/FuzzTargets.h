#pragma once
#include <cstddef>
#include <cstdint>

// The fuzz targets of tests/fuzz, one function per target, each taking one input as libFuzzer
// hands it over. A libFuzzer program is made of each (FuzzMain.cpp, scripts/fuzz), and the normal
// test run feeds each the inputs that once made it fail (FuzzRegressionTests.cpp, regressions/).
// A target stops the program (__builtin_trap) when what it checks does not hold.
int fuzz_document_reader(const uint8_t* data, size_t size);
int fuzz_signed_document(const uint8_t* data, size_t size);
int fuzz_strings_file(const uint8_t* data, size_t size);
int fuzz_base64(const uint8_t* data, size_t size);
int fuzz_zip_extraction(const uint8_t* data, size_t size);
int fuzz_property_list(const uint8_t* data, size_t size);
int fuzz_enrollment_answer(const uint8_t* data, size_t size);
int fuzz_browser_title(const uint8_t* data, size_t size);
int fuzz_identity_format(const uint8_t* data, size_t size);
