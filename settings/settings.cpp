// The text of kvn.ini and its positional reader.
#include "settings.h"

#include <algorithm>
#include <climits>

// Builds the text of the settings file and reads it back purely by position: the labels are not
// compared, their lengths are just stepped over. SettingsText joins the five lines. ReadSettings
// loads the file and hands it to ParseSettings, which moves one offset from line to line with
// CopyLine, LineLength and NumberField and fills the shared SavedSettings. A label changed in
// SettingsText therefore needs its length constant changed too, or the later fields are read from
// the wrong place.
TSavedSettings SavedSettings;

void ResetSavedSettings() {
    SavedSettings = TSavedSettings{};
}

namespace {

constexpr int32_t kDisplayLabel = 17;  // "Display driver = "
constexpr int32_t kVideoLabel = 13;    // "Video mode = "
constexpr int32_t kSoundLabel = 15;    // "Sound driver = "
constexpr int32_t kSamplingLabel = 16; // "Sampling rate = "

} // namespace

AnsiString SettingsText(const AnsiString &displayDriver, const AnsiString &videoMode,
                        const AnsiString &soundDriver, int samplingIndex, int animationIndex) {
    // The lists always have a selection here; should one not, the first entry's value is written
    // so that lines 4 and 5 keep their fixed widths.
    static const char *const rates[] = {"44100", "22050", "11025"};
    const char *rate = rates[samplingIndex >= 0 && samplingIndex <= 2 ? samplingIndex : 0];
    // "Low " is padded to the four characters of "High"; an index other than 1, including -1 for
    // no selection, gives "High".
    const char *quality = animationIndex == 1 ? "Low " : "High";

    AnsiString text;
    // 98 is the fixed part: labels of 17 + 13 + 15 + 16 + 20, four line ends of 2, a rate of 5 and
    // a quality of 4.
    text.reserve(98 + displayDriver.size() + videoMode.size() + soundDriver.size());
    text += "Display driver = ";
    text += displayDriver;
    text += "\r\nVideo mode = ";
    text += videoMode;
    text += "\r\nSound driver = ";
    text += soundDriver;
    text += "\r\nSampling rate = ";
    text += rate;
    text += "\r\nAnimation quality = ";
    text += quality;
    return text;
}

bool IsNumberChar(unsigned char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == '-';
}

int32_t LineLength(std::string_view contents, int32_t offset) {
    int32_t count = 0;
    const int64_t length = static_cast<int64_t>(contents.size());
    while (offset >= 0 && offset + static_cast<int64_t>(count) < length &&
           contents[offset + count] != '\r')
        ++count;
    // The 2 is added even where the contents end without a line end, so a caller's offset can pass
    // the end; the scanning functions here accept that.
    return count + 2;
}

int32_t CopyLine(std::string_view contents, AnsiString &destination, int32_t offset) {
    const int32_t scanned = LineLength(contents, offset) - 2;
    destination.assign(
        scanned > 0 ? contents.substr(static_cast<size_t>(offset), static_cast<size_t>(scanned))
                    : std::string_view());
    const auto zero = destination.find('\0');
    if (zero != AnsiString::npos)
        destination.resize(zero); // a zero-terminated text ends at its first zero byte
    // The scanned length, not the destination's: a zero byte may have shortened the name, but the
    // next line still starts after the whole one.
    return scanned + 2;
}

int32_t NumberField(std::string_view contents, int32_t offset, int n) {
    size_t i =
        offset < 0 ? contents.size() : std::min(contents.size(), static_cast<size_t>(offset));
    const size_t end = contents.size();
    auto number = [&](size_t k) { return IsNumberChar(static_cast<unsigned char>(contents[k])); };

    while (i < end && !number(i))
        ++i;
    // With n = 2, "640x480x32" gives 32: an x ends a run, so 640 and 480 are passed over.
    for (int k = 0; k < n; ++k) {
        while (i < end && number(i))
            ++i;
        while (i < end && !number(i))
            ++i;
    }
    size_t runEnd = i;
    while (runEnd < end && number(runEnd))
        ++runEnd;

    // An optional minus sign, then digits up to the first byte that is not one.
    bool negative = false;
    if (i < runEnd && contents[i] == '-') {
        negative = true;
        ++i;
    }
    int64_t value = 0;
    for (; i < runEnd && contents[i] >= '0' && contents[i] <= '9'; ++i) {
        value = value * 10 + (contents[i] - '0');
        // The limit is one above INT32_MAX so that -2147483648 can still be reached; a positive
        // value is trimmed to INT32_MAX at the end.
        if (value > static_cast<int64_t>(INT32_MAX) + 1)
            value = static_cast<int64_t>(INT32_MAX) + 1; // saturate; keeps the sum in range
    }
    if (negative)
        return static_cast<int32_t>(-value);
    return static_cast<int32_t>(std::min<int64_t>(value, INT32_MAX));
}

void ParseSettings(std::string_view contents, TSavedSettings &saved) {
    saved.DisplayDriverName.clear();
    saved.SoundDriverName.clear();
    saved.SamplingRate = 0;

    int32_t position = kDisplayLabel;
    position += CopyLine(contents, saved.DisplayDriverName, position);
    position += kVideoLabel;
    saved.ModeWidth = NumberField(contents, position, 0);
    saved.ModeDepth = NumberField(contents, position, 2);
    position += LineLength(contents, position) + kSoundLabel;
    position += CopyLine(contents, saved.SoundDriverName, position) + kSamplingLabel;
    saved.SamplingRate = NumberField(contents, position, 0);
}

void ReadSettings() {
    SavedSettings.DisplayDriverName.clear();
    SavedSettings.SoundDriverName.clear();
    SavedSettings.SamplingRate = 0;

    std::string contents;
    if (ReadSettingsFile(SettingsFileName, contents))
        ParseSettings(contents, SavedSettings);
}
