// The form framework's rules, the same on every window system: the peers only show.
#include "platform/vcl/forms.h"

#include "platform/vcl/peers.h"

#include <algorithm>

// Forms and controls keep captions, entries and hints themselves and pass changes on to peers that
// show them; picks and clicks come back through callbacks into DispatchEvent. A form makes its
// peer first, because its controls get their own peers from it and their positions from the form's
// scale. Once the controls exist, Loaded hands their peers over in tab order and runs OnCreate.
TApplication *Application = new TApplication;

namespace {
constexpr int kItemHeight = 13;
constexpr int kDesignTextHeight = 13;
constexpr int kDesignPixelsPerInch = 96;

vcl::Bounds Scaled(const TForm *form, int left, int top, int width, int height) {
    // Edges are scaled, not sizes, so that neighbours stay neighbours.
    const int l = form->Scale(left), t = form->Scale(top);
    // At a ratio of 16/13, left 10 and width 10 become left 12 and width 25 - 12 = 13, which meets
    // a neighbour designed at 20; scaling the width alone would give 12 and a gap.
    return {l, t, form->Scale(left + width) - l, form->Scale(top + height) - t};
}
} // namespace

// ---- TControl

TControl::TControl(TForm *owner, std::unique_ptr<vcl::ControlPeer> peer)
    : owner_(owner), peer_(std::move(peer)) {
    // The form owns the control from here on, so it must come from new and nobody else may delete
    // it.
    owner->controls_.emplace_back(this);
}

TControl::~TControl() = default;

bool TControl::Enabled() const {
    return peer_->Enabled();
}

void TControl::SetEnabled(bool enabled) {
    peer_->SetEnabled(enabled);
}

void TControl::SetHint(const AnsiString &hint) {
    hint_ = hint;
    peer_->SetHint(hint);
}

// ---- TStrings

int TStrings::Add(const AnsiString &text) {
    entries_.reserve(entries_.size() + 1); // nothing is shown that could not be kept
    const int selected = box_->Selected();
    box_->Append(text);
    entries_.push_back(text);
    // Adding an entry must not change the choice, so a selection that Append moved is set back.
    if (box_->Selected() != selected)
        box_->Select(selected);
    return Count() - 1;
}

void TStrings::Clear() {
    box_->Clear();
    entries_.clear();
}

AnsiString TStrings::Strings(int index) const {
    if (index < 0 || index >= Count())
        return {};
    return entries_[static_cast<size_t>(index)];
}

// ---- TComboBox

TComboBox::TComboBox(TForm *owner, int left, int top, int width, int height)
    : TControl(owner, owner->Peer()->NewComboBox(Scaled(owner, left, top, width, height),
                                                 owner->Scale(kItemHeight))),
      items_(Box()) {
    // OnChange is read when a pick arrives, so a handler assigned after construction is still
    // called.
    Box()->Picked = [this] { DispatchEvent(OnChange, this); };
}

vcl::ComboPeer *TComboBox::Box() const {
    return static_cast<vcl::ComboPeer *>(Peer());
}

int TComboBox::ItemIndex() const {
    const int index = Box()->Selected();
    // The box can be ahead of the entries inside Add, between Append and push_back; an index
    // without an entry counts as no selection.
    return index >= 0 && index < items_.Count() ? index : -1;
}

void TComboBox::SetItemIndex(int index) {
    if (index == ItemIndex())
        return;
    Box()->Select(index >= 0 && index < items_.Count() ? index : -1);
}

void TComboBox::SetLabel(TPanel *panel) {
    label_ = panel;
    Box()->SetLabel(panel ? panel->Peer() : nullptr, panel ? panel->Caption() : AnsiString(),
                    panel ? panel->Hint() : AnsiString());
}

// ---- TPanel, TBevel, TImage, TBitBtn

TPanel::TPanel(TForm *owner, int left, int top, int width, int height, const AnsiString &caption)
    : TControl(owner, owner->Peer()->NewPanel(Scaled(owner, left, top, width, height), caption)),
      caption_(caption) {}

TBevel::TBevel(TForm *owner, int left, int top, int width, int height)
    : TControl(owner, owner->Peer()->NewBevel(Scaled(owner, left, top, width, height))) {}

TImage::TImage(TForm *owner, int left, int top, int width, int height, const AnsiString &resource)
    : TControl(owner, owner->Peer()->NewImage(Scaled(owner, left, top, width, height), resource)) {}

TBitBtn::TBitBtn(TForm *owner, int left, int top, int width, int height, const AnsiString &caption)
    : TControl(owner, owner->Peer()->NewButton(Scaled(owner, left, top, width, height), caption)),
      caption_(caption) {
    static_cast<vcl::ButtonPeer *>(Peer())->Clicked = [this] { DispatchEvent(OnClick, this); };
}

// ---- TForm

TForm::TForm() : peer_(vcl::NewFormPeer(this)) {
    // At another resolution the font grows with it, and the layout with the font's height.
    if (peer_->PixelsPerInch() != kDesignPixelsPerInch && peer_->TextHeight() > 0) {
        scaleNumerator_ = peer_->TextHeight();
        scaleDenominator_ = kDesignTextHeight;
    }
}

TForm::~TForm() {
    // Done before the window closes, so that MainForm() no longer gives out a form being
    // destroyed.
    if (Application)
        Application->FormDestroyed(this);
    // The window goes first: while it closes, its controls may still be asked about.
    peer_.reset();
    controls_.clear();
}

int TForm::Scale(int value) const {
    if (scaleNumerator_ == scaleDenominator_)
        return value;
    // Rounded to the nearest pixel, halves away from zero.
    const long long n = static_cast<long long>(value) * scaleNumerator_;
    const long long half = scaleDenominator_ / 2;
    // Division truncates toward zero, so a negative value is negated before the half is added: -10
    // at 16/13 gives -(166 / 13) = -12, the mirror of 10.
    return static_cast<int>(n >= 0 ? (n + half) / scaleDenominator_
                                   : -((-n + half) / scaleDenominator_));
}

void TForm::SetCaption(const AnsiString &caption) {
    caption_ = caption;
    peer_->SetCaption(caption);
}

void TForm::SetPlacement(int left, int top, int clientWidth, int clientHeight) {
    // Only the client size is scaled; left and top reach the peer as given.
    peer_->SetPlacement(left, top, Scale(clientWidth), Scale(clientHeight));
}

void TForm::Loaded() {
    // Tab order first, by number; controls without one keep their creation order after them.
    std::vector<TControl *> ordered;
    for (const auto &c : controls_)
        ordered.push_back(c.get());
    std::stable_sort(ordered.begin(), ordered.end(), [](TControl *a, TControl *b) {
        // Orders -1, 2, 0, -1 come out as 0, 2, -1, -1: two negative orders compare as equal, and
        // the stable sort leaves them in creation order.
        return a->TabOrder() >= 0 && (b->TabOrder() < 0 || a->TabOrder() < b->TabOrder());
    });
    std::vector<vcl::ControlPeer *> peers;
    for (TControl *c : ordered)
        peers.push_back(c->Peer());
    peer_->Loading(peers);
    // An error thrown by OnCreate is caught and shown in DispatchEvent, so the peer's Loaded still
    // follows.
    DispatchEvent(OnCreate, this);
    peer_->Loaded();
}

void TForm::Show() {
    peer_->Show();
}

void TForm::Close() {
    peer_->Close();
}
