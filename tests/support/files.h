// Whole-file reads and writes for tests.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace testsupport {

// Binary mode keeps "\r\n" as given; the temporary stream closes at the semicolon.
inline void WriteFile(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as empty.
inline std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace testsupport
