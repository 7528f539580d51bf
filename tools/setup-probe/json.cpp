// The JSON writer: escaping and indentation.
#include "tools/setup-probe/json.h"

#include <cstdio>

namespace json {
namespace {

// The length of the UTF-8 sequence at `at`, or 0 when the bytes there are none.
size_t Utf8Length(const std::string &s, size_t at) {
    // Plain char may be signed, which would make bytes from 0x80 up negative and defeat the range
    // checks below.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = byte(at);
    size_t n = 0;
    std::uint32_t code = 0;
    if (c < 0x80)
        return 1;
    // C0 and C1 could only begin overlong forms, and F5 and above would pass U+10FFFF, so neither
    // is accepted as a first byte. The masks keep the bits that belong to the code point.
    if (c >= 0xC2 && c <= 0xDF)
        n = 2, code = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3, code = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4, code = c & 0x07;
    else
        return 0;
    // A sequence cut off by the end of the text is refused before the loop reads past it.
    if (at + n > s.size())
        return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        // Each further byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are no UTF-8.
    const bool overlong = (n == 3 && code < 0x800) || (n == 4 && code < 0x10000);
    if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return 0;
    return n;
}

void Escaped(std::string &out, const std::string &s) {
    out += '"';
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const size_t n = Utf8Length(s, i);
        char hex[8];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F || n == 0) {
            std::snprintf(hex, sizeof hex, "\\u%04x", c);
            out += hex;
        } else {
            // A valid sequence is copied whole, so continue must skip the single step at the
            // loop's end.
            out.append(s, i, n);
            i += n;
            continue;
        }
        ++i;
    }
    out += '"';
}

void Newline(std::string &out, int indent) {
    out += '\n';
    out.append(static_cast<size_t>(indent) * 4, ' ');
}

// The members of an array or object, one a line, between `brackets`.
template <class List, class WriteOne>
void Members(std::string &out, int indent, const List &list, const char *brackets,
             WriteOne writeOne) {
    out += brackets[0];
    for (size_t i = 0; i < list.size(); ++i) {
        Newline(out, indent + 1);
        writeOne(list[i]);
        if (i + 1 < list.size())
            out += ',';
    }
    // An empty list stays on one line, as [] or {}.
    if (!list.empty())
        Newline(out, indent);
    out += brackets[1];
}

} // namespace

// Writes no indent before the value and no line end after it; Members places both. Arrays and
// objects recurse one level deeper, and are dereferenced twice because the variant holds a shared
// pointer to them.
void Value::Write(std::string &out, int indent) const {
    if (std::holds_alternative<std::monostate>(v_)) {
        out += "null";
    } else if (const bool *b = std::get_if<bool>(&v_)) {
        out += *b ? "true" : "false";
    } else if (const std::int64_t *n = std::get_if<std::int64_t>(&v_)) {
        out += std::to_string(*n);
    } else if (const std::string *s = std::get_if<std::string>(&v_)) {
        Escaped(out, *s);
    } else if (const auto *a = std::get_if<std::shared_ptr<Array>>(&v_)) {
        Members(out, indent, **a, "[]", [&](const Value &v) { v.Write(out, indent + 1); });
    } else if (const auto *o = std::get_if<std::shared_ptr<Object>>(&v_)) {
        Members(out, indent, **o, "{}", [&](const std::pair<std::string, Value> &member) {
            Escaped(out, member.first);
            out += ": ";
            member.second.Write(out, indent + 1);
        });
    }
}

Value TextOrNull(const std::string &s) {
    return s.empty() ? Value() : Value(s);
}

std::string Print(const Value &root) {
    std::string out;
    root.Write(out);
    return out + "\n";
}

} // namespace json
