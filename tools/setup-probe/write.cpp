// The dialog's console face: the dialog is created as the program does, but never shown; its
// start-up (FormCreate) fills the five lists, each choice is picked as a player's pick would be
// (the list's own change handler runs), and "&Fertig"'s writer saves kvn.ini.
#include "tools/setup-probe/write.h"

#include "app/setupform.h"
#include "devices/soundlists.h"
#include "settings/settings.h"
#include "tools/setup-probe/json.h"
#include "tools/setup-probe/platform.h"

#include <cstdio>
#include <iostream>
#include <vector>

namespace report {
namespace {

// One of the dialog's five lists, by the option that picks from it.
struct List {
    const char *option; // "--display"
    const char *key;    // in JSON
    TComboBox *box;
    // The option's words for each entry; the entries themselves where empty.
    std::vector<std::string> words;
};

std::vector<List> Lists() {
    return {{"--display", "display", Form1->ComboBox1, {}},
            {"--mode", "mode", Form1->ComboBox4, {}},
            {"--sound", "sound", Form1->ComboBox2, {}},
            {"--rate", "rate", Form1->ComboBox3, {"44100", "22050", "11025"}},
            {"--video", "video", Form1->ComboBox5, {"high", "low"}}};
}

std::string Word(const List &l, int index) {
    return l.words.empty() ? l.box->Items().Strings(index) : l.words.at(index);
}

std::string Shown(const List &l, int index) {
    return l.words.empty() ? platform::Readable(l.box->Items().Strings(index))
                           : l.words.at(index) + " (" + l.box->Items().Strings(index) + ")";
}

// The list can be picked from as a player could: enabled, with entries.
bool Selectable(const List &l) {
    return l.box->Enabled() && l.box->Items().Count() > 0 &&
           !l.box->Items().Strings(l.box->ItemIndex()).empty();
}

// As a player's pick: the selection moves and the list's change handler runs. Picking the entry
// already chosen changes nothing.
void Pick(TComboBox *box, int index) {
    if (box->ItemIndex() == index)
        return;
    box->SetItemIndex(index);
    DispatchEvent(box->OnChange, box);
}

int IndexOf(const List &l, const std::string &text) {
    for (int i = 0; i < l.box->Items().Count(); ++i)
        if (Word(l, i) == text)
            return i;
    return -1;
}

std::string EntriesText(const List &l) {
    std::string out;
    for (int i = 0; i < l.box->Items().Count(); ++i)
        out += std::string(i ? ", " : "") + "\"" + Shown(l, i) + "\"";
    return out.empty() ? "none" : out;
}

// Applies one choice; empty when taken, else why it is refused.
std::string Apply(const List &l, const std::string &text) {
    const std::string label = l.box->Label()->Caption();
    if (!Selectable(l)) {
        if (l.box == Form1->ComboBox3)
            return label + " cannot be chosen while \"" + NoSoundEntry + "\" is the sound device";
        if (IndexOf(l, text) == l.box->ItemIndex() && l.box->ItemIndex() >= 0)
            return ""; // the one entry there, as the dialog shows it
        return label +
               " cannot be chosen here: the list is empty or disabled (entries: " + EntriesText(l) +
               ")";
    }
    const int index = IndexOf(l, text);
    if (index < 0)
        return std::string(l.option) + " \"" + platform::Readable(text) + "\" is not in the list " +
               label + "; the entries are: " + EntriesText(l);
    Pick(l.box, index);
    return "";
}

// The five lines as text for a person: line ends as the terminal's, names readable.
std::string SettingsLines(const std::string &file) {
    std::string out, line;
    for (size_t at = 0; at <= file.size(); ++at) {
        if (at == file.size() || file[at] == '\r') {
            out += platform::Readable(line) + "\n";
            line.clear();
            if (at + 1 < file.size() && file[at + 1] == '\n')
                ++at;
        } else {
            line += file[at];
        }
    }
    return out;
}

json::Value ListsJson() {
    json::Array lists;
    for (const List &l : Lists()) {
        json::Array entries;
        for (int i = 0; i < l.box->Items().Count(); ++i)
            entries.push_back(json::Object{
                {"text", platform::Readable(l.box->Items().Strings(i))},
                {"option", l.words.empty() ? json::Value() : json::Value(Word(l, i))}});
        lists.push_back(json::Object{{"option", l.option},
                                     {"label", l.box->Label()->Caption()},
                                     {"enabled", l.box->Enabled()},
                                     {"selected", l.box->ItemIndex()},
                                     {"entries", std::move(entries)}});
    }
    return lists;
}

json::Value SelectionJson() {
    json::Object selection;
    for (const List &l : Lists())
        selection.push_back(
            {l.key,
             l.box->ItemIndex() < 0
                 ? json::Value()
                 : json::Value(l.words.empty() ? platform::Readable(Word(l, l.box->ItemIndex()))
                                               : Word(l, l.box->ItemIndex()))});
    return selection;
}

// A line typed at the terminal; false when input has ended.
bool ReadLine(std::string &line) {
    line.clear();
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n')
        if (c != '\r')
            line += static_cast<char>(c);
    return c != EOF || !line.empty();
}

// Asks for each list in turn, one question per line; false when input ended before the last.
bool Ask() {
    platform::PrintText("Korvane Setup. Five questions follow. Answer each with the number of an "
                        "entry, or press Enter to keep the current choice.\n",
                        stdout);
    for (const List &l : Lists()) {
        const std::string label = l.box->Label()->Caption();
        if (!Selectable(l)) {
            platform::PrintText(
                label + ": not asked, " +
                    (l.box == Form1->ComboBox3
                         ? std::string("no sound device is chosen.\n")
                         : "the current choice is " +
                               (l.box->ItemIndex() >= 0 ? Shown(l, l.box->ItemIndex())
                                                        : std::string("none")) +
                               ".\n"),
                stdout);
            continue;
        }
        const int count = l.box->Items().Count();
        for (;;) {
            std::string text =
                label + ", " + std::to_string(count) + (count == 1 ? " entry.\n" : " entries.\n");
            for (int i = 0; i < count; ++i)
                text += std::to_string(i + 1) + ": " + Shown(l, i) +
                        (i == l.box->ItemIndex() ? ", current choice" : "") + ".\n";
            text += label + ": type a number from 1 to " + std::to_string(count) +
                    ", Enter keeps " + std::to_string(l.box->ItemIndex() + 1) + ": ";
            platform::PrintText(text, stdout);
            std::string answer;
            if (!ReadLine(answer))
                return false;
            if (answer.empty())
                break;
            char *end = nullptr;
            const long n = std::strtol(answer.c_str(), &end, 10);
            if (end && !*end && n >= 1 && n <= count) {
                Pick(l.box, static_cast<int>(n - 1));
                break;
            }
            platform::PrintText("\"" + platform::Readable(answer) +
                                    "\" is not a number from 1 to " + std::to_string(count) +
                                    ". Please try again.\n",
                                stdout);
        }
    }
    return true;
}

} // namespace

namespace {
int WriteWithForm(const WriteOptions &options);
}

int Write(const WriteOptions &options, int argc, char **argv) {
    platform::BeginDialog(argc, argv);
    // The dialog's own start-up, on a form that is never shown.
    Application->Initialize();
    Application->CreateForm(Form1);
    const int status = WriteWithForm(options);
    // The form goes before the window system it lives on.
    delete Form1;
    Form1 = nullptr;
    platform::EndWindow(nullptr);
    return status;
}

namespace {
int WriteWithForm(const WriteOptions &options) {
    const char *name = platform::kProgramName;

    std::string refused;
    const std::vector<List> lists = Lists();
    const std::optional<std::string> *given[] = {&options.display, &options.mode, &options.sound,
                                                 &options.rate, &options.video};
    for (size_t i = 0; i < lists.size() && refused.empty(); ++i)
        if (*given[i])
            refused = Apply(lists[i], **given[i]);

    const bool asking = refused.empty() && !options.AnyChoice() && !options.json &&
                        platform::IsTerminal(stdin) && platform::IsTerminal(stdout);
    if (asking && !Ask()) {
        platform::PrintText("\nInput ended: nothing was saved.\n", stdout);
        return 1;
    }

    const std::string file = ChosenSettingsText();
    std::string outcome = refused.empty() ? (options.dryRun ? "dry run" : "saved") : "refused";
    std::string message = refused;
    int status = refused.empty() ? 0 : kRefused;
    if (refused.empty() && !options.dryRun) {
        const TSaveResult saved = WriteSettings();
        if (!saved.ok) {
            outcome = "not saved";
            message = SaveFailureText(saved);
            status = kSaveFailed;
        }
    }

    bool printed = true;
    if (options.json) {
        printed = platform::PrintText(
            json::Print(json::Object{
                {"lists", ListsJson()},
                {"selection", SelectionJson()},
                {"outcome", outcome},
                {"message", json::TextOrNull(message)},
                {"settings", refused.empty() ? json::Value(SettingsLines(file)) : json::Value()}}),
            stdout);
    } else if (status == 0) {
        printed = platform::PrintText(
            (options.dryRun ? std::string("Would write kvn.ini:\n") : "Saved kvn.ini:\n") +
                SettingsLines(file),
            stdout);
    }
    if (!message.empty())
        platform::PrintText(std::string(name) + ": " + message + "\n" +
                                (status == kRefused ? "Nothing was saved.\n" : ""),
                            stderr);
    if (!printed && status == 0)
        return 1;
    return status;
}
} // namespace

} // namespace report
