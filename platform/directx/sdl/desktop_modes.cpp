// Reading and putting back the X screen layout with RandR, as a display configuration tool does:
// CRTCs that are to change or that do not fit the old screen size are switched off first, then
// the size is set, then each CRTC gets its old mode, place, rotation, outputs and panning back.
// The record of a layout on the X server is the same numbers as text.
#include "platform/directx/sdl/desktop_modes.h"

#include "platform/unix/seal.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

namespace sdldx {
namespace {

// Xlib's default handler ends the process on a protocol error; with this one a refused RandR
// request just has no effect, and Restore finds out by reading the layout again. The handler is
// process-wide, so callers keep the previous one and put it back only after a round trip to the
// server, when the errors of queued requests have come in.
int IgnoreXError(::Display *, XErrorEvent *) {
    return 0;
}

// Panning as RandR gives and takes it; the time stamp is not part of it.
bool SamePanning(const XRRPanning &a, const XRRPanning &b) {
    auto fields = [](const XRRPanning &p) {
        return std::tie(p.left, p.top, p.width, p.height, p.track_left, p.track_top, p.track_width,
                        p.track_height, p.border_left, p.border_top, p.border_right,
                        p.border_bottom);
    };
    return fields(a) == fields(b);
}

// Plain copies of what RandR reports for one CRTC, usable after the Xlib structures are freed. A
// mode of None means the CRTC is switched off.
struct Crtc {
    RRCrtc id;
    RRMode mode;
    int x, y;
    unsigned width, height;
    Rotation rotation;
    std::vector<RROutput> outputs;
    XRRPanning panning{};

    // Both sides must be nonzero. The zeroed default therefore means no panning, and x and y then
    // decide the place.
    bool Pans() const { return panning.width != 0 && panning.height != 0; }
    // A panning CRTC moves with the pointer: its place is the panning area, not where it looks.
    bool operator==(const Crtc &o) const {
        // Width and height take no part in the comparison, and the outputs must match in order as
        // well as in number.
        return id == o.id && mode == o.mode && rotation == o.rotation && outputs == o.outputs &&
               SamePanning(panning, o.panning) && (Pans() || (x == o.x && y == o.y));
    }
    // The part of the screen it needs.
    int Right() const {
        // A CRTC at x 1920 that is 1280 wide needs the screen up to 3200; one that pans over an
        // area from 0 with width 2560 needs 2560, wherever it looks at the moment.
        return Pans() ? static_cast<int>(panning.left + panning.width)
                      : x + static_cast<int>(width);
    }
    int Bottom() const {
        return Pans() ? static_cast<int>(panning.top + panning.height)
                      : y + static_cast<int>(height);
    }
};

// One snapshot of the layout, used for the state to go back to as well as for the state found now.
struct Screen {
    int width = 0, height = 0, mmWidth = 0, mmHeight = 0;
    RROutput primary = None;
    std::vector<Crtc> crtcs;

    // The pointer leads into crtcs, so it holds only while that vector is left alone; null when
    // this snapshot has no such CRTC.
    const Crtc *Find(RRCrtc id) const {
        const auto c =
            std::find_if(crtcs.begin(), crtcs.end(), [&](const Crtc &o) { return o.id == id; });
        return c == crtcs.end() ? nullptr : &*c;
    }
    // The size in millimetres is not compared: it is kept for setting the screen size, and a
    // difference there alone does not count as a changed layout.
    bool operator==(const Screen &o) const {
        return width == o.width && height == o.height && primary == o.primary && crtcs == o.crtcs;
    }
};

// Xlib keeps the screen's size in millimetres as the connection found it when it opened; a
// connection that follows the screen's changes (DesktopLayout::FollowScreenChanges) is brought
// up to date with the events that came since.
void CatchUp(::Display *x) {
    XSync(x, False);
    while (XPending(x)) {
        XEvent e;
        XNextEvent(x, &e);
        XRRUpdateConfiguration(&e);
    }
}

Screen ReadScreen(::Display *x, Window root) {
    CatchUp(x);
    Screen s;
    s.width = DisplayWidth(x, DefaultScreen(x));
    s.height = DisplayHeight(x, DefaultScreen(x));
    s.mmWidth = DisplayWidthMM(x, DefaultScreen(x));
    s.mmHeight = DisplayHeightMM(x, DefaultScreen(x));
    s.primary = XRRGetOutputPrimary(x, root);
    XRRScreenResources *res = XRRGetScreenResourcesCurrent(x, root);
    if (!res)
        return s;
    for (int i = 0; i < res->ncrtc; ++i) {
        XRRCrtcInfo *info = XRRGetCrtcInfo(x, res, res->crtcs[i]);
        if (!info)
            continue;
        Crtc c{res->crtcs[i],
               info->mode,
               info->x,
               info->y,
               info->width,
               info->height,
               info->rotation,
               std::vector<RROutput>(info->outputs, info->outputs + info->noutput),
               {}};
        XRRFreeCrtcInfo(info);
        // A CRTC that is off shows nothing to pan; asking costs a round trip for each of the
        // CRTCs a card has to spare.
        if (c.mode != None)
            if (XRRPanning *p = XRRGetPanning(x, res, c.id)) {
                c.panning = *p;
                c.panning.timestamp = 0;
                XRRFreePanning(p);
            }
        s.crtcs.push_back(std::move(c));
    }
    XRRFreeScreenResources(res);
    return s;
}

// The X server's current screen size; XDisplayWidth keeps what the connection saw at its start.
void ReadScreenSize(::Display *x, Window root, Screen &s) {
    // The root window is as large as the screen, and its attributes come from the server. If the
    // request fails, the size from ReadScreen stays.
    XWindowAttributes a{};
    if (XGetWindowAttributes(x, root, &a)) {
        s.width = a.width;
        s.height = a.height;
    }
}

// ---- the record on the X server: "korvane-setup-layout/2", the test's width and height, the
// RandR change time before the test's switch and once it has switched (0 until then), then the
// screen (size, size in mm, primary output, CRTCs) in numbers, and last the seal of all that
// (platform/unix/seal.h). Any X client may write the property; a record without this user's seal is
// not ours and is never applied, and a record whose change time is not the server's any more is of
// a layout changed since. A test killed before its switch was recorded left only the time before
// it: its layout is put back when the last change came within kSwitchWithinMs of it and the
// screen looks as the test would have left it.

constexpr const char *kRecordProperty = "_KORVANE_SETUP_LAYOUT";
constexpr const char *kRecordTag = "korvane-setup-layout/2";
// Far above any real machine; a record that claims more is garbled, not a layout.
constexpr size_t kRecordMaxCount = 256;

constexpr unsigned long kSwitchWithinMs = 3000;

struct LayoutRecord {
    int width = 0, height = 0;  // the test's mode
    unsigned long before = 0;   // the RandR change time before the test's switch
    unsigned long switched = 0; // ... and of the switch; 0: not known
    Screen screen;
};

// The time of the last change of the screen's configuration (any client's).
unsigned long ChangeTime(::Display *x, Window root) {
    XRRScreenResources *res = XRRGetScreenResourcesCurrent(x, root);
    if (!res)
        return 0;
    const unsigned long time = res->timestamp;
    XRRFreeScreenResources(res);
    return time;
}

std::string RecordText(const Screen &s, int width, int height, unsigned long before,
                       unsigned long switched) {
    std::ostringstream out;
    out << kRecordTag << ' ' << width << ' ' << height << ' ' << before << ' ' << switched << ' '
        << s.width << ' ' << s.height << ' ' << s.mmWidth << ' ' << s.mmHeight << ' ' << s.primary
        << ' ' << s.crtcs.size();
    for (const Crtc &c : s.crtcs) {
        out << ' ' << c.id << ' ' << c.mode << ' ' << c.x << ' ' << c.y << ' ' << c.width << ' '
            << c.height << ' ' << c.rotation << ' ' << c.outputs.size();
        for (RROutput o : c.outputs)
            out << ' ' << o;
        const XRRPanning &p = c.panning;
        for (unsigned v : {p.left, p.top, p.width, p.height, p.track_left, p.track_top,
                           p.track_width, p.track_height})
            out << ' ' << v;
        for (int v : {p.border_left, p.border_top, p.border_right, p.border_bottom})
            out << ' ' << v;
    }
    return out.str();
}

std::optional<LayoutRecord> ParseRecord(const std::string &text) {
    std::istringstream in(text);
    std::string tag;
    LayoutRecord r;
    Screen &s = r.screen;
    size_t crtcs = 0;
    if (!(in >> tag) || tag != kRecordTag ||
        !(in >> r.width >> r.height >> r.before >> r.switched >> s.width >> s.height >> s.mmWidth >>
          s.mmHeight >> s.primary >> crtcs) ||
        crtcs > kRecordMaxCount)
        return std::nullopt;
    for (size_t i = 0; i < crtcs; ++i) {
        Crtc c{};
        size_t outputs = 0;
        if (!(in >> c.id >> c.mode >> c.x >> c.y >> c.width >> c.height >> c.rotation >> outputs) ||
            outputs > kRecordMaxCount)
            return std::nullopt;
        c.outputs.resize(outputs);
        for (RROutput &o : c.outputs)
            in >> o;
        XRRPanning &p = c.panning;
        in >> p.left >> p.top >> p.width >> p.height >> p.track_left >> p.track_top >>
            p.track_width >> p.track_height >> p.border_left >> p.border_top >> p.border_right >>
            p.border_bottom;
        s.crtcs.push_back(std::move(c));
    }
    if (!in || !(in >> std::ws).eof())
        return std::nullopt;
    return r;
}

// The record's text; none when there is no record, empty when it is not text.
std::optional<std::string> ReadRecordText(::Display *x, Window root, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    // The length counts 32-bit units, so up to 262144 bytes are read. The call succeeds for a
    // property that does not exist, too; the type None is what tells.
    if (XGetWindowProperty(x, root, property, 0, 65536, False, XA_STRING, &type, &format, &items,
                           &after, &data) != Success ||
        type == None) {
        if (data)
            XFree(data);
        return std::nullopt;
    }
    std::string text;
    // A property of another type leaves the text empty. ParseRecord refuses that, and
    // RecoverLeftBehind then still removes the property.
    if (type == XA_STRING && format == 8 && data)
        text.assign(reinterpret_cast<const char *>(data), items);
    if (data)
        XFree(data);
    return text;
}

// The swapped comparison covers a rotated output: for a 640 x 480 test, a CRTC of 480 x 640 counts
// as well.
bool TestSized(const Crtc &c, int width, int height) {
    const auto w = static_cast<unsigned>(width), h = static_cast<unsigned>(height);
    return c.mode != None && ((c.width == w && c.height == h) || (c.width == h && c.height == w));
}

// Whether the layout is still the one a test made of `before`: some output runs the test's
// mode where it did not before, and every other output that changed has been switched off (as
// the mode switch does to an output that no longer fits the screen).
bool LooksLikeTest(const Screen &before, const Screen &now, int width, int height) {
    // Say a 640 x 480 test ran on two CRTCs of 1920 x 1080 and 1280 x 1024. Now 640 x 480 and off
    // gives true; 640 x 480 and 1024 x 768 gives false, since somebody must have set the second
    // one. With no change at all the result is false.
    bool switched = false;
    for (const Crtc &c : now.crtcs) {
        const Crtc *old = before.Find(c.id);
        // An unchanged CRTC proves nothing, even if it has the test's size because the desktop ran
        // in that mode before.
        if (old && *old == c)
            continue;
        if (TestSized(c, width, height))
            switched = true;
        else if (c.mode != None)
            return false;
    }
    return switched;
}

class XDesktopLayout : public DesktopLayout {
  public:
    explicit XDesktopLayout(Screen saved) : saved_(std::move(saved)) {}

    RestoreResult Restore(::Display *given) const override {
        ::Display *x = given ? given : XOpenDisplay(nullptr);
        if (!x)
            return {false, "cannot reach the X display to put the desktop mode back"};
        const auto previous = XSetErrorHandler(IgnoreXError);
        const Window root = DefaultRootWindow(x);
        XGrabServer(x);
        Screen now = ReadScreen(x, root);
        ReadScreenSize(x, root, now);
        RestoreResult result{true, "the desktop was already in its mode"};
        const bool changed = !(now == saved_);
        if (changed) {
            Apply(x, root, now);
            result.what = "desktop mode put back";
        }
        XUngrabServer(x);
        XSync(x, False);
        if (changed) {
            Screen after = ReadScreen(x, root);
            ReadScreenSize(x, root, after);
            if (!(after == saved_))
                result = {false, "the desktop layout did not come back (the screen is " +
                                     std::to_string(after.width) + " x " +
                                     std::to_string(after.height) + ")"};
        }
        XSetErrorHandler(previous);
        if (!given)
            XCloseDisplay(x);
        return result;
    }

    std::string ScreenSize() const override {
        return std::to_string(saved_.width) + " x " + std::to_string(saved_.height);
    }

    void Record(int width, int height, bool switched, ::Display *given) const override {
        ::Display *x = given ? given : XOpenDisplay(nullptr);
        if (!x)
            return;
        const unsigned long now = ChangeTime(x, DefaultRootWindow(x));
        if (!switched)
            recordedAt_ = now;
        std::string text = RecordText(saved_, width, height, recordedAt_, switched ? now : 0);
        const std::optional<std::string> seal = userseal::Seal(text);
        if (!seal) { // no key to prove it ours: no record the next start could trust
            if (!given)
                XCloseDisplay(x);
            return;
        }
        text += ' ' + *seal;
        XChangeProperty(x, DefaultRootWindow(x), XInternAtom(x, kRecordProperty, False), XA_STRING,
                        8, PropModeReplace, reinterpret_cast<const unsigned char *>(text.data()),
                        static_cast<int>(text.size()));
        XSync(x, False); // on the server before the switch
        if (!given)
            XCloseDisplay(x);
    }

  private:
    // Works from the snapshot taken before any change, so now does not show what the first loop
    // switches off; the set off keeps track of that. The result is not reported, as Restore reads
    // the layout again.
    void Apply(::Display *x, Window root, const Screen &now) const {
        XRRScreenResources *res = XRRGetScreenResourcesCurrent(x, root);
        if (!res)
            return;
        // A CRTC that is to change, or that would not fit the old size, goes off first.
        std::set<RRCrtc> off;
        for (const Crtc &c : now.crtcs) {
            const Crtc *old = saved_.Find(c.id);
            const bool changes = !old || !(*old == c);
            // With an old width of 1280, a CRTC that reaches to 1920 does not fit.
            const bool fits = c.Right() <= saved_.width && c.Bottom() <= saved_.height;
            if (c.mode != None && (changes || !fits)) {
                XRRSetCrtcConfig(x, res, c.id, CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0);
                off.insert(c.id);
            }
        }
        // The server refuses a size that an active CRTC sticks out of, and a CRTC that sticks out
        // of the screen. The size therefore changes after the switching off and before the
        // switching on.
        if (now.width != saved_.width || now.height != saved_.height)
            XRRSetScreenSize(x, root, saved_.width, saved_.height, saved_.mmWidth, saved_.mmHeight);
        for (const Crtc &old : saved_.crtcs) {
            const Crtc *c = now.Find(old.id);
            // A CRTC that already matches must still be set again if the first loop switched it
            // off because it did not fit.
            if (c && *c == old && !off.count(old.id))
                continue;
            if (old.mode == None && (!c || c->mode == None))
                continue;
            XRRSetCrtcConfig(x, res, old.id, CurrentTime, old.x, old.y, old.mode, old.rotation,
                             const_cast<RROutput *>(old.outputs.data()),
                             static_cast<int>(old.outputs.size()));
            // Also done when the CRTC pans now but did not before: the saved zeros then turn the
            // panning off. XRRSetPanning takes a non-const pointer, hence the copy.
            if (old.mode != None && (old.Pans() || (c && c->Pans()))) {
                XRRPanning p = old.panning;
                XRRSetPanning(x, res, old.id, &p);
            }
        }
        if (now.primary != saved_.primary)
            XRRSetOutputPrimary(x, root, saved_.primary);
        XRRFreeScreenResources(res);
    }

    Screen saved_;
    mutable unsigned long recordedAt_ = 0; // the change time when the record was first written
};

} // namespace

// XOpenDisplay with null goes by the DISPLAY variable. The pointer is only compared with null
// after the close, never used.
bool XDisplayReachable() {
    ::Display *x = XOpenDisplay(nullptr);
    if (x)
        XCloseDisplay(x);
    return x != nullptr;
}

// Without a reachable display the answer is false, the same as for an ordinary X server.
bool XServerIsXwayland() {
    ::Display *x = XOpenDisplay(nullptr);
    if (!x)
        return false;
    // Newer Xwayland has an extension of its name; older ones name their RandR outputs so.
    int opcode = 0, event = 0, error = 0;
    bool xwayland = XQueryExtension(x, "XWAYLAND", &opcode, &event, &error);
    if (!xwayland && XRRQueryExtension(x, &event, &error)) {
        const auto previous = XSetErrorHandler(IgnoreXError);
        if (XRRScreenResources *res = XRRGetScreenResourcesCurrent(x, DefaultRootWindow(x))) {
            for (int i = 0; i < res->noutput && !xwayland; ++i)
                if (XRROutputInfo *info = XRRGetOutputInfo(x, res, res->outputs[i])) {
                    // Searching backwards from position 0 makes this a prefix test: "XWAYLAND0"
                    // matches, "HDMI-1" does not.
                    xwayland = std::string(info->name, static_cast<size_t>(info->nameLen))
                                   .rfind("XWAYLAND", 0) == 0;
                    XRRFreeOutputInfo(info);
                }
            XRRFreeScreenResources(res);
        }
        XSync(x, False);
        XSetErrorHandler(previous);
    }
    XCloseDisplay(x);
    return xwayland;
}

// A given connection is used and left open; without one, a connection is opened just for this.
void DesktopLayout::ForgetRecord(::Display *given) {
    ::Display *x = given ? given : XOpenDisplay(nullptr);
    if (!x)
        return;
    // True means the atom is not created if it is missing. None then shows that no record was ever
    // written on this server.
    const Atom property = XInternAtom(x, kRecordProperty, True);
    if (property != None)
        XDeleteProperty(x, DefaultRootWindow(x), property);
    XSync(x, False);
    if (!given)
        XCloseDisplay(x);
}

std::string DesktopLayout::RecoverLeftBehind(::Display *given) {
    ::Display *x = given ? given : XOpenDisplay(nullptr);
    if (!x)
        return "";
    const Window root = DefaultRootWindow(x);
    const Atom property = XInternAtom(x, kRecordProperty, True);
    const std::optional<std::string> text =
        property == None ? std::nullopt : ReadRecordText(x, root, property);
    std::string what;
    if (text) {
        const auto previous = XSetErrorHandler(IgnoreXError);
        const size_t last = text->rfind(' ');
        const bool ours =
            last != std::string::npos && userseal::Sealed(std::string_view(*text).substr(0, last),
                                                          std::string_view(*text).substr(last + 1));
        const std::optional<LayoutRecord> record =
            ours ? ParseRecord(text->substr(0, last)) : std::nullopt;
        Screen now = ReadScreen(x, root);
        ReadScreenSize(x, root, now);
        if (!ours) {
            // Another user's or another client's: neither applied nor removed.
            what = "the X server holds a record of a screen layout that no Korvane Setup "
                   "program of this user made: it is left alone";
        } else if (record && !(now == record->screen)) {
            // Put back only what nothing changed since the test switched: the server's change
            // time is still the one the test recorded.
            const XDesktopLayout layout(record->screen);
            const unsigned long changed = ChangeTime(x, root);
            const bool untouched =
                record->switched
                    ? changed == record->switched
                    : changed > record->before && changed - record->before <= kSwitchWithinMs &&
                          LooksLikeTest(record->screen, now, record->width, record->height);
            if (untouched) {
                const RestoreResult restored = layout.Restore(x);
                what = restored.ok ? "a display test that was killed left the screen switched; its "
                                     "layout was put back first (" +
                                         layout.ScreenSize() + ")"
                                   : "a display test that was killed left the screen switched, "
                                     "and its layout could not be put back: " +
                                         restored.what;
            } else {
                what = "a display test that was killed left a record of the layout (" +
                       layout.ScreenSize() +
                       "), but the layout was changed since: " + "it is left as it is";
            }
        }
        // A record of ours goes once it is dealt with (also a garbled one, or one whose
        // layout is back already, without a word).
        if (ours)
            XDeleteProperty(x, root, property);
        XSync(x, False);
        XSetErrorHandler(previous);
    }
    if (!given)
        XCloseDisplay(x);
    return what;
}

std::string DesktopLayout::LeftBehindRecord(::Display *given) {
    ::Display *x = given ? given : XOpenDisplay(nullptr);
    if (!x)
        return "";
    const Atom property = XInternAtom(x, kRecordProperty, True);
    const bool found = property != None && ReadRecordText(x, DefaultRootWindow(x), property);
    if (!given)
        XCloseDisplay(x);
    return found ? "the X server holds a record of a screen layout that a display test left; "
                   "it is not looked at without display tests"
                 : "";
}

std::unique_ptr<DesktopLayout> DesktopLayout::Read(::Display *given) {
    ::Display *x = given ? given : XOpenDisplay(nullptr);
    if (!x)
        return nullptr;
    int event = 0, error = 0, major = 0, minor = 0;
    std::unique_ptr<DesktopLayout> layout;
    if (XRRQueryExtension(x, &event, &error) && XRRQueryVersion(x, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 3))) {
        const auto previous = XSetErrorHandler(IgnoreXError);
        Screen s = ReadScreen(x, DefaultRootWindow(x));
        ReadScreenSize(x, DefaultRootWindow(x), s);
        layout = std::make_unique<XDesktopLayout>(std::move(s));
        XSync(x, False);
        XSetErrorHandler(previous);
    }
    if (!given)
        XCloseDisplay(x);
    return layout;
}

void DesktopLayout::FollowScreenChanges(::Display *x) {
    int event = 0, error = 0;
    if (x && XRRQueryExtension(x, &event, &error))
        XRRSelectInput(x, DefaultRootWindow(x), RRScreenChangeNotifyMask);
}

std::string DesktopLayout::ChangeStamp(::Display *x) {
    int event = 0, error = 0;
    if (!x || !XRRQueryExtension(x, &event, &error))
        return "";
    XRRScreenResources *res = XRRGetScreenResourcesCurrent(x, DefaultRootWindow(x));
    if (!res)
        return "";
    const std::string stamp =
        std::to_string(res->timestamp) + " " + std::to_string(res->configTimestamp);
    XRRFreeScreenResources(res);
    return stamp;
}

} // namespace sdldx
