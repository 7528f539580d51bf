// Every saved fuzzer input, run through the fuzzer's checks in the ordinary build.
#include "tests/fuzz/settings_checks.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(SettingsCorpus, EveryInputObeysThePositionalRules) {
    int inputs = 0;
    for (const auto &entry : std::filesystem::directory_iterator(KVN_CORPUS_DIR)) {
        const std::string path = entry.path().string();
        EXPECT_EQ(settingscheck::Check(testsupport::ReadFile(path)), "") << path;
        ++inputs;
    }
    EXPECT_GE(inputs, 10) << "the corpus in " << KVN_CORPUS_DIR << " is missing";
}

} // namespace
