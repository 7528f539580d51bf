// Device report: what the real DirectX layer finds on this machine, and why a display driver
// is or is not offered by Setup. For players' questions and bug reports.
//   setup-probe [--json] [--sdl-log] | --help | --version
#include "devices/probe.h"
#include "platform/directx/ddraw.h"
#include "platform/directx/dsound.h"
#include "platform/directx/sdl/diagnostics.h"
#include "platform/directx/sdl/naming.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Step {
    std::string call; // "SetDisplayMode(640, 480, 16)"
    HRESULT result;
    std::string detail;
    bool release = false; // result is the count of references left
};

struct Probe {
    DWORD depth;
    bool capable = false;
    std::vector<Step> steps;
    std::string failedStep; // the call's name
    std::string reason;
    std::optional<sdldx::RendererReport> renderer;
};

struct Driver {
    std::optional<GUID> guid;
    std::string description;
    std::string name;
    HRESULT createResult = DD_OK;
    std::string createDetail;
    std::vector<Probe> probes;
};

struct SoundDevice {
    std::optional<GUID> guid;
    std::string description;
    std::string module;
};

std::string ResultName(HRESULT r) {
    static const std::pair<HRESULT, const char *> names[] = {
        {DD_OK, "DD_OK"},
        {DD_FALSE, "DD_FALSE"},
        {E_NOINTERFACE, "E_NOINTERFACE"},
        {DDERR_GENERIC, "DDERR_GENERIC"},
        {DDERR_INVALIDPARAMS, "DDERR_INVALIDPARAMS"},
        {DDERR_UNSUPPORTED, "DDERR_UNSUPPORTED"},
        {DDERR_OUTOFVIDEOMEMORY, "DDERR_OUTOFVIDEOMEMORY"},
        {DDERR_NOEXCLUSIVEMODE, "DDERR_NOEXCLUSIVEMODE"},
        {DDERR_UNSUPPORTEDMODE, "DDERR_UNSUPPORTEDMODE"},
        {DDERR_INVALIDOBJECT, "DDERR_INVALIDOBJECT"},
        {DDERR_NODIRECTDRAWHW, "DDERR_NODIRECTDRAWHW"},
        {D3DERR_NOHALDEVICE, "D3DERR_NOHALDEVICE"},
    };
    for (const auto &[value, name] : names)
        if (value == r)
            return name;
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(r));
    return buf;
}

// ---- the probe, call for call as Setup makes it, with each call's result written down

class ProbeRun {
  public:
    ProbeRun(IDirectDraw *dd, HWND window, DWORD depth) : dd_(dd), window_(window) {
        probe_.depth = depth;
    }

    Probe Run() {
        const DWORD w = 640, h = 480, depth = probe_.depth;
        const std::string size = std::to_string(w) + ", " + std::to_string(h);
        if (!Call("SetCooperativeLevel", "SetCooperativeLevel(window, 0x17)",
                  dd_->SetCooperativeLevel(window_, DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT |
                                                        DDSCL_NOWINDOWCHANGES | DDSCL_EXCLUSIVE)))
            return Done();
        if (!Call("QueryInterface", "QueryInterface(IID_IDirect3D2)",
                  dd_->QueryInterface(IID_IDirect3D2, reinterpret_cast<void **>(&d3d_)))) {
            d3d_ = nullptr;
            return Done();
        }
        if (!Call("SetDisplayMode", "SetDisplayMode(" + size + ", " + std::to_string(depth) + ")",
                  dd_->SetDisplayMode(w, h, depth))) {
            Release(d3d_, "Direct3D");
            return Done();
        }

        DDSURFACEDESC primary = PrimarySurfaceDescription();
        if (!Call("CreateSurface", "CreateSurface(primary flip chain, 1 back buffer, caps 0x2218)",
                  dd_->CreateSurface(&primary, &front_, nullptr))) {
            front_ = nullptr;
            Release(d3d_, "Direct3D");
            return Done();
        }
        DDSCAPS backCaps{DDSCAPS_BACKBUFFER};
        if (!Call("GetAttachedSurface", "GetAttachedSurface(DDSCAPS_BACKBUFFER)",
                  front_->GetAttachedSurface(&backCaps, &back_))) {
            back_ = nullptr;
            Release(front_, "PrimarySurface");
            Release(d3d_, "Direct3D");
            return Done();
        }
        DDSURFACEDESC zbuffer = ZBufferDescription(w, h);
        if (!Call("CreateSurface",
                  "CreateSurface(16-bit Z-buffer " + std::to_string(w) + "x" + std::to_string(h) +
                      ", video memory)",
                  dd_->CreateSurface(&zbuffer, &z_, nullptr))) {
            z_ = nullptr;
            Release(back_, "BackBuffer");
            Release(front_, "PrimarySurface");
            Release(d3d_, "Direct3D");
            return Done();
        }
        if (!Call("AddAttachedSurface", "AddAttachedSurface(Z-buffer to back buffer)",
                  back_->AddAttachedSurface(z_))) {
            ReleaseSurfacesAnd3D();
            return Done();
        }
        const bool device =
            Call("CreateDevice", "CreateDevice(IID_IDirect3DHALDevice, back buffer)",
                 d3d_->CreateDevice(IID_IDirect3DHALDevice, back_, &device_));
        probe_.renderer = sdldx::LastRenderer();
        if (!device) {
            device_ = nullptr;
            ReleaseSurfacesAnd3D();
            return Done();
        }
        Release(device_, "Device3D");
        ReleaseSurfacesAnd3D();
        Call("RestoreDisplayMode", "RestoreDisplayMode()", dd_->RestoreDisplayMode(), false);
        probe_.capable = true;
        return Done();
    }

  private:
    // Writes the call down; true when it succeeded. A failure becomes the probe's verdict.
    bool Call(const char *name, std::string call, HRESULT r, bool decides = true) {
        probe_.steps.push_back({std::move(call), r, sdldx::LastDetail()});
        if (r != DD_OK && decides && probe_.failedStep.empty()) {
            probe_.failedStep = name;
            probe_.reason = sdldx::LastDetail();
        }
        return r == DD_OK;
    }

    template <class T> void Release(T *&slot, const char *what) {
        if (!slot)
            return;
        const ULONG left = slot->Release();
        slot = nullptr;
        probe_.steps.push_back(
            {std::string("Release(") + what + ")", static_cast<HRESULT>(left), "", true});
    }

    void ReleaseSurfacesAnd3D() {
        Release(z_, "ZBufferSurface");
        Release(back_, "BackBuffer");
        Release(front_, "PrimarySurface");
        Release(d3d_, "Direct3D");
    }

    Probe Done() { return std::move(probe_); }

    IDirectDraw *dd_;
    HWND window_;
    IDirect3D2 *d3d_ = nullptr;
    IDirectDrawSurface *front_ = nullptr, *back_ = nullptr, *z_ = nullptr;
    IDirect3DDevice2 *device_ = nullptr;
    Probe probe_;
};

// ---- gathering

std::vector<Driver> drivers;
std::vector<SoundDevice> soundDevices;

BOOL CollectDriver(GUID *guid, LPSTR description, LPSTR name, LPVOID) {
    Driver d;
    if (guid)
        d.guid = *guid;
    d.description = description ? description : "";
    d.name = name ? name : "";
    drivers.push_back(std::move(d));
    return DDENUMRET_OK;
}

BOOL CollectSound(GUID *guid, LPCSTR description, LPCSTR module, LPVOID) {
    SoundDevice s;
    if (guid)
        s.guid = *guid;
    s.description = description ? description : "";
    s.module = module ? module : "";
    soundDevices.push_back(std::move(s));
    return TRUE;
}

// Each driver as Setup meets it when it fills the video mode list: one DirectDraw object,
// probed at 16 and then 32 bits, released after the last probe.
void ProbeDriver(Driver &d, HWND window) {
    IDirectDraw *dd = nullptr;
    GUID guid = d.guid.value_or(GUID{});
    d.createResult = DirectDrawCreate(d.guid ? &guid : nullptr, &dd, nullptr);
    d.createDetail = sdldx::LastDetail();
    if (d.createResult != DD_OK || !dd)
        return;
    for (DWORD depth : {16u, 32u})
        d.probes.push_back(ProbeRun(dd, window, depth).Run());
    dd->Release();
}

std::string ModeName(DWORD depth) {
    return "640x480x" + std::to_string(depth);
}

bool Listed(const Driver &d) {
    return !d.probes.empty() && d.probes.front().capable;
}

// ---- reports

QString Text(const std::string &s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QJsonValue Optional(const std::string &s) {
    return s.empty() ? QJsonValue() : QJsonValue(Text(s));
}

QJsonValue GuidJson(const std::optional<GUID> &g) {
    return g ? QJsonValue(Text(sdldx::GuidString(*g))) : QJsonValue();
}

QJsonObject Outcome(HRESULT r, const std::string &detail) {
    return {{"result", Text(ResultName(r))}, {"detail", Optional(detail)}};
}

std::string JsonReport(HRESULT ddEnum, const std::string &ddEnumDetail, HRESULT dsEnum,
                       const std::string &dsEnumDetail) {
    QJsonArray displays;
    for (const Driver &d : drivers) {
        QJsonArray probes;
        for (const Probe &p : d.probes) {
            QJsonArray steps;
            for (const Step &s : p.steps) {
                QJsonObject step{{"call", Text(s.call)}};
                if (s.release)
                    step["references_left"] = static_cast<int>(s.result);
                else {
                    step["result"] = Text(ResultName(s.result));
                    step["detail"] = Optional(s.detail);
                }
                steps.append(step);
            }
            QJsonValue renderer;
            if (p.renderer)
                renderer =
                    QJsonObject{{"renderer", Text(p.renderer->renderer)},
                                {"vendor", Text(p.renderer->vendor)},
                                {"accelerated", p.renderer->accelerated < 0
                                                    ? QJsonValue()
                                                    : QJsonValue(p.renderer->accelerated == 1)}};
            probes.append(QJsonObject{{"mode", Text(ModeName(p.depth))},
                                      {"capable", p.capable},
                                      {"failed_step", Optional(p.failedStep)},
                                      {"reason", Optional(p.reason)},
                                      {"renderer", renderer},
                                      {"steps", steps}});
        }
        QJsonArray modes;
        if (Listed(d))
            for (const Probe &p : d.probes)
                if (p.capable)
                    modes.append(Text(ModeName(p.depth)));
        displays.append(QJsonObject{{"description", Text(d.description)},
                                    {"name", Text(d.name)},
                                    {"guid", GuidJson(d.guid)},
                                    {"create", Outcome(d.createResult, d.createDetail)},
                                    {"listed_by_setup", Listed(d)},
                                    {"video_modes", modes},
                                    {"probes", probes}});
    }
    QJsonArray sound;
    for (const SoundDevice &s : soundDevices)
        sound.append(QJsonObject{{"description", Text(s.description)},
                                 {"module", Text(s.module)},
                                 {"guid", GuidJson(s.guid)},
                                 {"listed_by_setup", s.guid.has_value()}});
    const QJsonObject root{{"video_driver", Optional(sdldx::VideoDriver())},
                           {"display_enumeration", Outcome(ddEnum, ddEnumDetail)},
                           {"display_drivers", displays},
                           {"audio_driver", Optional(sdldx::AudioDriver())},
                           {"sound_enumeration", Outcome(dsEnum, dsEnumDetail)},
                           {"sound_devices", sound}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

std::string TextReport(HRESULT ddEnum, const std::string &ddEnumDetail,
                       const std::string &dsEnumDetail) {
    std::string out = "Korvane Setup device report\n\n";
    const std::string video = sdldx::VideoDriver().empty() ? "none" : sdldx::VideoDriver();
    out += "Display drivers (SDL video driver: " + video + "): " + std::to_string(drivers.size()) +
           "\n";
    if (drivers.empty())
        out += "  none: " + ResultName(ddEnum) + (ddEnumDetail.empty() ? "" : ", " + ddEnumDetail) +
               "\n";
    for (size_t i = 0; i < drivers.size(); ++i) {
        const Driver &d = drivers[i];
        out += "  " + std::to_string(i + 1) + ". \"" + d.description + "\"  name " + d.name +
               ", GUID " + (d.guid ? sdldx::GuidString(*d.guid) : "null (primary display driver)") +
               "\n";
        if (d.createResult != DD_OK) {
            out += "     DirectDrawCreate: " + ResultName(d.createResult) + ": " + d.createDetail +
                   "\n";
            out += "     Setup does not list it: its DirectDraw object cannot be created\n";
            continue;
        }
        for (const Probe &p : d.probes) {
            out += "     " + ModeName(p.depth) + " probe: " +
                   (p.capable ? std::string("capable")
                              : "not capable: " + p.failedStep + " failed: " + p.reason) +
                   "\n";
            for (const Step &s : p.steps) {
                std::string line = "       " + s.call;
                line.resize(std::max<size_t>(line.size() + 1, 64), ' ');
                if (s.release)
                    line += std::to_string(s.result) +
                            (s.result == 1 ? " reference left" : " references left");
                else
                    line += ResultName(s.result) + (s.detail.empty() ? "" : "  " + s.detail);
                out += line + "\n";
            }
            if (p.renderer)
                out += "       renderer: " + p.renderer->renderer + ", vendor " +
                       p.renderer->vendor + ", accelerated: " +
                       (p.renderer->accelerated < 0 ? "not reported"
                        : p.renderer->accelerated   ? "yes"
                                                    : "no") +
                       "\n";
        }
        if (Listed(d)) {
            out += "     Setup lists it with video modes:";
            for (const Probe &p : d.probes)
                if (p.capable)
                    out += " " + ModeName(p.depth);
            out += "\n";
        } else {
            out += "     Setup does not list it: the 640x480x16 probe fails\n";
        }
    }

    const std::string audio = sdldx::AudioDriver().empty() ? "none" : sdldx::AudioDriver();
    out += "\nSound devices (SDL audio driver: " + audio +
           "): " + std::to_string(soundDevices.size()) + "\n";
    if (soundDevices.empty())
        out += "  none" + (dsEnumDetail.empty() ? std::string() : ": " + dsEnumDetail) + "\n";
    for (const SoundDevice &s : soundDevices) {
        if (!s.guid)
            out += "  - \"" + s.description +
                   "\"  default output, GUID null (Setup does not list it)\n";
        else
            out += "  - \"" + s.description + "\"  GUID " + sdldx::GuidString(*s.guid) +
                   ", module " + s.module + "\n";
    }
    return out;
}

// The usage text: on standard output for --help, on standard error after a wrong argument.
int Usage(std::FILE *to, int status) {
    std::fprintf(
        to, "usage: setup-probe [--json] [--sdl-log]\n"
            "       setup-probe --help | --version\n"
            "  Lists the display drivers and sound devices that Korvane Setup sees, with each\n"
            "  step of the 640x480 3D probes and why a step fails.\n"
            "  --json     the report as JSON\n"
            "  --sdl-log  let SDL's own log messages through to standard error\n"
            "  --help     this text\n"
            "  --version  the program's version\n");
    return status;
}

int Version() {
    std::printf("setup-probe (Korvane Setup) %s\n", KVN_VERSION);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--json"))
            json = true;
        else if (!std::strcmp(argv[i], "--sdl-log"))
            sdldx::ShowSdlLog(true);
        else if (!std::strcmp(argv[i], "--help"))
            return Usage(stdout, 0);
        else if (!std::strcmp(argv[i], "--version"))
            return Version();
        else
            return Usage(stderr, 2);
    }
    // Without any display Qt cannot start on X; the report then tells that SDL found none.
    auto unset = [](const char *name) { return !std::getenv(name) || !*std::getenv(name); };
    if (unset("DISPLAY") && unset("WAYLAND_DISPLAY") && unset("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    // The exclusive level needs a window of ours, as Setup gives its dialog's.
    QWidget window;
    window.setWindowTitle("Korvane Setup device report");
    const HWND hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window.winId()));

    const HRESULT ddEnum = DirectDrawEnumerateA(CollectDriver, nullptr);
    const std::string ddEnumDetail = sdldx::LastDetail();
    for (Driver &d : drivers)
        ProbeDriver(d, hwnd);
    const HRESULT dsEnum = DirectSoundEnumerateA(CollectSound, nullptr);
    const std::string dsEnumDetail = sdldx::LastDetail();

    const std::string report = json ? JsonReport(ddEnum, ddEnumDetail, dsEnum, dsEnumDetail)
                                    : TextReport(ddEnum, ddEnumDetail, dsEnumDetail);
    std::fwrite(report.data(), 1, report.size(), stdout);
    return 0;
}
