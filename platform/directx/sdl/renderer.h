// Whether an OpenGL renderer counts as a hardware (HAL) 3D device, judged from what the driver
// reports of itself. Pure: no SDL, no GL.
#pragma once

#include <string>

namespace sdldx {

struct RendererReport {
    std::string renderer; // GL_RENDERER
    std::string vendor;   // GL_VENDOR
    // GLX_MESA_query_renderer's GLX_RENDERER_ACCELERATED_MESA: 1 or 0, -1 when the driver
    // does not offer the query.
    int accelerated = -1;
    bool operator==(const RendererReport &) const = default;
};

struct RendererVerdict {
    bool hardware = false;
    std::string reason; // plain words, for the device report
};

RendererVerdict JudgeRenderer(const RendererReport &report);

} // namespace sdldx
