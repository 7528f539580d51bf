// A small JSON writer on the standard library: values built as a tree, printed with indentation.
// Texts are the report's 8-bit bytes; those that are not UTF-8 are written as \u escapes of
// their bytes read as Latin-1, so that the output is always valid JSON.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace json {

class Value;
using Array = std::vector<Value>;
// Members keep the order they were added in.
using Object = std::vector<std::pair<std::string, Value>>;

class Value {
  public:
    Value() = default; // null
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int n) : v_(static_cast<std::int64_t>(n)) {}
    Value(std::int64_t n) : v_(n) {}
    Value(const char *s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(Array a) : v_(std::make_shared<Array>(std::move(a))) {}
    Value(Object o) : v_(std::make_shared<Object>(std::move(o))) {}

    // The value printed at `indent` levels of four spaces.
    void Write(std::string &out, int indent = 0) const;

  private:
    std::variant<std::monostate, bool, std::int64_t, std::string, std::shared_ptr<Array>,
                 std::shared_ptr<Object>>
        v_;
};

// A text, or null when it is empty.
Value TextOrNull(const std::string &s);
// A value, or null.
template <class T> Value OrNull(const std::optional<T> &v) {
    return v ? Value(*v) : Value();
}

// The whole document, ending in a line end.
std::string Print(const Value &root);

} // namespace json
