// Saving and reading kvn.ini: the rules, the same on every platform. A new file beside it is
// renamed over it where the folder allows; the file is rewritten in place where it has other
// names, or where only the file is writable; a link is followed to its target. The file calls
// are files_posix.cpp's or files_win32.cpp's.
#include "settings.h"

#include "files.h"

namespace {

namespace files = settings::files;
using files::Inspection;
using Left = TSaveResult::Left;

TSaveResult Failed(AnsiString reason, Left left) {
    return {false, std::move(reason), left};
}

TSaveResult Failed(const char *what, files::Error error, Left left) {
    return Failed(files::Reason(what, error), left);
}

// What the player can act on when another program holds the file open.
TSaveResult InUse() {
    return Failed("the file is in use by another program: close the game or the editor that "
                  "has it open, then press \"Fertig\" again",
                  Left::Previous);
}

// The way a save takes, chosen from one look at what is under the file's name.
enum class Route {
    New,     // no file yet: a new one beside, renamed to the name
    Beside,  // a new file beside, renamed over the old; in place where the folder refuses
    InPlace, // the file has other names (hard links): rewritten in place, so that every
             // name keeps reading the settings
};

Route RouteFor(const Inspection &found) {
    if (found.kind == Inspection::Kind::Missing)
        return Route::New;
    return found.links > 1 ? Route::InPlace : Route::Beside;
}

// How a save beside the file ended: done or failed for good, or refused by the folder (the
// new file cannot be made or cannot take the old one's place) or by the owner (it could not
// keep the old one's owner and group), where rewriting in place may still succeed.
struct BesideOutcome {
    enum class Refused { No, ByFolder, ByOwner };
    TSaveResult result;
    Refused refused = Refused::No;
};

// A new file beside the target with the bytes, flushed, read back and compared, then renamed
// over the target in one step. Until that step the previous file is untouched.
BesideOutcome ReplaceBeside(const Inspection &found, std::string_view bytes, bool insistOnOwner) {
    using Refused = BesideOutcome::Refused;
    const bool exists = found.kind != Inspection::Kind::Missing;
    const Left untouched = exists ? Left::Previous : Left::Nothing;
    const Inspection *old = exists ? &found : nullptr;
    files::FilePtr file = files::CreateBeside(*found.target);
    if (!file)
        return {Failed("cannot create a file in the folder", files::LastError(), untouched),
                Refused::ByFolder};
    auto fail = [&](const char *what, files::Error error, Refused refused = Refused::No) {
        files::Discard(*file);
        return BesideOutcome{Failed(what, error, untouched), refused};
    };

    bool ownerWouldChange = false;
    if (auto refusal = files::BeforeWriting(*file, old, insistOnOwner, &ownerWouldChange))
        return fail(refusal->what, refusal->error,
                    ownerWouldChange ? Refused::ByOwner : Refused::No);
    if (!files::WriteFromStart(*file, bytes) || !files::Flush(*file))
        return fail("cannot write", files::LastError());
    // A file the player cannot read back is no save: with a umask of 0777, for example.
    std::string back;
    if (!files::ReadBack(*file, bytes.size() + 1, back))
        return fail("the new file cannot be read back", files::LastError());
    if (back != bytes)
        return fail("the new file reads back differently", files::kReadsBackWrong);
    if (!files::Close(*file))
        return fail("cannot write", files::LastError());
    if (auto refusal = files::AfterClosing(*file, old))
        return fail(refusal->what, refusal->error);
    if (!files::ReplaceTarget(*file, *found.target))
        return fail("cannot replace the file", files::LastError(), Refused::ByFolder);
    return {};
}

// How a rewrite in place ended: whether the file could be opened for it, or another program
// holds it open.
struct InPlaceOutcome {
    TSaveResult result;
    bool opened = false;
    bool heldOpen = false;
};

// Rewrites the existing file in place. Before the first byte is written the room for the new
// contents is made sure of; should a write fail all the same, the bytes it overwrote are put
// back. `besideReason`: why a new file beside it is not the way.
InPlaceOutcome RewriteInPlace(const Inspection &found, std::string_view bytes,
                              const AnsiString &besideReason) {
    files::FilePtr file = files::OpenForRewrite(*found.target, found);
    if (!file) {
        const files::Error error = files::LastError();
        if (files::HeldOpen(error))
            return {InUse(), false, true};
        return {
            Failed(besideReason + "; " + files::Reason("cannot open the file for writing", error),
                   Left::Previous)};
    }
    auto fail = [&](const char *what, files::Error error, Left left) {
        files::Close(*file);
        return InPlaceOutcome{Failed(what, error, left), true};
    };
    std::uint64_t oldSize = 0;
    if (!files::SizeOf(*file, oldSize))
        return fail("cannot write", files::LastError(), Left::Previous);
    if (bytes.size() > oldSize && !files::EnsureRoom(*file, bytes.size()))
        return fail("cannot write", files::LastError(), Left::Previous);
    std::string before;
    if (!files::ReadBack(*file, MaxSettingsFileBytes + 1u, before))
        return fail("cannot read the file before rewriting it", files::LastError(), Left::Previous);

    if (!files::WriteFromStart(*file, bytes) || !files::Truncate(*file, bytes.size())) {
        const files::Error error = files::LastError();
        // Only the first bytes.size() bytes were written over: those are in `before`.
        const bool restored =
            files::WriteFromStart(*file, before) && files::Truncate(*file, oldSize);
        return fail("cannot write", error, restored ? Left::Previous : Left::Damaged);
    }
    if (!files::Flush(*file))
        return fail("cannot write", files::LastError(), Left::Damaged);
    std::string back;
    if (!files::ReadBack(*file, bytes.size() + 1, back))
        return fail("the file cannot be read back", files::LastError(), Left::Damaged);
    if (back != bytes)
        return fail("the file reads back differently", files::kReadsBackWrong, Left::Damaged);
    if (!files::Close(*file))
        return {Failed("cannot write", files::LastError(), Left::Damaged), true};
    return {TSaveResult{}, true};
}

} // namespace

TSaveResult SaveSettingsFile(const std::string &path, std::string_view bytes) {
    Inspection found;
    if (std::optional<TSaveResult> refused = files::Inspect(path, found))
        return *refused;
    const bool exists = found.kind != Inspection::Kind::Missing;
    const Left untouched = exists ? Left::Previous : Left::Nothing;

    // Start-up reads no more than this: a longer file would not read back.
    if (bytes.size() > static_cast<size_t>(MaxSettingsFileBytes))
        return Failed("the settings are longer than start-up reads", files::kTooLarge, untouched);
    if (found.kind == Inspection::Kind::Folder)
        return Failed("cannot replace the file", files::kIsFolder, Left::Nothing);
    if (found.kind == Inspection::Kind::Other)
        return Failed("cannot replace the file: it is not a regular file", Left::Untouched);

    if (std::optional<files::Refusal> refusal = exists ? files::Prepare(found) : std::nullopt)
        return Failed(refusal->what, refusal->error, Left::Previous);

    using Refused = BesideOutcome::Refused;
    const Route route = RouteFor(found);
    if (route == Route::New)
        return ReplaceBeside(found, bytes, true).result;
    InPlaceOutcome inPlace;
    Refused refused = Refused::No;
    if (route == Route::Beside) {
        // A new file keeps the old one's owner and group (the game's account, say), or it is
        // not made: the file is then rewritten in place, so that it stays readable for them.
        BesideOutcome beside = ReplaceBeside(found, bytes, true);
        refused = beside.refused;
        if (refused == Refused::No)
            return beside.result;
        if (refused == Refused::ByFolder && files::HeldByAnother(*found.target))
            return InUse();
        inPlace = RewriteInPlace(found, bytes, beside.result.reason);
    } else {
        inPlace = RewriteInPlace(found, bytes, "the file has other names (hard links)");
    }
    if (inPlace.opened || inPlace.heldOpen || refused == Refused::ByFolder)
        return inPlace.result;
    // The file itself is not writable for this player, but the folder lets them replace it:
    // the new file is then theirs and a name of its own, as saving always did.
    BesideOutcome own = ReplaceBeside(found, bytes, false);
    return own.refused == Refused::No ? own.result : inPlace.result;
}

bool ReadSettingsFile(const std::string &path, std::string &contents) {
    contents.clear();
    files::FilePtr file = files::OpenForReading(path);
    if (!file)
        return false;
    // On a read error, what arrived before it is read.
    files::ReadBack(*file, static_cast<size_t>(MaxSettingsFileBytes), contents);
    files::Close(*file);
    return true;
}
