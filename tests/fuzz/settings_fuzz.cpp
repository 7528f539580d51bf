// libFuzzer target: any bytes as the contents of kvn.ini.
#include "tests/fuzz/settings_checks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string violation =
        settingscheck::Check(std::string_view(reinterpret_cast<const char *>(data), size));
    if (!violation.empty()) {
        std::fprintf(stderr, "settings reader: %s\n", violation.c_str());
        std::abort();
    }
    return 0;
}
