// The reader's positional rules, restated plainly, and the writer-reader round trip.
#include "tests/fuzz/settings_checks.h"

#include "settings/settings.h"

#include <climits>
#include <cstdint>

namespace settingscheck {

namespace {

// The bytes from `from` up to the first carriage return or the end of the contents.
std::string_view Line(std::string_view s, size_t from) {
    // Label skips can land past the end of a short file, where substr would throw
    // std::out_of_range.
    if (from >= s.size())
        return {};
    const size_t cr = s.find('\r', from);
    return s.substr(from, cr == std::string_view::npos ? std::string_view::npos : cr - from);
}

// A name is a zero-terminated text: it ends at its first zero byte.
std::string AsName(std::string_view line) {
    // Without a zero byte find gives npos, and the whole line is kept.
    return std::string(line.substr(0, line.find('\0')));
}

// The point and the minus belong to a run although the value stops at them: "1.5" is one run worth
// 1, not two fields.
bool IsNumber(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// Run n of number characters from `from` on, read as an optionally negative decimal integer
// that stops at its first non-digit; beyond 32 bits it saturates.
int32_t Field(std::string_view s, size_t from, int n) {
    // Stays empty when there are fewer than n + 1 runs, and an empty run gives 0.
    std::string_view run;
    // Carriage returns do not stop the scan, so a number missing from its line is taken from a
    // later one. In "640x480x16" run 0 is 640 and run 2 is 16.
    for (size_t i = from; i < s.size() && n >= 0;) {
        if (!IsNumber(s[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < s.size() && IsNumber(s[end]))
            ++end;
        // Counts down over the runs; finding the wanted one leaves n at -1, which ends the loop.
        if (n-- == 0)
            run = s.substr(i, end - i);
        i = end;
    }
    const bool negative = !run.empty() && run[0] == '-';
    if (negative)
        run.remove_prefix(1);
    size_t digits = 0;
    while (digits < run.size() && run[digits] >= '0' && run[digits] <= '9')
        ++digits;
    run = run.substr(0, digits);
    // Leading zeros go first, so that the length below measures the size of the number:
    // "000000000016" is 16, not an overflow.
    while (!run.empty() && run[0] == '0')
        run.remove_prefix(1);
    // Ten digits still fit the 64-bit sum, and any eleven significant digits are beyond 32 bits.
    if (run.size() > 10)
        return negative ? INT32_MIN : INT32_MAX;
    int64_t value = 0;
    for (char c : run)
        value = value * 10 + (c - '0');
    // The negative side reaches one further: 2147483648 is still exact here, while without the
    // minus it saturates to 2147483647.
    if (negative)
        return value > -static_cast<int64_t>(INT32_MIN) ? INT32_MIN : static_cast<int32_t>(-value);
    return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

std::string Differs(const char *what, const std::string &got, const std::string &expected) {
    return std::string(what) + ": got \"" + got + "\", expected \"" + expected + "\"";
}

std::string Differs(const char *what, int32_t got, int32_t expected) {
    return Differs(what, std::to_string(got), std::to_string(expected));
}

} // namespace

std::string Check(std::string_view contents) {
    if (contents.size() > static_cast<size_t>(MaxSettingsFileBytes))
        contents =
            contents.substr(0, static_cast<size_t>(MaxSettingsFileBytes)); // all the program reads

    TSavedSettings got;
    ParseSettings(contents, got);

    // Labels of 17, 13, 15 and 16 bytes; each line end counts two bytes, even past the end.
    size_t at = 17;
    const std::string_view line1 = Line(contents, at);
    // With the name "A" the mode begins at 17 + 1 + 2 + 13 = 33. A mode of "640x480x16" then puts
    // the sound name at 33 + 10 + 2 + 15 = 60.
    at += line1.size() + 2 + 13;
    const int32_t width = Field(contents, at, 0), depth = Field(contents, at, 2);
    at += Line(contents, at).size() + 2 + 15;
    const std::string_view line3 = Line(contents, at);
    at += line3.size() + 2 + 16;
    const int32_t rate = Field(contents, at, 0);

    // Either byte would cut the name short when it is written and read again, so this comes before
    // the round trip.
    for (const std::string *name : {&got.DisplayDriverName, &got.SoundDriverName})
        if (name->find('\r') != std::string::npos || name->find('\0') != std::string::npos)
            return "a name holds a carriage return or a zero byte: \"" + *name + "\"";
    if (got.DisplayDriverName != AsName(line1))
        return Differs("display driver", got.DisplayDriverName, AsName(line1));
    if (got.SoundDriverName != AsName(line3))
        return Differs("sound driver", got.SoundDriverName, AsName(line3));
    if (got.ModeWidth != width)
        return Differs("width", got.ModeWidth, width);
    if (got.ModeDepth != depth)
        return Differs("depth", got.ModeDepth, depth);
    if (got.SamplingRate != rate)
        return Differs("sampling rate", got.SamplingRate, rate);

    // What was read, written again, reads back the same.
    static const int32_t rates[] = {44100, 22050, 11025};
    // Taken from the size, so the same input always repeats the same case while different sizes
    // vary it: 7 bytes give index 1, which is 22050, and a depth of 32.
    const int index = static_cast<int>(contents.size() % 3);
    const int32_t modeDepth = contents.size() % 2 ? 32 : 16;
    const std::string text =
        SettingsText(got.DisplayDriverName, "640x480x" + std::to_string(modeDepth),
                     got.SoundDriverName, index, static_cast<int>(contents.size() % 2));
    // The 10 is the length of "640x480x16" or "640x480x32"; only the two names may change the
    // total.
    if (text.size() != 98 + got.DisplayDriverName.size() + 10 + got.SoundDriverName.size())
        return "written file is " + std::to_string(text.size()) + " bytes long";
    TSavedSettings back;
    ParseSettings(text, back);
    if (back.DisplayDriverName != got.DisplayDriverName)
        return Differs("display driver written and read back", back.DisplayDriverName,
                       got.DisplayDriverName);
    if (back.SoundDriverName != got.SoundDriverName)
        return Differs("sound driver written and read back", back.SoundDriverName,
                       got.SoundDriverName);
    if (back.ModeWidth != 640 || back.ModeDepth != modeDepth)
        return Differs("mode written and read back",
                       std::to_string(back.ModeWidth) + "x" + std::to_string(back.ModeDepth),
                       "640x" + std::to_string(modeDepth));
    if (back.SamplingRate != rates[index])
        return Differs("sampling rate written and read back", back.SamplingRate, rates[index]);
    return {};
}

} // namespace settingscheck
