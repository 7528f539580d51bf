// The device report's gathering, through the dialog's own probe on a traced DirectDraw object,
// and its text and JSON forms.
#include "tools/setup-probe/report.h"

#include "devices/probe.h"
#include "devices/soundlists.h"
#include "platform/directx/common/results.h"
#include "platform/directx/common/tracer.h"
#include "platform/directx/dsound.h"
#include "tools/setup-probe/platform.h"

#include <algorithm>

namespace report {
namespace {

using dx::ResultName;

// ---- gathering

Probe *running = nullptr; // the probe whose calls the tracer writes down

// The tracer calls this for calls on the traced DirectDraw object, and each one is credited to the
// probe that `running` points to. While that is null the call is dropped, as with the release that
// ends ProbeDriver.
void WriteDown(const dx::TracedCall &call) {
    if (!running)
        return;
    Probe &p = *running;
    // A counting call returns a number of references, not an HRESULT, so it must leave before the
    // failure test below: a Release that returns 1 would otherwise pass for a failed step. Only
    // Release is kept as a step.
    if (call.counts) {
        if (call.method == "Release")
            p.steps.push_back({call.text, call.result, "", true});
        return;
    }
    // Asked after successes as well, since the note can carry a detail or the renderer, not just
    // the cause of a failure.
    const platform::CallNote note = platform::AfterCall(call.method, call.result);
    p.steps.push_back({call.text, call.result, note.detail});
    if (note.renderer)
        p.renderer = note.renderer;
    // RestoreDisplayMode's result does not change the verdict.
    if (call.result != DD_OK && call.method != "RestoreDisplayMode" && p.failedStep.empty()) {
        // The first failure is the one reported. Once failedStep is filled, later failures still
        // go into `steps` but leave the step, reason and advice as they are.
        p.failedStep = call.method;
        p.reason = note.detail.empty() ? ResultName(call.result) : note.detail;
        p.advice = note.advice;
    }
}

// A device as its enumeration gives it: no GUID for the primary one, its description, and its
// name or module in `second`.
template <class T>
void Collect(std::vector<T> &list, const GUID *guid, const char *description, const char *other,
             std::string T::*second) {
    T item;
    // The GUID is copied, so the entry does not depend on the enumerator's pointer. A null pointer
    // leaves the optional empty, which is how the rest of the report recognises the primary
    // device.
    if (guid)
        item.guid = *guid;
    // A std::string must not be assigned a null pointer, so missing text becomes an empty string,
    // here and for the second field.
    item.description = description ? description : "";
    item.*second = other ? other : "";
    list.push_back(std::move(item));
}

// `context` must be the Report that Gather passes in. Returning DDENUMRET_OK asks for the next
// driver, so none is left out.
BOOL CALLBACK CollectDriver(GUID *guid, LPSTR description, LPSTR name, LPVOID context) {
    Collect(static_cast<Report *>(context)->drivers, guid, description, name, &Driver::name);
    return DDENUMRET_OK;
}

// The same contract as CollectDriver: `context` is Gather's Report, and TRUE keeps the enumeration
// going.
BOOL CALLBACK CollectSound(GUID *guid, LPCSTR description, LPCSTR module, LPVOID context) {
    Collect(static_cast<Report *>(context)->soundDevices, guid, description, module,
            &SoundDevice::module);
    return TRUE;
}

Enumeration Enumerated(const char *function, HRESULT result) {
    const platform::CallNote note = platform::AfterCall(function, result);
    // Advice is kept only on failure, but the detail survives a success too: SoundText prints it
    // when the call worked and the list is still empty.
    return {result, note.detail, result == DD_OK ? "" : note.advice};
}

// Each driver as Setup meets it when it fills the video mode list: one DirectDraw object,
// probed at 16 and then 32 bits by the dialog's probe, released after the last probe.
void ProbeDriver(Driver &d) {
    IDirectDraw *dd = nullptr;
    // DirectDrawCreate takes a pointer to a non-const GUID, hence the local copy. For the primary
    // driver the copy is not used and null is passed instead.
    GUID guid = d.guid.value_or(GUID{});
    d.createResult = DirectDrawCreate(d.guid ? &guid : nullptr, &dd, nullptr);
    // Creation happens before there is an object to trace, so WriteDown never sees it and the
    // platform has to be asked here directly.
    const platform::CallNote note = platform::AfterCall("DirectDrawCreate", d.createResult);
    d.createDetail = note.detail;
    d.createAdvice = note.advice;
    if (d.createResult != DD_OK || !dd)
        return;
    // ProbeMode3D takes no object as an argument. It works on this shared slot, so the traced
    // wrapper has to be in place before the first probe.
    DisplayObjects.DirectDrawObject = dx::TraceDirectDraw(dd, WriteDown);
    // The order matters: Listed and VerdictOf judge a driver by its first probe, the one at 16
    // bits. The 32 bit probe runs even when the first one fails.
    for (DWORD depth : {16u, 32u}) {
        Probe p;
        p.depth = depth;
        // Points at a local, so it is set just before the probe and cleared before `p` is moved
        // into the list and goes out of scope.
        running = &p;
        p.capable = ProbeMode3D(640, 480, depth) == 1;
        running = nullptr;
        d.probes.push_back(std::move(p));
    }
    // `running` is null again by now, so this release does not show up among the steps of the last
    // probe.
    ReleaseSlot(DisplayObjects.DirectDrawObject);
}

// ---- output

std::string Accelerated(int accelerated) {
    return accelerated < 0 ? "not reported" : accelerated ? "yes" : "no";
}

std::string GuidOr(const std::optional<GUID> &g, const char *none) {
    return g ? dx::GuidText(*g) : none;
}

// Each size once, refresh rates aside: "1024x768x24, 800x600x24, 640x480x24".
std::string Sizes(const std::vector<std::string> &modes) {
    std::vector<std::string> sizes;
    for (const std::string &mode : modes) {
        // Without an '@', find returns npos and substr keeps the whole text. "800x600x24@60" and
        // "800x600x24@75" both become "800x600x24" and are listed once, at the place of the first.
        const std::string size = mode.substr(0, mode.find('@'));
        if (std::find(sizes.begin(), sizes.end(), size) == sizes.end())
            sizes.push_back(size);
    }
    std::string out;
    for (size_t k = 0; k < sizes.size(); ++k)
        out += (k ? ", " : "") + sizes[k];
    return sizes.empty() ? "none reported" : out;
}

std::string EnumerationFailure(const char *function, const Enumeration &e) {
    // Gives for example "  none: DirectDrawEnumerateA failed: " and the result's name, then the
    // detail after a colon if there is one.
    std::string out = "  none: " + std::string(function) + " failed: " + ResultName(e.result) +
                      (e.detail.empty() ? "" : ": " + e.detail) + "\n";
    if (!e.advice.empty())
        out += "  What to try: " + e.advice + "\n";
    return out;
}

std::string StepLine(const Step &s) {
    std::string line = "       " + s.call;
    // Pads to column 64 so that results line up, with at least one space after a long call: a line
    // of 35 characters grows to 64, one of 70 to 71.
    line.resize(std::max<size_t>(line.size() + 1, 64), ' ');
    if (s.release)
        return line + std::to_string(s.result) +
               (s.result == 1 ? " reference left" : " references left") + "\n";
    return line + ResultName(s.result) + (s.detail.empty() ? "" : "  " + s.detail) + "\n";
}

// `index` counts from 0 and is printed from 1. The caller passes it in place of the driver because
// the number is part of the text.
std::string DriverText(const Report &r, size_t index) {
    const Driver &d = r.drivers[index];
    const Verdict v = VerdictOf(r, d);
    std::string out = "  " + std::to_string(index + 1) + ". \"" + d.description + "\"\n";
    // Must come before the Listed test: an untested driver has no probes, so Listed is false and
    // it would be reported as one that Setup leaves out.
    if (d.createResult == DD_OK && !r.switched) {
        out += "     Not tested (--no-switch)\n";
    } else if (Listed(d)) {
        out += "     Setup lists it with video modes:";
        for (const Probe &p : d.probes)
            if (p.capable)
                out += " " + ModeName(p.depth);
        out += "\n";
    } else {
        out += "     Setup does not list it: " + v.why + "\n";
        if (!v.advice.empty())
            out += "     What to try: " + v.advice + "\n";
    }
    out += "     Modes offered: " + Sizes(d.modes) + "\n";
    out +=
        "     name " + d.name + ", GUID " + GuidOr(d.guid, "null (primary display driver)") + "\n";
    // A driver that could not be created has no probes to print, so its text ends with the
    // creation result.
    if (d.createResult != DD_OK)
        return out + "     DirectDrawCreate: " + ResultName(d.createResult) +
               (d.createDetail.empty() ? "" : ": " + d.createDetail) + "\n";
    for (const Probe &p : d.probes) {
        out += "     " + ModeName(p.depth) + " probe: " +
               (p.capable ? std::string("capable")
                          : "not capable: " + p.failedStep + " failed: " + p.reason) +
               "\n";
        // The steps are printed for capable probes too, not just for failed ones.
        for (const Step &s : p.steps)
            out += StepLine(s);
        if (p.renderer)
            out += "       renderer: " + p.renderer->renderer + ", vendor " + p.renderer->vendor +
                   ", accelerated: " + Accelerated(p.renderer->accelerated) + "\n";
    }
    return out;
}

// Setup's sound device list: every device but the primary sound driver, then no sound.
std::vector<std::string> SetupSoundList(const Report &r) {
    std::vector<std::string> list;
    for (const SoundDevice &s : r.soundDevices)
        if (s.guid)
            list.push_back(OneLineName(s.description.c_str()));
    // Added even when no device was found, so the list is never empty.
    list.push_back(NoSoundEntry);
    return list;
}

std::string SoundText(const Report &r) {
    std::string out = "\nSound devices" + platform::SoundHeading() + ": " +
                      std::to_string(r.soundDevices.size()) + "\n";
    const Enumeration &e = r.soundEnumeration;
    // The enumeration's result reaches the text only when no device was collected. There are three
    // cases: the call failed, it worked and the platform has a detail, or it worked with nothing
    // to add, which gives "none found".
    if (r.soundDevices.empty())
        out += e.result != DD_OK
                   ? EnumerationFailure("DirectSoundEnumerateA", e)
                   : "  none" + (e.detail.empty() ? " found" : ": " + e.detail) + "\n";
    for (const SoundDevice &s : r.soundDevices)
        out += s.guid ? "  - \"" + OneLineName(s.description.c_str()) + "\"  GUID " +
                            dx::GuidText(*s.guid) + ", module " + s.module + "\n"
                      : "  - \"" + OneLineName(s.description.c_str()) +
                            "\"  default output, GUID null (Setup does not list it)\n";
    std::string listed;
    for (const std::string &entry : SetupSoundList(r))
        listed += (listed.empty() ? "\"" : ", \"") + entry + "\"";
    return out + "  Setup lists: " + listed + "\n";
}

// The one shape behind "create", "display_enumeration" and "sound_enumeration"; a change here
// changes all three.
json::Value Outcome(HRESULT result, const std::string &detail) {
    return json::Object{{"result", ResultName(result)}, {"detail", json::TextOrNull(detail)}};
}

json::Value Strings(const std::vector<std::string> &list) {
    return json::Array(list.begin(), list.end());
}

json::Value GuidJson(const std::optional<GUID> &g) {
    return g ? json::Value(dx::GuidText(*g)) : json::Value();
}

json::Value RendererJson(const Renderer &r) {
    // `accelerated` has three states: 1 is true, 0 is false, and -1 gives an empty value, so that
    // silence from the driver is not read as "no".
    return json::Object{
        {"renderer", r.renderer},
        {"vendor", r.vendor},
        {"accelerated", r.accelerated < 0 ? json::Value() : json::Value(r.accelerated == 1)}};
}

json::Value DriverJson(const Report &r, const Driver &d) {
    json::Array probes;
    for (const Probe &p : d.probes) {
        json::Array steps;
        for (const Step &s : p.steps) {
            // A release step carries "references_left" in place of "result" and "detail", so a
            // reader has to check which key is there.
            if (s.release)
                steps.push_back(json::Object{
                    {"call", s.call}, {"references_left", static_cast<std::int64_t>(s.result)}});
            else
                steps.push_back(json::Object{{"call", s.call},
                                             {"result", ResultName(s.result)},
                                             {"detail", json::TextOrNull(s.detail)}});
        }
        probes.push_back(
            json::Object{{"mode", ModeName(p.depth)},
                         {"capable", p.capable},
                         {"failed_step", json::TextOrNull(p.failedStep)},
                         {"reason", json::TextOrNull(p.reason)},
                         {"renderer", p.renderer ? RendererJson(*p.renderer) : json::Value()},
                         {"steps", std::move(steps)}});
    }
    json::Array modes;
    // The same rule as in DriverText. A driver capable at 32 bits but not at 16 gets an empty
    // "video_modes", while its second probe still says it is capable.
    if (Listed(d))
        for (const Probe &p : d.probes)
            if (p.capable)
                modes.push_back(ModeName(p.depth));
    const Verdict v = VerdictOf(r, d);
    // "listed_by_setup" stays an empty value when the driver was not tested and no creation
    // failure is known. A failed creation settles it as false even without switching the screen.
    return json::Object{{"description", d.description},
                        {"name", d.name},
                        {"guid", GuidJson(d.guid)},
                        {"create", Outcome(d.createResult, d.createDetail)},
                        {"listed_by_setup", r.switched || d.createResult != DD_OK
                                                ? json::Value(Listed(d))
                                                : json::Value()},
                        {"why_not_listed", json::TextOrNull(v.why)},
                        {"what_to_try", json::TextOrNull(v.advice)},
                        {"video_modes", std::move(modes)},
                        {"modes_offered", Strings(d.modes)},
                        {"probes", std::move(probes)}};
}

// The JSON report's own version: raised when a field changes its meaning or goes.
constexpr int kJsonFormat = 2;

} // namespace

Report Gather(bool switchScreen) {
    Report r;
    r.switched = switchScreen;
    // The callback appends to r.drivers during this call. The loop below holds references into
    // that vector, so it may start only once the enumeration is over.
    r.displayEnumeration =
        Enumerated("DirectDrawEnumerateA", DirectDrawEnumerateA(CollectDriver, &r));
    // One begin and end pair encloses the work on all drivers, and it is called even when the
    // screen is not to be switched.
    platform::TestsBegin();
    for (Driver &d : r.drivers) {
        platform::ReadOfferedModes(d);
        // createResult starts as DD_OK and CollectDriver leaves it alone, so a failure seen here
        // was stored while the offered modes were read. Such a driver is not probed.
        if (switchScreen && d.createResult == DD_OK)
            ProbeDriver(d);
    }
    platform::TestsEnd();
    r.soundEnumeration =
        Enumerated("DirectSoundEnumerateA", DirectSoundEnumerateA(CollectSound, &r));
    return r;
}

std::string ModeName(DWORD depth) {
    // The size is fixed to match the one ProbeDriver passes to ProbeMode3D; the two have to change
    // together.
    return "640x480x" + std::to_string(depth);
}

bool Listed(const Driver &d) {
    // Only the first probe counts, the one at 16 bits. With no probes, because of a failed
    // creation or an untested display, the answer is false.
    return !d.probes.empty() && d.probes.front().capable;
}

Verdict VerdictOf(const Report &r, const Driver &d) {
    // The tests run from the earliest obstacle to the latest: creation, then listed, then not
    // probed, then a failed probe. A listed driver gets an empty verdict.
    if (d.createResult != DD_OK)
        return {"its DirectDraw object cannot be created (" +
                    (d.createDetail.empty() ? "DirectDrawCreate: " + ResultName(d.createResult)
                                            : d.createDetail) +
                    ")",
                d.createAdvice};
    if (Listed(d))
        return {};
    // Also guards the front() below, which must not be called on an empty vector.
    if (!r.switched || d.probes.empty())
        return {"it was not probed (--no-switch)", ""};
    const Probe &p = d.probes.front();
    return {"the " + ModeName(p.depth) + " probe fails (" + p.failedStep + ": " + p.reason + ")",
            p.advice};
}

std::string TextReport(const Report &r) {
    std::string out = "Korvane Setup device report\n\n" + platform::HeaderText(r.switched);
    out += "\nDisplay drivers: " + std::to_string(r.drivers.size()) + "\n";
    if (r.drivers.empty())
        out += r.displayEnumeration.result == DD_OK
                   ? "  none found\n"
                   : EnumerationFailure("DirectDrawEnumerateA", r.displayEnumeration);
    for (size_t i = 0; i < r.drivers.size(); ++i)
        out += DriverText(r, i);
    return out + SoundText(r);
}

std::string JsonReport(const Report &r) {
    json::Array displays, sound;
    for (const Driver &d : r.drivers)
        displays.push_back(DriverJson(r, d));
    // Descriptions go out here as enumerated, whereas "sound_list" holds them after OneLineName,
    // so the two spellings of one device can differ.
    for (const SoundDevice &s : r.soundDevices)
        sound.push_back(json::Object{{"description", s.description},
                                     {"module", s.module},
                                     {"guid", GuidJson(s.guid)},
                                     {"listed_by_setup", s.guid.has_value()}});
    json::Object root{{"format_version", kJsonFormat},
                      {"program_version", KVN_VERSION},
                      {"displays_switched", r.switched}};
    // The platform's members are appended between the version fields and the device lists, so the
    // order of these statements is the order of the members in `root`.
    for (auto &member : platform::HeaderJson())
        root.push_back(std::move(member));
    root.insert(
        root.end(),
        {{"display_enumeration", Outcome(r.displayEnumeration.result, r.displayEnumeration.detail)},
         {"display_drivers", std::move(displays)},
         {"sound_enumeration", Outcome(r.soundEnumeration.result, r.soundEnumeration.detail)},
         {"sound_devices", std::move(sound)},
         {"sound_list", Strings(SetupSoundList(r))}});
    return json::Print(std::move(root));
}

} // namespace report
