// Every input that once made a fuzz target fail, fed to that target again in the normal test run:
// tests/fuzz/regressions/<target>/ holds them (scripts/fuzz names where a new one lies). A target
// that fails again stops this program, which fails the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "FuzzTargets.h"

namespace fs = std::filesystem;

namespace {

struct Target {
    const char* name;
    int (*run)(const uint8_t* data, size_t size);
};

const Target kTargets[] = {
    {"fuzz_document_reader", fuzz_document_reader},     {"fuzz_signed_document", fuzz_signed_document},
    {"fuzz_strings_file", fuzz_strings_file},           {"fuzz_base64", fuzz_base64},
    {"fuzz_zip_extraction", fuzz_zip_extraction},       {"fuzz_property_list", fuzz_property_list},
    {"fuzz_enrollment_answer", fuzz_enrollment_answer}, {"fuzz_browser_title", fuzz_browser_title},
    {"fuzz_identity_format", fuzz_identity_format},
};

void PrintTo(const Target& target, std::ostream* out) {
    *out << target.name;
}

class FuzzRegressionTest : public ::testing::TestWithParam<Target> {};

}  // namespace

TEST_P(FuzzRegressionTest, KeptInputsPassAgain) {
    const fs::path folder = fs::path(ZV_SOURCE_DIR) / "tests/fuzz/regressions" / GetParam().name;
    if (!fs::exists(folder)) GTEST_SKIP() << "no kept inputs";
    for (const auto& entry : fs::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(GetParam().run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegressionTest, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });
