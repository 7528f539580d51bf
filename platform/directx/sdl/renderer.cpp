// The hardware-or-software judgement of an OpenGL renderer.
#include "platform/directx/sdl/renderer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace sdldx {
namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Renderer names of rasterisers that run on the CPU. Mesa's own drivers also answer the
// accelerated query; the names are for drivers that do not.
constexpr std::array<std::string_view, 8> softwareNames = {
    "llvmpipe", "softpipe",          "swrast",      "software rasterizer",
    "lavapipe", "software renderer", "swiftshader", "gdi generic",
};

// The part of the renderer string that names a known software rasteriser, as spelt there.
std::string KnownSoftwareName(const std::string &renderer) {
    const std::string lower = Lower(renderer);
    for (std::string_view name : softwareNames) {
        const auto at = lower.find(name);
        if (at != std::string::npos)
            return renderer.substr(at, name.size());
    }
    return {};
}

std::string Describe(const RendererReport &r) {
    std::string text = r.renderer.empty() ? "an unnamed renderer" : r.renderer;
    if (!r.vendor.empty())
        text += " from " + r.vendor;
    return text;
}

} // namespace

RendererVerdict JudgeRenderer(const RendererReport &report) {
    const std::string known = KnownSoftwareName(report.renderer);
    // The driver's own word beats the name: a renderer that says it is accelerated is taken
    // at its word, whatever it is called.
    if (report.accelerated == 1)
        return {true, "hardware 3D renderer: " + Describe(report)};
    if (report.accelerated == 0)
        return {false,
                "no hardware 3D renderer: " +
                    (known.empty() ? Describe(report) + " is not accelerated (the driver says so)"
                                   : known + " is a software rasteriser")};
    if (!known.empty())
        return {false, "no hardware 3D renderer: " + known + " is a software rasteriser"};
    if (report.renderer.empty())
        return {false, "no hardware 3D renderer: the OpenGL driver does not name its renderer"};
    return {true, "hardware 3D renderer: " + Describe(report)};
}

} // namespace sdldx
