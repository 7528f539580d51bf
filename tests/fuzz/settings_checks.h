// What the settings reader must give for any bytes, shared by the fuzzer and the corpus test.
#pragma once

#include <string>
#include <string_view>

namespace settingscheck {

// Reads `contents` as kvn.ini and checks the result against the positional rules, computed
// here independently of the reader; then writes the names it read back out with the writer
// and checks that they read back unchanged. Returns the first violation, empty when none.
std::string Check(std::string_view contents);

} // namespace settingscheck
