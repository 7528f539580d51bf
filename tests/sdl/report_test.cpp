// The device report's parts that need no display: the advice for each cause of a failure, and
// the JSON writer.
#include "tools/setup-probe/advice_sdl.h"
#include "tools/setup-probe/json.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

using sdldx::Cause;

// Every cause has its own words on what to try, and the report picks them by the cause alone,
// whatever the failure's message says.
TEST(ReportAdvice, EachCauseHasItsAdvice) {
    const std::vector<std::pair<Cause, const char *>> table = {
        {Cause::None, ""},
        {Cause::SoftwareRenderer, "the graphics driver package for the card is missing"},
        {Cause::No640x480, "offers no 640 x 480 full-screen mode"},
        {Cause::DidNotSwitch, "offers no 640 x 480 full-screen mode"},
        {Cause::NoGlLibrary, "install the package libgl1"},
        {Cause::NoGlx, "the X display offers no OpenGL (GLX)"},
        {Cause::OverlappingScreens, "an output of the one X screen"},
        {Cause::DesktopDepth, "set the desktop to 16 bits per pixel or more"},
        {Cause::NoDepthBuffer, "no double-buffered mode with a 16-bit depth buffer"},
        {Cause::DriverCrashed, "the display driver failed inside the display test"},
        {Cause::DriverHung, "the display driver failed inside the display test"},
        {Cause::NoDisplay, "start it from a graphical session"},
        {Cause::UnsafeHelper, "put the programs where only root or you can change them"},
        {Cause::Other, "see the steps below"},
    };
    ASSERT_EQ(table.size(), static_cast<size_t>(sdldx::kCauseCount)) << "a cause without a row";
    std::set<std::string> distinct;
    for (const auto &[cause, words] : table) {
        const std::string advice = report::AdviceFor(cause);
        SCOPED_TRACE(static_cast<int>(cause));
        if (*words == '\0')
            EXPECT_EQ(advice, "");
        else
            EXPECT_NE(advice.find(words), std::string::npos) << advice;
        distinct.insert(advice);
    }
    // Two pairs share their advice (the mode, the driver's failure); the rest differ.
    EXPECT_EQ(distinct.size(), table.size() - 2);
}

// The writer's output is valid JSON whatever the bytes: quotes, backslashes and control
// characters escaped, UTF-8 kept, any other byte written as the code point of the same number.
TEST(ReportJson, EscapesTextsAndNestsValues) {
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"tab\tnew\nline\rcr", "\"tab\\tnew\\nline\\rcr\""},
        {std::string("nul\0bell\x07\x7f", 10), "\"nul\\u0000bell\\u0007\\u007f\""},
        {"K\xc3\xbc"
         "che \xe2\x82\xac",
         "\"K\xc3\xbc"
         "che \xe2\x82\xac\""},
        {"K\xfc"
         "che \x80",
         "\"K\\u00fcche \\u0080\""}, // code page 1252: the bytes' numbers
        {"\xc3", "\"\\u00c3\""},     // a sequence cut short
        {"\xc0\xaf \xed\xa0\x80",
         "\"\\u00c0\\u00af \\u00ed\\u00a0\\u0080\""}, // overlong, surrogate
    };
    for (const auto &[text, written] : texts)
        EXPECT_EQ(json::Print(text), written + "\n") << text;

    const json::Value document = json::Object{
        {"null", json::TextOrNull("")},
        {"yes", true},
        {"n", -3},
        {"list", json::Array{1, "two", json::Array{}}},
        {"empty", json::Object{}},
    };
    EXPECT_EQ(json::Print(document), "{\n"
                                     "    \"null\": null,\n"
                                     "    \"yes\": true,\n"
                                     "    \"n\": -3,\n"
                                     "    \"list\": [\n"
                                     "        1,\n"
                                     "        \"two\",\n"
                                     "        []\n"
                                     "    ],\n"
                                     "    \"empty\": {}\n"
                                     "}\n");
}
