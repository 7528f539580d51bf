// Reading fixtures: a bounded regular file, then its JSON checked field by field, so that a
// fixture of the wrong shape is refused with the field named instead of playing a garbled
// machine.
#include "platform/directx/sim/fixture.h"

#include "platform/directx/common/results.h"
#include "platform/directx/ddraw.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QString>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {
namespace {

// Returns false in every case, so that a check can report and give up in one statement. An empty
// `where` stands for the file as a whole and leaves out the path.
bool Fail(std::string *error, const std::string &where, const std::string &problem) {
    *error = where.empty() ? problem : where + ": " + problem;
    return false;
}

// A string or number as JSON writes it, a long string cut short: messages stay one line
// whatever the fixture holds.
std::string Shown(const QJsonValue &v) {
    QJsonValue shown = v;
    if (v.isString() && v.toString().size() > 40)
        shown = v.toString().left(40) + "...";
    // QJsonDocument writes only arrays and objects, so the value is wrapped in an array and the
    // brackets are cut off again: ["abc"] becomes "abc", with its quotes and escapes kept.
    const QByteArray text = QJsonDocument(QJsonArray{shown}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2).toStdString();
}

// The path of a member: `where.key`, or `where["key"]` for a key that is not plain.
std::string Member(const std::string &where, const QString &key) {
    // The key "CreateSurface(primary)" is plain and follows a dot; "a b" holds a space and is
    // shown as ["a b"].
    static const QRegularExpression plain(
        QRegularExpression::anchoredPattern("[A-Za-z0-9_@#()]{1,40}"));
    if (!plain.match(key).hasMatch())
        return where + "[" + Shown(key) + "]";
    return where.empty() ? key.toStdString() : where + "." + key.toStdString();
}

using Names = std::vector<const char *>;

bool OneOf(const QString &s, const Names &names) {
    for (const char *name : names)
        if (s == QLatin1String(name))
            return true;
    return false;
}

std::string Joined(const Names &names) {
    std::string list;
    for (const char *name : names)
        list += (list.empty() ? "" : ", ") + std::string(name);
    return list;
}

// Refusing unknown keys makes a misspelt optional key an error; otherwise it would be skipped and
// its default used without a word.
bool OnlyKnownKeys(const QJsonObject &o, const std::string &where, const Names &known,
                   std::string *error) {
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!OneOf(it.key(), known))
            return Fail(error, where,
                        "unknown key " + Shown(it.key()) + " (known: " + Joined(known) + ")");
    return true;
}

// QByteArray::fromHex skips characters that are not hex digits, so they must be caught here,
// before the conversion. The empty string passes.
bool IsHex(const QString &s) {
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return s.size() % 2 == 0;
}

// "description" as UTF-8 text or "description_hex" as any bytes; exactly one of them.
bool ParseDescription(const QJsonObject &o, const std::string &where, std::string *out,
                      std::string *error) {
    const bool text = o.contains("description"), hex = o.contains("description_hex");
    // Equal means both are there or neither is; either way it is unclear what to take, and the
    // message tells the two cases apart.
    if (text == hex)
        return Fail(error, where,
                    text ? "both \"description\" and \"description_hex\" given; give one"
                         : "needs \"description\" or \"description_hex\"");
    const std::string field = where + (hex ? ".description_hex" : ".description");
    const QJsonValue v = o.value(hex ? "description_hex" : "description");
    if (!v.isString())
        return Fail(error, field, "must be a string");
    if (hex) {
        if (!IsHex(v.toString()))
            return Fail(error, field, "not hex (an even number of hex digits, nothing else)");
        *out = QByteArray::fromHex(v.toString().toLatin1()).toStdString();
    } else {
        *out = v.toString().toStdString();
    }
    if (out->find('\0') != std::string::npos)
        return Fail(error, field, "holds a zero byte");
    return true;
}

bool ParseGuid(const QJsonObject &o, const std::string &where, std::optional<GUID> *guid,
               std::string *error) {
    const QJsonValue v = o.value("guid");
    // An absent or null GUID is valid and leaves this empty, which ParseDisplay and ParseSound
    // then use to choose their defaults.
    guid->reset();
    if (v.isNull() || v.isUndefined())
        return true;
    // Once this form has matched, exactly 32 hex digits remain after the braces and dashes go, so
    // raw has the 16 bytes that are indexed below.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        "\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}"));
    if (!v.isString() || !form.match(v.toString()).hasMatch())
        return Fail(error, where + ".guid",
                    "must be null or {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}");
    QString hex = v.toString();
    hex.remove('{').remove('}').remove('-');
    const QByteArray raw = QByteArray::fromHex(hex.toLatin1());
    // A plain char may be signed; without the cast a byte such as 0xFF would spread ones over the
    // higher bits when combined.
    auto byte = [&](int i) { return static_cast<uint8_t>(raw[i]); };
    GUID g{};
    // The first three parts are numbers written with the high digits first:
    // {01020304-0506-0708-...} gives Data1 0x01020304, Data2 0x0506 and Data3 0x0708. The last
    // eight bytes go into Data4 in the order they are written.
    g.Data1 =
        (uint32_t(byte(0)) << 24) | (uint32_t(byte(1)) << 16) | (uint32_t(byte(2)) << 8) | byte(3);
    g.Data2 = static_cast<uint16_t>((byte(4) << 8) | byte(5));
    g.Data3 = static_cast<uint16_t>((byte(6) << 8) | byte(7));
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = byte(8 + i);
    *guid = g;
    return true;
}

// An optional string member.
bool ParseString(const QJsonObject &o, const std::string &where, const char *key, std::string *out,
                 std::string *error) {
    // When the key is absent *out is left alone, so the caller sets the default beforehand. A null
    // is present but not a string, and is refused.
    const QJsonValue v = o.value(key);
    if (v.isUndefined())
        return true;
    if (!v.isString())
        return Fail(error, where + "." + key, "must be a string");
    *out = v.toString().toStdString();
    return true;
}

// A result: a name, a number (signed or unsigned 32 bits: 2147500037 and -2147467259 are the
// same code), or a number as text ("0x80004005").
bool ParseResult(const QJsonValue &v, const std::string &field, HRESULT *out, std::string *error) {
    if (v.isDouble()) {
        const double d = v.toDouble();
        // JSON numbers arrive as doubles, which hold every 32-bit integer exactly. The conversion
        // goes through int64_t because a negative double cast straight to uint32_t is undefined;
        // -2147467259 thus wraps to 0x80004005, the same as 2147500037.
        if (!(d == std::trunc(d) && d >= -2147483648.0 && d <= 4294967295.0))
            return Fail(error, field,
                        Shown(v) + " is not an integer from -2147483648 to 4294967295");
        *out = static_cast<HRESULT>(static_cast<uint32_t>(static_cast<int64_t>(d)));
        return true;
    }
    if (!v.isString())
        return Fail(error, field, "must be a result name or a number");
    // Names are tried before numbers.
    if (const auto named = dx::ResultByName(v.toString().toStdString())) {
        *out = *named;
        return true;
    }
    bool ok = false;
    // Base 0 goes by the prefix as in C: "0x10" is 16, "010" is octal 8 and "10" is ten.
    const qulonglong n = v.toString().toULongLong(&ok, 0);
    if (!ok || n > 0xFFFFFFFFull)
        return Fail(error, field,
                    Shown(v) + " is neither a result name nor a number from 0 to 0xFFFFFFFF");
    *out = static_cast<HRESULT>(static_cast<uint32_t>(n));
    return true;
}

// A key of "results": a call the simulated layer scripts, then "#n" (n from 1), "@16" or "@32".
bool CheckResultKey(const QString &key, const std::string &field, std::string *error) {
    static const Names calls = {
        "DirectDrawCreate",       "SetCooperativeLevel", "QueryInterface",
        "SetDisplayMode",         "CreateSurface",       "CreateSurface(primary)",
        "CreateSurface(zbuffer)", "GetAttachedSurface",  "AddAttachedSurface",
        "CreateDevice",           "RestoreDisplayMode"};
    // Splits at the first # or @: "CreateSurface(primary)#2" gives "CreateSurface(primary)" and
    // "#2".
    static const QRegularExpression split(QRegularExpression::anchoredPattern("([^#@]*)(.*)"));
    // The empty first alternative allows a call name without a suffix. "#0" is refused, and at
    // most nine digits keep n within 32 bits.
    static const QRegularExpression suffixes(
        QRegularExpression::anchoredPattern("|@16|@32|#[1-9][0-9]{0,8}"));
    const QRegularExpressionMatch m = split.match(key);
    if (!OneOf(m.captured(1), calls))
        return Fail(error, field, "unknown call (known: " + Joined(calls) + ")");
    if (!suffixes.match(m.captured(2)).hasMatch())
        return Fail(error, field, "after the call name comes #n (n from 1), @16 or @32");
    return true;
}

bool ParseDisplay(const QJsonObject &o, const std::string &where, qsizetype index, DisplayDriver *d,
                  std::string *error) {
    // The chain stops at the first check that fails, so *error names that problem and no later one
    // overwrites it. The GUID has to be read here, before the default name that depends on it.
    if (!OnlyKnownKeys(
            o, where,
            {"description", "description_hex", "guid", "name", "desktop", "create", "results"},
            error) ||
        !ParseDescription(o, where, &d->description, error) ||
        !ParseGuid(o, where, &d->guid, error))
        return false;
    // The index counts from 0, so the second entry, if it has a GUID, is "display1" unless the
    // fixture names it.
    d->name = d->guid ? "display" + std::to_string(index) : "display";
    if (!ParseString(o, where, "name", &d->name, error) ||
        !ParseString(o, where, "desktop", &d->desktop, error))
        return false;
    static const QRegularExpression mode(
        QRegularExpression::anchoredPattern("[1-9][0-9]{0,4}x[1-9][0-9]{0,4}x[1-9][0-9]?"));
    // Tests whatever desktop holds by now, whether it came from the fixture or was there before.
    // Width and height have one to five digits, the depth one or two, none with a leading zero.
    if (!mode.match(QString::fromStdString(d->desktop)).hasMatch())
        return Fail(error, where + ".desktop", "must be WIDTHxHEIGHTxDEPTH, e.g. 1024x768x32");
    const QJsonValue create = o.value("create");
    if (!create.isUndefined() && !create.isBool())
        return Fail(error, where + ".create", "must be true or false");
    // An absent "create" counts as true. False is only a short form for a scripted result, and
    // since it is stored before "results" is read, a "DirectDrawCreate" entry there replaces it.
    if (!create.toBool(true))
        d->results["DirectDrawCreate"] = DDERR_NODIRECTDRAWHW;
    const QJsonValue results = o.value("results");
    if (results.isUndefined())
        return true;
    if (!results.isObject())
        return Fail(error, where + ".results", "must be an object of call names and results");
    const QJsonObject scripted = results.toObject();
    for (auto it = scripted.begin(); it != scripted.end(); ++it) {
        const std::string field = Member(where + ".results", it.key());
        HRESULT r = 0;
        if (!CheckResultKey(it.key(), field, error) || !ParseResult(it.value(), field, &r, error))
            return false;
        // Stored under the full key with its suffix, so "CreateSurface" and "CreateSurface#2" are
        // separate entries.
        d->results[it.key().toStdString()] = r;
    }
    return true;
}

// The index is not used but keeps the signature that ParseList calls for both kinds of item.
bool ParseSound(const QJsonObject &o, const std::string &where, qsizetype, SoundDevice *s,
                std::string *error) {
    if (!OnlyKnownKeys(o, where, {"description", "description_hex", "guid", "module"}, error) ||
        !ParseDescription(o, where, &s->description, error) ||
        !ParseGuid(o, where, &s->guid, error))
        return false;
    // The default is set before ParseString, which overwrites it only when "module" is given.
    s->module = s->guid ? "sound.drv" : "";
    return ParseString(o, where, "module", &s->module, error);
}

// An optional array of objects, each read by `parse`.
template <class T, class Parse>
bool ParseList(const QJsonObject &root, const char *key, Parse parse, std::vector<T> *out,
               std::string *error) {
    // An absent list is valid and adds nothing; null is not an array and is refused.
    const QJsonValue list = root.value(key);
    if (list.isUndefined())
        return true;
    if (!list.isArray())
        return Fail(error, key, "must be an array");
    const QJsonArray items = list.toArray();
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Appended piece by piece: GCC 12 at -O3 warns falsely on "[" + temporary.
        std::string where = key;
        where += '[';
        where += std::to_string(i);
        where += ']';
        if (!items[i].isObject())
            return Fail(error, where, "must be an object");
        // A fresh item for each round, so nothing carries over from the one before. It joins the
        // list only when fully read; items added before a failure stay in *out, which ParseFixture
        // then drops.
        T item;
        if (!parse(items[i].toObject(), where, i, &item, error))
            return false;
        out->push_back(std::move(item));
    }
    return true;
}

} // namespace

bool ReadFixtureFile(const std::string &path, std::string *json, std::string *error) {
    // Non-blocking: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Fail(error, "", std::strerror(errno));
    // Closes the descriptor on each of the many ways out of this function.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // Asks about the open descriptor rather than the path, so the answer is about the very file
    // that is read below, even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0)
        return Fail(error, "", std::strerror(errno));
    // Only a regular file has a size and an end to rely on; a device could deliver bytes without
    // end.
    if (!S_ISREG(st.st_mode))
        return Fail(error, "",
                    std::string(S_ISDIR(st.st_mode)    ? "a folder"
                                : S_ISFIFO(st.st_mode) ? "a FIFO"
                                : S_ISSOCK(st.st_mode) ? "a socket"
                                                       : "a device") +
                        ", not a regular file");
    const std::string tooLarge = "larger than 1 MiB (" + std::to_string(kMaxFixtureBytes) +
                                 " bytes), the most a fixture may hold";
    if (static_cast<std::size_t>(st.st_size) > kMaxFixtureBytes)
        return Fail(error, "", tooLarge);
    // Read one byte past the bound: a file that grew since fstat (or a /proc file, which
    // reports no size) is still refused rather than cut.
    std::string text(kMaxFixtureBytes + 1, '\0');
    std::size_t got = 0;
    // One read may return less than asked for, so it goes on until the end of the file or a full
    // buffer. A read interrupted by a signal is tried again and is not an error.
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Fail(error, "", std::strerror(errno));
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    // A file of exactly kMaxFixtureBytes passes; the buffer's extra byte gets filled only when
    // there is more.
    if (got > kMaxFixtureBytes)
        return Fail(error, "", tooLarge);
    text.resize(got);
    *json = std::move(text);
    return true;
}

bool ParseFixture(const std::string &json, Hardware *out, std::string *error) {
    // Skips the four characters that JSON counts as white space. Anything else before the brace, a
    // byte order mark included, is refused below.
    const size_t first = json.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return Fail(error, "", "empty; the fixture must be a JSON object");
    // Said before parsing: the parser takes only objects and arrays, and reports `42` as an
    // illegal value.
    if (json[first] != '{')
        return Fail(error, "", "the fixture must be a JSON object");
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return Fail(error, "",
                    "not valid JSON: " + parseError.errorString().toStdString() + " at byte " +
                        std::to_string(parseError.offset));
    if (!doc.isObject())
        return Fail(error, "", "the fixture must be a JSON object");
    const QJsonObject root = doc.object();
    // Filled in aside and moved out only at the end, so *out keeps its old content when the
    // fixture is refused. Both lists may be absent: {} is a valid fixture.
    Hardware hw;
    if (!OnlyKnownKeys(root, "", {"displays", "sound"}, error) ||
        !ParseList(root, "displays", ParseDisplay, &hw.displays, error) ||
        !ParseList(root, "sound", ParseSound, &hw.sound, error))
        return false;
    *out = std::move(hw);
    return true;
}

} // namespace sim
