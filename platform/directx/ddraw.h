// DirectDraw and Direct3D, as far as this program uses them: driver enumeration, the
// DirectDraw object, surfaces, and the hardware 3D device. On Windows the system's own; elsewhere
// the declarations below, which one backend per executable implements (platform/directx/sim,
// platform/directx/sdl), with the system's values wherever they name the same thing.
#pragma once

#include "platform/winapi/winuser.h"

#ifdef _WIN32
#include <d3d.h>
#include <ddraw.h>
#else

#include "platform/directx/dxtypes.h"

// ---- results

inline constexpr HRESULT DD_OK = 0;
inline constexpr HRESULT DD_FALSE = 1; // a success code that is not DD_OK
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT DDERR_GENERIC = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT DDERR_INVALIDPARAMS = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT DDERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT DDERR_OUTOFVIDEOMEMORY = static_cast<HRESULT>(0x8876017Cu);
inline constexpr HRESULT DDERR_NOEXCLUSIVEMODE = static_cast<HRESULT>(0x887600E1u);
inline constexpr HRESULT DDERR_UNSUPPORTEDMODE = static_cast<HRESULT>(0x8876024Eu);
inline constexpr HRESULT DDERR_INVALIDOBJECT = static_cast<HRESULT>(0x88760082u);
inline constexpr HRESULT DDERR_NODIRECTDRAWHW = static_cast<HRESULT>(0x88760233u);
inline constexpr HRESULT D3DERR_NOHALDEVICE = static_cast<HRESULT>(0x887602E0u);

inline constexpr BOOL DDENUMRET_CANCEL = 0;
inline constexpr BOOL DDENUMRET_OK = 1;

// ---- SetCooperativeLevel flags

inline constexpr DWORD DDSCL_FULLSCREEN = 0x1;
inline constexpr DWORD DDSCL_ALLOWREBOOT = 0x2;
inline constexpr DWORD DDSCL_NOWINDOWCHANGES = 0x4;
inline constexpr DWORD DDSCL_NORMAL = 0x8;
inline constexpr DWORD DDSCL_EXCLUSIVE = 0x10;

// ---- surface description

inline constexpr DWORD DDSD_CAPS = 0x1;
inline constexpr DWORD DDSD_HEIGHT = 0x2;
inline constexpr DWORD DDSD_WIDTH = 0x4;
inline constexpr DWORD DDSD_BACKBUFFERCOUNT = 0x20;
inline constexpr DWORD DDSD_ZBUFFERBITDEPTH = 0x40;

inline constexpr DWORD DDSCAPS_BACKBUFFER = 0x4;
inline constexpr DWORD DDSCAPS_COMPLEX = 0x8;
inline constexpr DWORD DDSCAPS_FLIP = 0x10;
inline constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x200;
inline constexpr DWORD DDSCAPS_3DDEVICE = 0x2000;
inline constexpr DWORD DDSCAPS_VIDEOMEMORY = 0x4000;
inline constexpr DWORD DDSCAPS_ZBUFFER = 0x20000;

struct DDSCAPS {
    DWORD dwCaps;
};

struct DDCOLORKEY {
    DWORD dwColorSpaceLowValue;
    DWORD dwColorSpaceHighValue;
};

struct DDPIXELFORMAT {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwFourCC;
    DWORD dwRGBBitCount;
    DWORD dwRBitMask;
    DWORD dwGBitMask;
    DWORD dwBBitMask;
    DWORD dwRGBAlphaBitMask;
};

// The first version of the surface description: 108 bytes, laid out as a 32-bit program
// sees it (the surface address is a 32-bit field and is never used here).
struct DDSURFACEDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    LONG lPitch;
    DWORD dwBackBufferCount;
    DWORD dwZBufferBitDepth;
    DWORD dwAlphaBitDepth;
    DWORD dwReserved;
    DWORD lpSurface;
    DDCOLORKEY ddckCKDestOverlay;
    DDCOLORKEY ddckCKDestBlt;
    DDCOLORKEY ddckCKSrcOverlay;
    DDCOLORKEY ddckCKSrcBlt;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS ddsCaps;
};
static_assert(sizeof(DDSURFACEDESC) == 108, "the surface description is 108 bytes");

// ---- interface identifiers

extern const GUID IID_IDirect3D2;
extern const GUID IID_IDirect3DHALDevice;

// ---- interfaces

struct IDirectDrawSurface : IUnknown {
    virtual HRESULT GetAttachedSurface(DDSCAPS *caps, IDirectDrawSurface **attached) = 0;
    virtual HRESULT AddAttachedSurface(IDirectDrawSurface *surface) = 0;
};

struct IDirect3DDevice2 : IUnknown {};

struct IDirect3D2 : IUnknown {
    virtual HRESULT CreateDevice(REFCLSID deviceClass, IDirectDrawSurface *renderTarget,
                                 IDirect3DDevice2 **device) = 0;
};

struct IDirectDraw : IUnknown {
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel) = 0;
    virtual HRESULT CreateSurface(DDSURFACEDESC *description, IDirectDrawSurface **surface,
                                  IUnknown *outer) = 0;
    virtual HRESULT RestoreDisplayMode() = 0;
};

// ---- functions

// Called for each display driver: GUID (null for the primary display driver), description,
// name, context. Returns DDENUMRET_OK to go on, DDENUMRET_CANCEL to stop.
using LPDDENUMCALLBACKA = BOOL(CALLBACK *)(GUID *guid, LPSTR description, LPSTR name,
                                           LPVOID context);

// Calls the callback synchronously for each display driver before it returns.
HRESULT DirectDrawEnumerateA(LPDDENUMCALLBACKA callback, LPVOID context);

// The DirectDraw object of the driver with that GUID (null: the primary display driver).
// On failure *directDraw is null.
HRESULT DirectDrawCreate(GUID *guid, IDirectDraw **directDraw, IUnknown *outer);

#endif // _WIN32
