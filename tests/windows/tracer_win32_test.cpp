// The call tracer over the system's DirectDraw: traced surfaces passed to the methods the probe
// never calls reach the system unwrapped, and every reference comes back. The system's objects
// expect their own surfaces: a wrapper reaching one fails the call or, under Wine, is taken
// apart through QueryInterface.
#include "platform/directx/common/tracer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class SystemTracer : public testing::Test {
  protected:
    void SetUp() override {
        IDirectDraw *real = nullptr;
        ASSERT_EQ(DirectDrawCreate(nullptr, &real, nullptr), DD_OK);
        dd_ = dx::TraceDirectDraw(
            real, [this](const dx::TracedCall &c) { methods_.push_back(c.method); });
        ASSERT_EQ(dd_->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    }
    void TearDown() override {
        if (dd_) {
            EXPECT_EQ(dd_->Release(), 0u) << "a reference was kept";
        }
    }

    // A 16 x 16 surface in system memory, 32 bits per pixel.
    IDirectDrawSurface *Plain(DWORD caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY) {
        DDSURFACEDESC desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.dwWidth = desc.dwHeight = 16;
        desc.ddsCaps.dwCaps = caps;
        desc.ddpfPixelFormat.dwSize = sizeof desc.ddpfPixelFormat;
        desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
        desc.ddpfPixelFormat.dwRGBBitCount = 32;
        desc.ddpfPixelFormat.dwRBitMask = 0xFF0000;
        desc.ddpfPixelFormat.dwGBitMask = 0x00FF00;
        desc.ddpfPixelFormat.dwBBitMask = 0x0000FF;
        IDirectDrawSurface *surface = nullptr;
        EXPECT_EQ(dd_->CreateSurface(&desc, &surface, nullptr), DD_OK);
        return surface;
    }

    static void Fill(IDirectDrawSurface *surface, DWORD color) {
        DDBLTFX fx{};
        fx.dwSize = sizeof fx;
        fx.dwFillColor = color;
        ASSERT_EQ(surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx),
                  DD_OK);
    }

    static DWORD Pixel(IDirectDrawSurface *surface, int x, int y) {
        DDSURFACEDESC desc{};
        desc.dwSize = sizeof desc;
        if (surface->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr) != DD_OK)
            return 0xDEADBEEF;
        const auto *row = static_cast<const unsigned char *>(desc.lpSurface) + y * desc.lPitch;
        const DWORD value = reinterpret_cast<const DWORD *>(row)[x] & 0xFFFFFF;
        surface->Unlock(nullptr);
        return value;
    }

    IDirectDraw *dd_ = nullptr;
    std::vector<std::string> methods_;
};

TEST_F(SystemTracer, BlitsTakeTracedSources) {
    IDirectDrawSurface *source = Plain(), *target = Plain();
    ASSERT_TRUE(source && target);
    Fill(source, 0x123456);
    Fill(target, 0);

    RECT half{0, 0, 8, 16};
    EXPECT_EQ(target->Blt(&half, source, &half, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(Pixel(target, 2, 2), 0x123456u);
    EXPECT_EQ(Pixel(target, 12, 2), 0u) << "only the rectangle is copied";

    Fill(source, 0x00ABCD);
    EXPECT_EQ(target->BltFast(8, 0, source, &half, DDBLTFAST_WAIT), DD_OK);
    EXPECT_EQ(Pixel(target, 12, 2), 0x00ABCDu);

    EXPECT_EQ(source->Release(), 0u);
    EXPECT_EQ(target->Release(), 0u);
    // Only the calls of the probe's methods are reported; Wine takes a wrapper given as a
    // source through QueryInterface, which would show here.
    EXPECT_EQ(methods_, (std::vector<std::string>{"SetCooperativeLevel", "CreateSurface",
                                                  "CreateSurface", "Release", "Release"}));
}

TEST_F(SystemTracer, AttachedSurfacesAreDetachedByTheirTracedHandles) {
    IDirectDrawSurface *surface =
        Plain(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY);
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_ZBUFFERBITDEPTH;
    desc.dwWidth = desc.dwHeight = 16;
    desc.dwZBufferBitDepth = 16;
    desc.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY;
    IDirectDrawSurface *zbuffer = nullptr;
    ASSERT_EQ(dd_->CreateSurface(&desc, &zbuffer, nullptr), DD_OK);
    ASSERT_TRUE(surface && zbuffer);

    ASSERT_EQ(surface->AddAttachedSurface(zbuffer), DD_OK);
    EXPECT_EQ(surface->DeleteAttachedSurface(0, zbuffer), DD_OK);
    EXPECT_NE(surface->DeleteAttachedSurface(0, zbuffer), DD_OK) << "it was detached";

    EXPECT_EQ(zbuffer->Release(), 0u);
    EXPECT_EQ(surface->Release(), 0u);
}

} // namespace
