// Device report: what the real DirectX layer finds on this machine, and why a display driver
// is or is not offered by Setup. For players' questions and bug reports.
//   setup-probe [--json] [--sdl-log]
#include "devices/probe.h"
#include "platform/directx/common/results.h"
#include "platform/directx/common/tracer.h"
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

using dx::ResultName;

// ---- the probe: the dialog's own, on a traced DirectDraw object, each call written down

Probe *running = nullptr; // the probe whose calls the tracer writes down

void WriteDown(const dx::TracedCall &call) {
    if (!running)
        return;
    Probe &p = *running;
    if (call.counts) {
        if (call.method == "Release")
            p.steps.push_back({call.text, call.result, "", true});
        return;
    }
    p.steps.push_back({call.text, call.result, sdldx::LastDetail()});
    if (call.method == "CreateDevice")
        p.renderer = sdldx::LastRenderer();
    // RestoreDisplayMode's result does not change the verdict.
    if (call.result != DD_OK && call.method != "RestoreDisplayMode" && p.failedStep.empty()) {
        p.failedStep = call.method;
        p.reason = sdldx::LastDetail();
    }
}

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
// probed at 16 and then 32 bits by the dialog's probe, released after the last probe.
void ProbeDriver(Driver &d) {
    IDirectDraw *dd = nullptr;
    GUID guid = d.guid.value_or(GUID{});
    d.createResult = DirectDrawCreate(d.guid ? &guid : nullptr, &dd, nullptr);
    d.createDetail = sdldx::LastDetail();
    if (d.createResult != DD_OK || !dd)
        return;
    DisplayObjects.DirectDrawObject = dx::TraceDirectDraw(dd, WriteDown);
    for (DWORD depth : {16u, 32u}) {
        Probe p;
        p.depth = depth;
        running = &p;
        p.capable = ProbeMode3D(640, 480, depth) == 1;
        running = nullptr;
        d.probes.push_back(std::move(p));
    }
    ReleaseSlot(DisplayObjects.DirectDrawObject);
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
    return g ? QJsonValue(Text(dx::GuidText(*g))) : QJsonValue();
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
               ", GUID " + (d.guid ? dx::GuidText(*d.guid) : "null (primary display driver)") +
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
            out += "  - \"" + s.description + "\"  GUID " + dx::GuidText(*s.guid) +
                   ", module " + s.module + "\n";
    }
    return out;
}

int Usage() {
    std::fprintf(
        stderr, "usage: setup-probe [--json] [--sdl-log]\n"
                "  Lists the display drivers and sound devices that Korvane Setup sees, with each\n"
                "  step of the 640x480 3D probes and why a step fails.\n"
                "  --json     the report as JSON\n"
                "  --sdl-log  let SDL's own log messages through to standard error\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--json"))
            json = true;
        else if (!std::strcmp(argv[i], "--sdl-log"))
            sdldx::ShowSdlLog(true);
        else
            return Usage();
    }
    // Without any display Qt cannot start on X; the report then tells that SDL found none.
    auto unset = [](const char *name) { return !std::getenv(name) || !*std::getenv(name); };
    if (unset("DISPLAY") && unset("WAYLAND_DISPLAY") && unset("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    // The exclusive level needs a window of ours, as Setup gives its dialog's.
    QWidget window;
    window.setWindowTitle("Korvane Setup device report");
    CooperativeWindow = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window.winId()));

    const HRESULT ddEnum = DirectDrawEnumerateA(CollectDriver, nullptr);
    const std::string ddEnumDetail = sdldx::LastDetail();
    for (Driver &d : drivers)
        ProbeDriver(d);
    const HRESULT dsEnum = DirectSoundEnumerateA(CollectSound, nullptr);
    const std::string dsEnumDetail = sdldx::LastDetail();

    const std::string report = json ? JsonReport(ddEnum, ddEnumDetail, dsEnum, dsEnumDetail)
                                    : TextReport(ddEnum, ddEnumDetail, dsEnumDetail);
    std::fwrite(report.data(), 1, report.size(), stdout);
    return 0;
}
