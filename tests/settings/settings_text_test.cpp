// The settings file's text: its byte layout and the positional reader. No files and no
// platform: these cases run on every target.
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Each value starts right after its fixed-length label, at bytes 17, 54, 81, 119 and 146. The last
// line has no line end, so the text stops at 150.
const std::string kWorkedExample = "Display driver = Example 3D Accelerator\r\n"
                                   "Video mode = 640x480x16\r\n"
                                   "Sound driver = Example Audio Device\r\n"
                                   "Sampling rate = 44100\r\n"
                                   "Animation quality = High";

TEST(SettingsText, WorkedExampleByteForByte) {
    const AnsiString text =
        SettingsText("Example 3D Accelerator", "640x480x16", "Example Audio Device", 0, 0);
    EXPECT_EQ(text, kWorkedExample);
    // A wrong size ends the test here, so the fixed offsets below are not tried on a shorter text.
    ASSERT_EQ(text.size(), 150u);
    EXPECT_EQ(text.substr(17, 22), "Example 3D Accelerator");
    EXPECT_EQ(text.substr(39, 2), "\r\n");
    EXPECT_EQ(text.substr(146), "High");
}

TEST(SettingsText, NoSoundLowQualityAndEmptyValues) {
    const AnsiString text = SettingsText("", "", "No sound", 1, 1);
    EXPECT_EQ(text, "Display driver = \r\nVideo mode = \r\nSound driver = No sound\r\n"
                    "Sampling rate = 22050\r\nAnimation quality = Low ");
    // The blank pads "Low " to the four characters of "High", so the quality does not change the
    // text's size.
    EXPECT_EQ(text.back(), ' ');
    // The five labels take 81 bytes, the rate 5, the four line ends 8 and the quality 4: 98. "No
    // sound" adds 8.
    EXPECT_EQ(text.size(), 98u + 8u);
    EXPECT_NE(SettingsText("", "", "", 2, 0).find("= 11025\r\n"), std::string::npos);
}

TEST(ParseSettings, WorkedExampleReadsBack) {
    TSavedSettings s;
    ParseSettings(kWorkedExample, s);
    EXPECT_EQ(s.DisplayDriverName, "Example 3D Accelerator");
    EXPECT_EQ(s.ModeWidth, 640);
    EXPECT_EQ(s.ModeDepth, 16);
    EXPECT_EQ(s.SoundDriverName, "Example Audio Device");
    EXPECT_EQ(s.SamplingRate, 44100);
}

TEST(ParseSettings, PositionsStepOverLabelsAndLineEnds) {
    // The positions the reader passes through on the worked example.
    int32_t p = 17;
    AnsiString name;
    // The returned length counts the line end too: 22 characters of name and 2 of "\r\n" lead from
    // 17 to 41.
    p += CopyLine(kWorkedExample, name, p);
    EXPECT_EQ(p, 41);
    p += 13;
    EXPECT_EQ(p, 54);
    // The mode is only measured, not copied: 10 + 2 for its line and 15 for "Sound driver = " lead
    // from 54 to 81.
    p += LineLength(kWorkedExample, p) + 15;
    EXPECT_EQ(p, 81);
    p += CopyLine(kWorkedExample, name, p) + 16;
    EXPECT_EQ(p, 119);
}

struct ParseCase {
    // Also becomes the test's name suffix, so it must be unique and hold only letters and digits.
    const char *name;
    std::string contents;
    std::string display, sound;
    // Width and depth are the first and third numbers found from the mode's position on; the
    // second is not compared.
    int32_t width, depth, rate;
};

class ParseCases : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseCases, Reads) {
    const ParseCase &c = GetParam();
    TSavedSettings s;
    // Old values must not survive: a file that ends before a field has to give an empty name or a
    // rate of 0.
    s.DisplayDriverName = "stale";
    s.SoundDriverName = "stale";
    s.SamplingRate = 7;
    ParseSettings(c.contents, s);
    EXPECT_EQ(s.DisplayDriverName, c.display);
    EXPECT_EQ(s.SoundDriverName, c.sound);
    EXPECT_EQ(s.ModeWidth, c.width);
    EXPECT_EQ(s.ModeDepth, c.depth);
    EXPECT_EQ(s.SamplingRate, c.rate);
}

const std::string k99(99, 'D');
const std::string k300(300, 'S');

// In EmptyModeRunsOn the scan from the empty mode finds 16, 4.13 and 11025, so the first gives the
// width and the third the depth. In ShorterLabelShifts the fixed step of 13 lands on the last
// digit of 480: the numbers are then 0, 16 and 44100, while the sound name is still found because
// the step after it starts from the line's end. ZeroByteEndsName passes its length, 47, since a
// plain literal would stop at the zero byte.
INSTANTIATE_TEST_SUITE_P(
    Files, ParseCases,
    testing::Values(
        ParseCase{"Empty", "", "", "", 0, 0, 0},
        ParseCase{"LabelOnly", "Display driver = ", "", "", 0, 0, 0},
        ParseCase{"CutInFirstName", "Display driver = Riva", "Riva", "", 0, 0, 0},
        ParseCase{"CutInMode", "Display driver = A\r\nVideo mode = 640x4", "A", "", 640, 0, 0},
        ParseCase{"NoSound22",
                  "Display driver = A\r\nVideo mode = 640x480x32\r\nSound driver = No sound\r\n"
                  "Sampling rate = 22050\r\nAnimation quality = Low ",
                  "A", "No sound", 640, 32, 22050},
        // With no mode, the number scans run on into the following lines.
        ParseCase{"EmptyModeRunsOn",
                  "Display driver = \r\nVideo mode = \r\nSound driver = SB 16 v4.13\r\n"
                  "Sampling rate = 11025\r\nAnimation quality = High",
                  "", "SB 16 v4.13", 16, 11025, 11025},
        ParseCase{"EditedLabelsSameLength",
                  "Xxxxxxxxxxxxxx = A\r\nYyyyyyyyyy = 640x480x16\r\nZzzzzzzzzzzz = B\r\n"
                  "Wwwwwwwwwwwww = 44100\r\nAnimation quality = High",
                  "A", "B", 640, 16, 44100},
        ParseCase{"ShorterLabelShifts",
                  "Display driver = A\r\nMode = 640x480x16\r\nSound driver = B\r\n"
                  "Sampling rate = 44100",
                  "A", "B", 0, 44100, 44100},
        ParseCase{"Name99Whole",
                  "Display driver = " + k99 + "\r\nVideo mode = 640x480x16\r\nSound driver = " +
                      k300 + "\r\nSampling rate = 22050",
                  k99, k300, 640, 16, 22050},
        ParseCase{"LfOnlyLineEnds",
                  "Display driver = A\nVideo mode = 640x480x16\nSound driver = B\n",
                  "A\nVideo mode = 640x480x16\nSound driver = B\n", "", 0, 0, 0},
        ParseCase{"ZeroByteEndsName",
                  std::string("Display driver = AB\0CD\r\nVideo mode = 640x480x16", 47), "AB", "",
                  640, 16, 0},
        ParseCase{"HugeNumbersSaturate",
                  "Display driver = \r\nVideo mode = 99999999999999999999x1x-99999999999\r\n"
                  "Sound driver = \r\nSampling rate = 000000000000000000000000000000000000044100",
                  "", "", INT32_MAX, INT32_MIN, 44100}),
    [](const testing::TestParamInfo<ParseCase> &i) { return std::string(i.param.name); });

struct NumberCase {
    const char *text;
    // Counts from 0; a number that is not there reads as 0.
    int n;
    int32_t value;
};

TEST(NumberField, Table) {
    // A number is a whole run of digits, full stops and hyphens, but its value stops at the first
    // character that cannot continue an integer: "12-3" is one number, 12, and "--5" is 0.
    const NumberCase cases[] = {
        {"640x480x16", 0, 640},
        {"640x480x16", 1, 480},
        {"640x480x16", 2, 16},
        {"640x480x16", 3, 0},
        {"44100\r\nAnim", 0, 44100},
        {"1.5", 0, 1},
        {".5", 0, 0},
        {"-", 0, 0},
        {"12-3", 0, 12},
        {"-42x", 0, -42},
        {"abc", 0, 0},
        {"", 0, 0},
        {"x\xB2\xB3y7", 0, 7}, // bytes of 128 and above are not number characters
        {"--5", 0, 0},
        {"2147483648", 0, INT32_MAX},
        {"-2147483648", 0, INT32_MIN},
    };
    for (const NumberCase &c : cases)
        EXPECT_EQ(NumberField(c.text, 0, c.n), c.value) << '"' << c.text << "\" n=" << c.n;
    EXPECT_EQ(NumberField("640x480", 100, 0), 0) << "an offset past the end finds nothing";
}

TEST(IsNumberChar, DigitsFullStopHyphenOnly) {
    // An int counter, because an unsigned char would wrap at 255 and never end the loop.
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(IsNumberChar(static_cast<unsigned char>(c)),
                  (c >= '0' && c <= '9') || c == '.' || c == '-')
            << c;
}

} // namespace
