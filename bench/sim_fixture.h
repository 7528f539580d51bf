// Generated simulated hardware for the benchmarks: any number of capable display drivers and
// sound devices.
#pragma once

#include <cstdio>
#include <string>

namespace bench {

// `displays` capable drivers (the first is the primary, null GUID) and `sounds` sound devices
// (the first is the primary sound driver, which the dialog does not list).
inline std::string SimFixture(int displays, int sounds) {
    std::string json = "{\"displays\": [";
    char entry[200];
    for (int i = 0; i < displays; ++i) {
        if (i == 0)
            std::snprintf(entry, sizeof entry,
                          "{\"description\": \"Primary Display Driver\", \"guid\": null}");
        else
            std::snprintf(entry, sizeof entry,
                          ",{\"description\": \"Bench 3D Accelerator %d\", "
                          "\"guid\": \"{6B6F7276-0100-4433-8000-%012X}\"}",
                          i, static_cast<unsigned>(i));
        json += entry;
    }
    json += "], \"sound\": [";
    for (int i = 0; i < sounds; ++i) {
        if (i == 0)
            std::snprintf(entry, sizeof entry,
                          "{\"description\": \"Primary Sound Driver\", \"guid\": null}");
        else
            std::snprintf(entry, sizeof entry,
                          ",{\"description\": \"Bench Audio %d\", "
                          "\"guid\": \"{6B6F7276-0200-4433-8000-%012X}\"}",
                          i, static_cast<unsigned>(i));
        json += entry;
    }
    json += "]}";
    return json;
}

} // namespace bench
