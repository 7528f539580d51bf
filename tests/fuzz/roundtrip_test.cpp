// Writing then reading kvn.ini gives back the names, width, depth and rate, for names of any
// bytes but the carriage return and the zero byte, of any length. Seeded; replay a failure
// with KVN_SEED=n.
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

namespace {

uint64_t Seed() {
    if (const char *e = std::getenv("KVN_SEED"))
        return std::strtoull(e, nullptr, 10);
    return 20261215; // fixed, so that every run checks the same cases; KVN_SEED explores others
}

// Bytes that a positional reader could trip over are drawn more often than the rest.
std::string RandomName(std::mt19937_64 &rng) {
    static const std::string tricky = "\n -.0123456789=x\x80\xff";
    const size_t lengths[] = {
        0, static_cast<size_t>(1 + rng() % 8), static_cast<size_t>(95 + rng() % 10),
        static_cast<size_t>(100 + rng() % 400), static_cast<size_t>(1000 + rng() % 9000)};
    const size_t length = lengths[rng() % 5];
    std::string name;
    while (name.size() < length) {
        const char c = rng() % 3 ? static_cast<char>(rng() % 256) : tricky[rng() % tricky.size()];
        if (c != '\r' && c != '\0')
            name += c;
    }
    return name;
}

TEST(RoundTrip, WhatIsWrittenReadsBack) {
    const uint64_t seed = Seed();
    SCOPED_TRACE("seed " + std::to_string(seed) + " (replay: KVN_SEED=" + std::to_string(seed) +
                 ")");
    std::mt19937_64 rng(seed);
    static const int32_t rates[] = {44100, 22050, 11025};

    for (int i = 0; i < 3000; ++i) {
        const std::string display = RandomName(rng), sound = RandomName(rng);
        const int depth = rng() % 2 ? 32 : 16;
        const int rate = static_cast<int>(rng() % 3), animation = static_cast<int>(rng() % 2);

        const AnsiString text =
            SettingsText(display, "640x480x" + std::to_string(depth), sound, rate, animation);
        ASSERT_EQ(text.size(), 108 + display.size() + sound.size()) << "case " << i;
        TSavedSettings back;
        ParseSettings(text, back);
        ASSERT_EQ(back.DisplayDriverName, display) << "case " << i;
        ASSERT_EQ(back.SoundDriverName, sound) << "case " << i;
        ASSERT_EQ(back.ModeWidth, 640) << "case " << i;
        ASSERT_EQ(back.ModeDepth, depth) << "case " << i;
        ASSERT_EQ(back.SamplingRate, rates[rate]) << "case " << i;
    }
}

// A list without a selection still leaves lines 4 and 5 at their fixed widths, so nothing
// after them shifts.
TEST(RoundTrip, NoSelectionKeepsTheFixedWidths) {
    for (const auto &[rate, animation] : {std::pair{-1, 0}, {0, -1}, {-1, -1}, {3, 2}}) {
        const AnsiString text = SettingsText("A", "640x480x16", "B", rate, animation);
        EXPECT_EQ(text.size(), 110u) << rate << "," << animation;
        TSavedSettings back;
        ParseSettings(text, back);
        EXPECT_EQ(back.SoundDriverName, "B");
        EXPECT_EQ(back.SamplingRate, 44100) << rate << "," << animation;
    }
}

} // namespace
