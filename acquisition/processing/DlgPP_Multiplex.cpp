/*
 * Runs a dialog bar that holds up to three image copies, each with its own intensity window,
 * palette and small preview, and turns them into one result image. Images arrive through the
 * hooks: SetImages fills empty slots, FillSlot picks an opening window, and RefreshPreview renders
 * the preview. In modes 0 and 1 a change of window or palette ends in ApplyComposite, which adds
 * the result to the document once and then replaces it under the same index. Mode 2 is a paste
 * tool instead, copying marked areas into a working copy of the third image. Timers hold back
 * costly rebuilding while the user types or drags, and FreeImages brings the shared state back to
 * empty.
 */
#include "acquisition/processing/DlgPP_Multiplex.h"

#include "acquisition/processing/Dlg_PseudoColor.h"
#include "acquisition/processing/MarkerPaste.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/ui/TransparentControls.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/resources/Resources.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/DialogDefs.h"
#include "platform/ui/WinMessages.h"
#include "platform/ui/WindowDC.h"

#include <algorithm>
#include <cstring>
#include <utility>

using oz::processing::BuildComposite;
using oz::processing::CompositeStatus;
using oz::processing::CosineRamp;
using oz::processing::SCompositeSlot;
using oz::processing::ScaleValue;
using oz::processing::ScaleX;

IMPLEMENT_DYNAMIC(CDlgPP_Multiplex, CBDialog)

namespace {

// Colours of the bar by their numbers in the colour definitions.
constexpr uint32_t kTextStatic = 153, kCurveColour = 154, kMinimumColour = 156, kMaximumColour = 157,
                   kBlueFrame = 616, kTrackerColours[2] = {628, 629};
// The scale is painted column by column over this width, and GetScaleRect cuts its rectangle to it
// whatever the width of the frame control. Mouse positions are clamped against the same number.
constexpr int kScaleWidth = 256;
// The program's button face: picture, key colour and caption colour.
constexpr uint32_t kButtonFace = 154, kButtonKey = 147, kButtonText = 159;
// The paste tool titles its previews: blot marker, optional image, blot signal.
constexpr uint32_t kPreviewTitles[3] = {823, 653, 824};
// GetPreviewRect takes this height off the preview in mode 2 and PaintPasteAreas puts the title
// into the strip left free, so both depend on the one value.
constexpr int kTitleHeight = 16;

// Tells whether an image has 24 bits per pixel. FillSlot refuses such an image as a source,
// because windows and palettes work on single grey levels; a null pointer counts as not colour.
bool IsColour(const CBaseDib* image)
{
    return image && image->GetBitCount() == 24;
}

} // namespace

CDlgPP_Multiplex::CDlgPP_Multiplex(CWnd* pParent) : CBDialog(IDD, pParent, 220) {}

CDlgPP_Multiplex::~CDlgPP_Multiplex()
{
    FreeImages();
}

// Sets where the slot's image comes from. FillSlot reads this index, so it has to be set before
// SetImages; a slot that already holds an image keeps it, and a slot number outside 0 to 2 is
// ignored.
void CDlgPP_Multiplex::SetImageIndex(int slot, int index)
{
    if (slot >= 0 && slot < 3)
        m_sourceIndex[size_t(slot)] = index;
}

int CDlgPP_Multiplex::GetImageIndex(int slot) const
{
    return slot >= 0 && slot < 3 ? m_sourceIndex[size_t(slot)] : -1;
}

const CBaseDib* CDlgPP_Multiplex::GetSlotImage(int slot) const
{
    return slot >= 0 && slot < 3 ? m_slots[size_t(slot)].image.get() : nullptr;
}

// Gives the number of grey levels on which the slot's window is measured. The result is never
// below 2, which leaves room for a maximum above the minimum, and an empty slot answers 256.
int CDlgPP_Multiplex::LevelsOf(int slot) const
{
    const CBaseDib* image = GetSlotImage(slot);
    return image ? std::max(2, image->GetNumLevels()) : 256;
}

BOOL CDlgPP_Multiplex::OnInitDialog()
{
    CBDialog::OnInitDialog();
    m_palettes = oz::processing::OpeningPalettes(m_mode);
    if (m_mode == 1) {
        // The colour dialog is created at the first opening only and used again when the bar is
        // reopened. It is told to notify this window, and OnWndMsg handles those messages as
        // kDesignChanged.
        if (!m_pPseudo) {
            m_pPseudo = std::make_unique<CDlg_PseudoColor>(0, 255, false, this);
            m_pPseudo->SetFlatEnd(true);
            m_pPseudo->SetNotifyWindow(this);
            m_pPseudo->LoadWorkingDesign(false, -1);
        }
        // The signal's palette has to be read after the working design is loaded, and it replaces
        // the opening palette set just above.
        m_pPseudo->GetColorTable(m_palettes[1].data(), true);
    }
    for (int id : {IDC_MIN_SPIN, IDC_MAX_SPIN})
        if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(id)))
            spin->SetBuddy(GetDlgItem(id == IDC_MIN_SPIN ? IDC_MIN_EDIT : IDC_MAX_EDIT));
    // A bar opened again takes its controls afresh (the earlier window's are gone).
    for (size_t i = 0; i < m_labels.size(); ++i) {
        m_labels[i].reset();
        auto label = std::make_unique<CTransparentStatic>();
        // Ownership passes to the member only when the subclassing worked. Otherwise the wrapper
        // is destroyed at the end of the loop pass and the plain control stays as it is.
        if (SubclassDlgItem(i == 0 ? IDC_MIN_LABEL : IDC_MAX_LABEL, label.get())) {
            label->SetTextColor(oz::toolkit::SkinColour(kTextStatic));
            m_labels[i] = std::move(label);
        }
    }
    // Default wears the program's button face: the picture with its key
    // colour, the caption over it in the bars' button text colour.
    m_default.reset();
    {
        auto button = std::make_unique<CKDButton>();
        if (SubclassDlgItem(IDC_DEFAULT, button.get())) {
            // Without the picture the button keeps its ordinary face, but it still gets the
            // transparent background and the text colour below.
            if (!oz::res::LoadBitmapResource(kButtonFace).isNull()) {
                const COLORREF key = oz::toolkit::SkinColour(kButtonKey);
                button->SetBitmaps(kButtonFace, key, kButtonFace, key);
                button->SetCaptionOverFace(true);
                button->SetNoBorder(true);
            }
            button->DrawTransparent();
            button->SetTransparentBackground(true);
            SetButtonTextColor(*button, oz::toolkit::SkinColour(kButtonText));
            m_default = std::move(button);
        }
    }
    // The bar paints the previews and the scale where their frames lie.
    for (int id : {IDC_PREVIEW0, IDC_PREVIEW0 + 1, IDC_PREVIEW0 + 2})
        if (CWnd* frame = GetDlgItem(id))
            frame->ShowWindow(SW_HIDE);
    // The paste tool reuses this dialog: its slider gets pictures, two buttons get other captions,
    // and the buttons for pasting and cancelling become visible.
    if (m_mode == 2) {
        m_threshold.SetBitmapChannel(213, 214, TRUE);
        m_threshold.SetBitmapThumb(215, 216, TRUE);
        if (CWnd* paste = GetDlgItem(IDC_PASTE))
            paste->SetWindowText(oz::toolkit::LoadText(835));
        if (CWnd* ok = GetDlgItem(IDC_CLOSE))
            ok->SetWindowText(oz::toolkit::LoadText(346));
        ShowItem(IDC_PASTE, true);
        ShowItem(IDC_CANCEL_BUTTON, true);
    }
    m_drag = Drag::None;
    ShowWindowControls(false);
    return TRUE;
}

void CDlgPP_Multiplex::DoDataExchange(CDataExchange* pDX)
{
    CBDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_THRESHOLD, m_threshold);
}

// Does nothing when the window or the control does not exist, so callers such as TakePasteImages
// may run before the bar is opened.
void CDlgPP_Multiplex::ShowItem(int id, bool show)
{
    if (CWnd* item = GetSafeHwnd() ? GetDlgItem(id) : nullptr)
        item->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CDlgPP_Multiplex::OnDestroy()
{
    KillTimer(kOffsetTimer);
    KillTimer(kTypingTimer);
    KillTimer(kDragTimer);
    CBDialog::OnDestroy();
}

// Shows or hides the controls for the minimum and maximum together with the painted scale, which
// OnPaint draws only while m_windowShown is set.
void CDlgPP_Multiplex::ShowWindowControls(bool show)
{
    if (!GetSafeHwnd())
        return;
    // The paste tool has no intensity window to set, so a request to show these controls is turned
    // into hiding them in mode 2.
    show = show && m_mode != 2;
    for (int id : {IDC_MIN_LABEL, IDC_MIN_EDIT, IDC_MIN_SPIN, IDC_MAX_LABEL, IDC_MAX_EDIT, IDC_MAX_SPIN, IDC_DEFAULT})
        if (CWnd* item = GetDlgItem(id))
            item->ShowWindow(show ? SW_SHOW : SW_HIDE);
    m_windowShown = show;
    Invalidate();
    // The paste tool's button shares the number of "Pseudo colors".
    if (m_mode != 2)
        ShowItem(IDC_PSEUDO, show && m_mode == 1 && m_selectedSlot == 1);
}

// The names only tell which slots should be filled: an empty name skips its slot. The image comes
// from the stored source index and the displayed name from the copyImage hook. Filled slots are
// left alone, so repeated calls add images without losing the windows already set.
void CDlgPP_Multiplex::SetImages(const QString& first, const QString& second, const QString& third)
{
    const QString names[3] = {first, second, third};
    const int used = m_mode == 1 ? 2 : 3;
    for (int i = 0; i < used; ++i)
        if (!m_slots[size_t(i)].image && !names[i].isEmpty())
            FillSlot(i);
    if (m_mode == 2)
        TakePasteImages();
    if (GetSafeHwnd())
        Invalidate();
    // While the drag timer is pending, the composite is left to that timer or to the release of
    // the mouse button, which build it anyway.
    if (!m_dragTimerPending)
        ApplyComposite();
}

// Takes a private copy of the source image and prepares its window, palette, name and preview. The
// slot is changed only after the copy has passed all checks, so a missing hook, a failed copy or a
// colour image leaves it as it was.
void CDlgPP_Multiplex::FillSlot(int slot)
{
    const int index = m_sourceIndex[size_t(slot)];
    if (!m_hooks.copyImage || index < 0)
        return;
    auto copy = std::make_unique<CBaseDib>();
    QString name;
    oz::processing::SlotPalette own{};
    bool hasPalette = false;
    if (!m_hooks.copyImage(index, *copy, name, own, hasPalette) || copy->IsEmpty())
        return;
    if (IsColour(copy.get())) {
        if (m_hooks.showMessage)
            m_hooks.showMessage(kTextColourImage);
        return;
    }
    SSlot& s = m_slots[size_t(slot)];
    // The polarity has to be remembered before mode 0 clears it on the copy. Paste later compares
    // this stored value with the polarity of the result.
    s.inverted = copy->IsInverted();
    if (m_mode == 0)
        copy->SetInverted(false);
    if (m_mode == 1 && slot == 0) {
        if (hasPalette)
            m_palettes[0] = own;
        // This comes after the image's own palette was taken, so for an inverted sample the ramp
        // between white and black wins over it.
        if (s.inverted)
            m_palettes[0] = CosineRamp(RGB(255, 255, 255), RGB(0, 0, 0));
    }
    // The paste tool shows each image through its own palette.
    if (m_mode == 2 && hasPalette)
        m_palettes[size_t(slot)] = own;
    // The automatic window of the copy (the sample of the bioluminescence
    // tool keeps its whole range).
    int low = 0, high = std::max(2, copy->GetNumLevels()) - 1;
    // The exception leaves the range from 0 to the top level. For 256 levels that is 0 to 255.
    if (!(m_mode == 1 && slot == 0))
        copy->SuggestWindow(low, high);
    // Keeps the maximum above the minimum even when the suggestion collapses to one level: a
    // window of 40 to 40 becomes 40 to 41.
    if (high <= low)
        high = low + 1;
    s.low = low;
    s.high = high;
    // The image has to be in place before RefreshPreview runs, which would otherwise leave the
    // preview empty.
    s.image = std::move(copy);
    m_slotNames[size_t(slot)] = name;
    RefreshPreview(slot);
}

// Renders the slot in two steps: the window maps the image to display levels, then the palette
// colours these into a 24-bit picture. The old preview is freed first, so after an early return it
// is empty and OnPaint skips it rather than showing an outdated picture.
void CDlgPP_Multiplex::RefreshPreview(int slot)
{
    SSlot& s = m_slots[size_t(slot)];
    s.preview.Free();
    if (!s.image)
        return;
    // The paste tool shows the blot signal as pasted so far.
    const CBaseDib* shown = m_mode == 2 && slot == 2 && m_pTarget ? m_pTarget.get() : s.image.get();
    CBaseDib display;
    if (!oz::processing::MakeWindowDisplay(*shown, s.low, s.high, display))
        return;
    if (!s.preview.Create(24, 0, display.GetWidth(), display.GetHeight()))
        return;
    // An inverted first image is previewed through the complement of its palette.
    oz::processing::SlotPalette palette = m_palettes[size_t(slot)];
    // Only the local copy of the palette is changed, with each byte replaced by its complement,
    // for instance 200 by 55. In mode 0 this does not apply, as FillSlot has cleared the inverted
    // flag of the copy.
    if (slot == 0 && s.image->IsInverted())
        for (uint8_t& byte : palette)
            byte = uint8_t(255 - byte);
    s.preview.Fill(0);
    s.preview.PaintIntoColour(display, palette.data());
    // Only the slot's own preview is marked for repainting, without erasing the background, which
    // keeps the rest of the bar steady while a marker is dragged.
    if (GetSafeHwnd()) {
        const CRect r = GetPreviewRect(slot);
        InvalidateRect(&r, FALSE);
    }
}

void CDlgPP_Multiplex::BuildMultiplexImage(const QString& first, const QString& second, const QString& third)
{
    SetImages(first, second, third);
}

// Drops the copies, previews and names and resets the paste state, the selection and any drag. The
// image already handed to the document is not touched; with the index back at -1 the next result
// is added as a new one. A caller that still needs the index must save it first, as EndPaste does.
// The source indices and palettes stay.
void CDlgPP_Multiplex::FreeImages()
{
    for (SSlot& s : m_slots) {
        s.image.reset();
        s.preview.Free();
    }
    for (auto& name : m_slotNames)
        name.clear();
    m_pResult.reset();
    m_pTarget.reset();
    m_pUndo.reset();
    m_pasted = false;
    m_repasteSuppressed = false;
    m_secondaryOffsets = {};
    m_areaOffsets = {};
    m_resultIndex = -1;
    m_selectedSlot = -1;
    m_drag = Drag::None;
    ShowWindowControls(false);
}

// Takes up moved source areas and repaints when something changed or when the caller forces it.
void CDlgPP_Multiplex::RefreshIfChanged(bool force)
{
    // The threshold is measured again only when an area moved, so that the
    // user's slider stays where it is while the mouse merely passes.
    if (FollowTrackers()) {
        // The threshold belongs to the marker used alone, so it is not measured again once an
        // optional image is loaded or while there is no result.
        if (!m_slots[1].image && m_resultIndex >= 0) {
            ComputeThreshold();
            // The offset the user was typing gave way to the new one.
            m_repasteSuppressed = true;
        }
        force = true;
    }
    if (force && GetSafeHwnd())
        Invalidate();
}

// The paste rectangles in the blot signal follow the areas drawn in the
// sources, scaled by the width ratio. The marker's follows in place and size
// while the marker is selected and otherwise takes only the new size; the
// optional image's follows only while that image is selected. True when an
// area changed.
bool CDlgPP_Multiplex::FollowTrackers()
{
    if (m_mode != 2 || !m_pTarget || !m_hooks.sourceArea)
        return false;
    bool changed = false;
    for (int i = 0; i < 2; ++i) {
        const CBaseDib* source = m_slots[size_t(i)].image.get();
        RECT area{0, 0, 0, 0};
        // When the hook reports no area for a source, its stored area, shifts and paste rectangle
        // stay as they were.
        if (!source || !m_hooks.sourceArea(m_sourceIndex[size_t(i)], area))
            continue;
        // The shifts of the source area, times the result's scale for it.
        int top = 0, bottom = 0;
        if (m_hooks.sourceOffsets)
            m_hooks.sourceOffsets(m_sourceIndex[size_t(i)], top, bottom);
        // With a source 500 pixels wide and a signal 1000 pixels wide the scale is 2, and a shift
        // of 7 becomes 14. The division is guarded against a width of zero.
        const double scale = double(m_pTarget->GetWidth()) / std::max(1, int(source->GetWidth()));
        const std::array<int, 2> offsets{int(top * scale), int(bottom * scale)};
        // The unscaled shifts are compared as well, because the cut to whole pixels can hide a
        // move: at a scale of 0.5 shifts of 2 and 3 both become 1, yet the outline in the source
        // preview has to be redrawn.
        if (offsets != m_secondaryOffsets[size_t(i)] || m_areaOffsets[size_t(i)] != std::array<int, 2>{top, bottom}) {
            m_secondaryOffsets[size_t(i)] = offsets;
            m_areaOffsets[size_t(i)] = {top, bottom};
            changed = true;
        }
        // The shifts have been handled by now, so an unchanged rectangle needs no further work and
        // the paste rectangle keeps its place.
        if (std::memcmp(&area, &m_areas[size_t(i)], sizeof area) == 0)
            continue;
        m_areas[size_t(i)] = area;
        changed = true;
        const RECT scaled = oz::processing::ScaleRectInto(area, source->GetWidth(), m_pTarget->GetWidth());
        RECT& secondary = m_secondary[size_t(i)];
        if (m_selectedSlot == i) {
            secondary = scaled;
        } else if (i == 0) {
            // The top left corner stays and only the size follows: with the left edge at 100 and a
            // scaled width of 40 the right edge becomes 140.
            secondary.right = secondary.left + (scaled.right - scaled.left);
            secondary.bottom = secondary.top + (scaled.bottom - scaled.top);
        }
    }
    return changed;
}

// Builds the result of modes 0 and 1 from the current windows and palettes and hands it to the
// document. In mode 2 it returns at once, because Paste and UndoPaste write the result themselves.
void CDlgPP_Multiplex::ApplyComposite()
{
    if (m_mode == 2)
        return;
    std::array<SCompositeSlot, 3> inputs;
    for (int i = 0; i < 3; ++i) {
        const SSlot& s = m_slots[size_t(i)];
        // The inputs only borrow the images and palettes of the slots, so they are good for this
        // one call and must not be kept.
        inputs[size_t(i)] = SCompositeSlot{s.image.get(), s.low, s.high, m_palettes[size_t(i)].data()};
    }
    // Mode 1 combines two images only, so the third input is kept out of the build whatever its
    // slot holds.
    if (m_mode == 1)
        inputs[2].image = nullptr;
    // The build goes into a new image. If it fails, the earlier result and the document's copy of
    // it remain as they are.
    auto result = std::make_unique<CBaseDib>();
    const CompositeStatus status = BuildComposite(m_mode, inputs, *result);
    if (status == CompositeStatus::ColourImage && m_hooks.showMessage)
        m_hooks.showMessage(kTextColourImage);
    if (status != CompositeStatus::Built)
        return;
    m_pResult = std::move(result);
    SResultRecord record;
    auto part = [this](int text, int slot) { return LabelledName(text, slot); };
    if (m_mode == 0) {
        // The record names the images that went into the result. Mode 0 lists only the filled
        // slots, with text numbers 568 to 570 for slots 0 to 2; mode 1 names its two images
        // separately.
        record.auditAction = 12;
        for (int i = 0; i < 3; ++i)
            if (m_slots[size_t(i)].image)
                record.second += part(568 + i, i);
    } else {
        record.auditAction = 13;
        record.first = part(511, 0);
        record.second = part(578, 1);
    }
    if (m_resultIndex == -1) {
        // A document that holds twelve images refuses it: the index stays
        // -1 and the next change tries again.
        if (m_hooks.addResult)
            m_resultIndex = m_hooks.addResult(*m_pResult, record);
    } else if (m_hooks.replaceResult) {
        m_hooks.replaceResult(m_resultIndex, *m_pResult, record);
    }
}

// ---------------------------------------------------------------- selection and window

CRect CDlgPP_Multiplex::GetPreviewRect(int slot) const
{
    // An empty slot yields an empty rectangle, so mouse clicks miss it and the painting code
    // passes over it.
    const CBaseDib* image = GetSlotImage(slot);
    if (!image)
        return CRect(0, 0, 0, 0);
    CRect r = FrameRect(IDC_PREVIEW0 + slot);
    r.DeflateRect(2, 2);
    if (m_mode == 2)
        r.bottom -= kTitleHeight;   // the title under the preview
    const SIZE size = oz::processing::PreviewSize(r.Width(), image->GetWidth(), image->GetHeight());
    // Centres the preview in its frame: a picture 60 wide in a space of 100 starts 20 pixels in. A
    // picture higher than the space starts at the top edge instead of above it.
    const int left = r.left + (r.Width() - int(size.cx)) / 2, top = r.top + std::max(0, (r.Height() - int(size.cy)) / 2);
    return CRect(left, top, left + int(size.cx), top + int(size.cy));
}

// Returns the area of the scale inside its frame, two pixels in from the left, top and bottom
// edges. A missing frame gives an empty rectangle, which OnPaint checks before drawing.
CRect CDlgPP_Multiplex::GetScaleRect() const
{
    const CRect r = FrameRect(IDC_SCALE);
    if (r.IsRectEmpty())
        return r;
    return CRect(r.left + 2, r.top + 2, r.left + 2 + kScaleWidth, r.bottom - 2);
}

// Loads the slot's window into the shared minimum, maximum and controls. An empty slot is refused;
// the Default command relies on this, since it uses the image of the selected slot without
// checking.
void CDlgPP_Multiplex::SelectSlot(int slot)
{
    if (slot < 0 || slot > 2 || !m_slots[size_t(slot)].image)
        return;
    m_selectedSlot = slot;
    if (m_mode == 2 && m_hooks.makeCurrent) {
        // For the signal the result is brought to the front and not its source, since the pasted
        // image is the one being worked on.
        const int index = slot == 2 ? m_resultIndex : m_sourceIndex[size_t(slot)];
        if (index >= 0)
            m_hooks.makeCurrent(index);
    }
    const SSlot& s = m_slots[size_t(slot)];
    m_levels = LevelsOf(slot);
    m_minimum = s.low;
    m_maximum = s.high;
    m_dragStep = oz::processing::DragStep(m_levels);
    for (int id : {IDC_MIN_SPIN, IDC_MAX_SPIN})
        if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(id)))
            spin->SetRange32(0, m_levels);
    ShowWindowValues();
    ShowWindowControls(true);
    Invalidate();
}

// Writes both values into the edit fields. Setting the text of an edit control sends EN_CHANGE
// during the call, and the flag lets OnWindowTyped tell this from real typing.
void CDlgPP_Multiplex::ShowWindowValues()
{
    if (!GetSafeHwnd())
        return;
    m_writingValues = true;
    if (CWnd* edit = GetDlgItem(IDC_MIN_EDIT))
        edit->SetWindowText(QString::number(m_minimum));
    if (CWnd* edit = GetDlgItem(IDC_MAX_EDIT))
        edit->SetWindowText(QString::number(m_maximum));
    m_writingValues = false;
}

// Copies the shared minimum and maximum into the selected slot, which is what previews and
// composites read, then refreshes both. The composite is left out while the drag timer is pending.
void CDlgPP_Multiplex::ApplyWindow()
{
    if (m_selectedSlot < 0)
        return;
    SSlot& s = m_slots[size_t(m_selectedSlot)];
    s.low = m_minimum;
    s.high = m_maximum;
    RefreshPreview(m_selectedSlot);
    const CRect scale = GetScaleRect();
    InvalidateRect(&scale, FALSE);
    if (!m_dragTimerPending)
        ApplyComposite();
}

// Digits only; the value takes effect 800 ms after the typing pauses.
void CDlgPP_Multiplex::OnWindowTyped(bool minimum)
{
    CWnd* edit = GetDlgItem(minimum ? IDC_MIN_EDIT : IDC_MAX_EDIT);
    if (!edit || m_writingValues || m_selectedSlot < 0)
        return;
    QString text = edit->GetWindowText();
    // Other characters are dropped and not treated as an error, so "1a2" becomes 12. The cleaned
    // text is written back under the flag so that it is not taken for new typing.
    QString digits;
    for (QChar c : text)
        if (c.isDigit())
            digits += c;
    if (digits != text) {
        m_writingValues = true;
        edit->SetWindowText(digits);
        m_writingValues = false;
    }
    // An empty field, or a number too large for an int, reads as 0 here and then goes through the
    // same limits as any other value.
    int value = digits.toInt();
    const int stored = minimum ? m_minimum : m_maximum;
    if (minimum)
        oz::processing::LimitTypedMinimum(value, m_maximum);
    else
        oz::processing::LimitTypedMaximum(value, m_minimum, m_levels);
    if (value != digits.toInt()) {
        m_writingValues = true;
        edit->SetWindowText(QString::number(value));
        m_writingValues = false;
    }
    if (value == stored) {
        KillTimer(kTypingTimer);
        return;
    }
    (minimum ? m_minimum : m_maximum) = value;
    // Setting a timer again under the same number restarts it, so each key press postpones the
    // update. Until it fires, the slot still holds its previous window.
    SetTimer(kTypingTimer, kTypingTimerMs);
}

// The three timers are used as single shots: Windows timers repeat, so each is stopped as soon as
// it fires. The drag timer can also fire while the button is still held, and the composite then
// appears during a pause in the drag.
void CDlgPP_Multiplex::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kTypingTimer) {
        KillTimer(kTypingTimer);
        ApplyWindow();
        return;
    }
    if (nIDEvent == kOffsetTimer) {
        KillTimer(kOffsetTimer);
        OnOffsetTimer();
        return;
    }
    if (nIDEvent == kDragTimer) {
        KillTimer(kDragTimer);
        m_dragTimerPending = false;
        ApplyComposite();
        return;
    }
    CBDialog::OnTimer(nIDEvent);
}

void CDlgPP_Multiplex::OnLButtonDown(UINT nFlags, CPoint point)
{
    // Previews are tested first, so a click on one selects its slot. Only a click elsewhere can
    // take hold of a marker on the scale.
    for (int i = 0; i < 3; ++i)
        if (GetPreviewRect(i).PtInRect(point)) {
            SelectSlot(i);
            return;
        }
    const CRect scale = GetScaleRect();
    if (m_selectedSlot >= 0 && m_mode != 2 && scale.PtInRect(CPoint(point.x, scale.top + 1)) &&
        point.y >= scale.top && point.y < scale.bottom) {
        const int x = point.x - scale.left;
        const int xMin = ScaleX(m_minimum, m_levels), xMax = ScaleX(m_maximum, m_levels);
        // A marker is caught from up to 5 pixels away. When both are in reach the nearer one is
        // taken, and a tie goes to the minimum: with markers at 100 and 104, a click at 102 moves
        // the minimum.
        if (std::abs(x - xMin) <= 5 || std::abs(x - xMax) <= 5) {
            m_drag = std::abs(x - xMin) <= std::abs(x - xMax) ? Drag::Minimum : Drag::Maximum;
            SetCapture();
            SetCursor(LoadStandardCursor(IDC_SIZEWE));
            // From here until the release or the timer, SetImages and ApplyWindow leave the
            // composite alone. A release without any movement still builds it.
            m_dragTimerPending = true;
            SetTimer(kDragTimer, kDragTimerMs);
            return;
        }
    }
    CBDialog::OnLButtonDown(nFlags, point);
}

void CDlgPP_Multiplex::OnMouseMove(UINT nFlags, CPoint point)
{
    if (m_drag == Drag::None) {
        CBDialog::OnMouseMove(nFlags, point);
        return;
    }
    const CRect scale = GetScaleRect();
    const bool minimum = m_drag == Drag::Minimum;
    // The mouse is captured and may leave the scale, so its position is clamped. The maximum may
    // reach 256, one step past the last painted column, while the minimum stops at 255.
    const int x = std::clamp(int(point.x - scale.left), 0, minimum ? kScaleWidth - 1 : kScaleWidth);
    const int value = ScaleValue(x, m_levels);
    if (minimum)
        m_minimum = oz::processing::LimitDraggedMinimum(value, m_maximum, m_dragStep);
    else
        m_maximum = oz::processing::LimitDraggedMaximum(value, m_minimum, m_dragStep, m_levels);
    ShowWindowValues();
    // A drag starts only with a slot selected, and FreeImages ends the drag when it clears the
    // selection, so the index is valid here.
    SSlot& s = m_slots[size_t(m_selectedSlot)];
    s.low = m_minimum;
    s.high = m_maximum;
    RefreshPreview(m_selectedSlot);
    InvalidateRect(&scale, FALSE);
    // The result waits until the moves pause.
    m_dragTimerPending = true;
    // Each move restarts the timer, so dragging updates the preview at once while the slower
    // composite is built only after a pause.
    SetTimer(kDragTimer, kDragTimerMs);
}

void CDlgPP_Multiplex::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (m_drag == Drag::None) {
        CBDialog::OnLButtonUp(nFlags, point);
        return;
    }
    m_drag = Drag::None;
    ReleaseCapture();
    KillTimer(kDragTimer);
    // The flag has to be cleared before ApplyWindow, which would otherwise skip the composite and
    // leave the result behind the markers.
    m_dragTimerPending = false;
    ApplyWindow();
}

// ---------------------------------------------------------------- painting

BOOL CDlgPP_Multiplex::OnEraseBkgnd(CDC* pDC)
{
    // While a marker is dragged only the scale and the preview change.
    if (m_drag != Drag::None)
        return TRUE;
    return CBDialog::OnEraseBkgnd(pDC);
}

// Gives a control's position in client coordinates. The preview frames are hidden, but a hidden
// window still has its rectangle, so they serve as layout marks. A missing control gives an empty
// rectangle.
CRect CDlgPP_Multiplex::FrameRect(int id) const
{
    CRect r(0, 0, 0, 0);
    if (CWnd* frame = GetSafeHwnd() ? GetDlgItem(id) : nullptr) {
        frame->GetWindowRect(&r);
        ScreenToClient(&r);
    }
    return r;
}

void CDlgPP_Multiplex::OnPaint()
{
    CPaintDC dc(this);
    const COLORREF shadow = RGB(128, 128, 128), light = RGB(255, 255, 255);
    for (int i = 0; i < 3; ++i) {
        const CRect frame = FrameRect(IDC_PREVIEW0 + i);
        dc.Draw3dRect(&frame, shadow, light);
        const SSlot& s = m_slots[size_t(i)];
        const CRect r = GetPreviewRect(i);
        if (r.IsRectEmpty() || s.preview.IsEmpty())
            continue;
        const_cast<CBaseDib&>(s.preview).Paint(&dc, QRect(r.left, r.top, r.Width(), r.Height()), false);
        if (i == m_selectedSlot) {
            CPen pen(PS_SOLID, 3, oz::toolkit::SkinColour(kBlueFrame));
            CPen* old = dc.SelectObject(&pen);
            // With the empty brush the rectangle is only an outline and does not cover the preview
            // painted just before. Both old objects are put back before the pen is destroyed.
            CGdiObject* oldBrush = dc.SelectStockObject(NULL_BRUSH);
            dc.Rectangle(r.left - 2, r.top - 2, r.right + 2, r.bottom + 2);
            dc.SelectObject(oldBrush);
            dc.SelectObject(old);
        }
    }
    // This comes after the previews, because the outlines have to lie on top of them.
    if (m_mode == 2)
        PaintPasteAreas(dc);
    if (m_selectedSlot < 0 || !m_windowShown)
        return;
    // The scale: entry 0 left of the minimum, the whole palette between the
    // markers, entry 255 right of the maximum, the transfer curve and the
    // two markers.
    const CRect scale = GetScaleRect();
    if (scale.IsRectEmpty())
        return;
    const CRect scaleFrame = FrameRect(IDC_SCALE);
    dc.Draw3dRect(&scaleFrame, shadow, light);
    const auto& palette = m_palettes[size_t(m_selectedSlot)];
    // Palette entries take three bytes in the order blue, green, red, so entry 10 starts at byte
    // 30 and its bytes are swapped for RGB. The entry number is clamped to the table.
    auto colour = [&palette](int entry) {
        const uint8_t* e = palette.data() + 3 * size_t(std::clamp(entry, 0, 255));
        return RGB(e[2], e[1], e[0]);
    };
    const int xMin = ScaleX(m_minimum, m_levels), xMax = ScaleX(m_maximum, m_levels);
    // Stretches the palette between the markers. With markers at 64 and 192, column 128 gets entry
    // 64 * 256 / 128 = 128 and column 191 gets entry 254.
    for (int x = 0; x < kScaleWidth; ++x) {
        int entry = 255;
        if (x < xMin)
            entry = 0;
        else if (x < xMax)
            entry = xMax > xMin ? int(int64_t(x - xMin) * 256 / (xMax - xMin)) : 255;
        dc.FillSolidRect(scale.left + x, scale.top, 1, scale.Height(), colour(entry));
    }
    const int bottom = scale.bottom - 3, top = scale.top + 3;
    CPen curve(PS_SOLID, 2, oz::toolkit::SkinColour(kCurveColour));
    CPen* old = dc.SelectObject(&curve);
    // The curve runs flat along the bottom up to the minimum, rises in a straight line to the top
    // at the maximum and stays there to the right edge.
    dc.MoveTo(scale.left, bottom);
    dc.LineTo(scale.left + xMin, bottom);
    dc.LineTo(scale.left + xMax, top);
    dc.LineTo(scale.left + kScaleWidth - 1, top);
    CPen minimumPen(PS_SOLID, 3, oz::toolkit::SkinColour(kMinimumColour));
    dc.SelectObject(&minimumPen);
    dc.MoveTo(scale.left + xMin, scale.top);
    dc.LineTo(scale.left + xMin, scale.bottom);
    CPen maximumPen(PS_SOLID, 3, oz::toolkit::SkinColour(kMaximumColour));
    dc.SelectObject(&maximumPen);
    dc.MoveTo(scale.left + xMax, scale.top);
    dc.LineTo(scale.left + xMax, scale.bottom);
    // The device context's first pen is put back before the three local pens go out of scope, as a
    // pen must not be destroyed while it is selected.
    dc.SelectObject(old);
}

// The paste tool: each preview titled under it, the sources' areas drawn in
// their previews and the paste rectangles in the blot signal's, the
// marker's in the first tracker colour and the optional image's in the second.
void CDlgPP_Multiplex::PaintPasteAreas(CDC& dc)
{
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(oz::toolkit::SkinColour(kTextStatic));
    for (int i = 0; i < 3; ++i) {
        const CRect frame = FrameRect(IDC_PREVIEW0 + i);
        if (frame.IsRectEmpty())
            continue;
        CRect title(frame.left, frame.bottom - kTitleHeight - 2, frame.right, frame.bottom - 2);
        dc.DrawText(oz::toolkit::LoadText(kPreviewTitles[i]), &title, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    }
    // An area with its shifts: the top edge moved sideways by the first,
    // the bottom edge by the second (image pixels), as the tracker draws it.
    auto outline = [this, &dc](int slot, const RECT& area, const std::array<int, 2>& shifts, uint32_t colour) {
        // The signal's rectangles are in pixels of the working target. It is a copy of the slot's
        // image and has the same size, so the preview rectangle of the slot fits both.
        const CBaseDib* image = slot == 2 && m_pTarget ? m_pTarget.get() : GetSlotImage(slot);
        const CRect r = GetPreviewRect(slot);
        if (!image || r.IsRectEmpty() || area.right <= area.left)
            return;
        // Maps image pixels to the preview: in an image 1000 wide shown 100 wide, pixel 250 lies
        // 25 to the right of the left edge. The 64-bit product avoids overflow with large images.
        auto x = [&](int64_t v) { return r.left + int(v * r.Width() / image->GetWidth()); };
        auto y = [&](LONG v) { return r.top + int(int64_t(v) * r.Height() / image->GetHeight()); };
        // Keeps at least one pixel between the two lines, so a very flat area remains visible: if
        // both edges fall on 40, the bottom line is drawn at 41. The right edge is treated alike.
        const int top = y(area.top), bottom = std::max(y(area.bottom), top + 2) - 1;
        auto left = [&](int shift) { return x(int64_t(area.left) + shift); };
        auto right = [&](int shift) { return std::max(x(int64_t(area.right) + shift), left(shift) + 2) - 1; };
        CPen pen(PS_SOLID, 1, oz::toolkit::SkinColour(colour));
        CPen* old = dc.SelectObject(&pen);
        dc.MoveTo(left(shifts[0]), top);
        dc.LineTo(right(shifts[0]), top);
        dc.LineTo(right(shifts[1]), bottom);
        dc.LineTo(left(shifts[1]), bottom);
        dc.LineTo(left(shifts[0]), top);
        dc.SelectObject(old);
    };
    // Each source is outlined twice in the same colour, in its own preview and at its place in the
    // signal, so the user can match the two. The second outline needs the working target.
    for (int i = 0; i < 2; ++i) {
        if (!m_slots[size_t(i)].image)
            continue;
        outline(i, m_areas[size_t(i)], m_areaOffsets[size_t(i)], kTrackerColours[i]);
        if (m_pTarget)
            outline(2, m_secondary[size_t(i)], m_secondaryOffsets[size_t(i)], kTrackerColours[i]);
    }
}

// ---------------------------------------------------------------- commands

void CDlgPP_Multiplex::OpenPseudoColours()
{
    if (m_mode != 1 || !m_pPseudo)
        return;
    // The palette changes live while the dialog is open, so the state from before must be saved
    // for Cancel. After any other answer there is nothing to do, because the changes have already
    // been applied.
    m_backupPalette = m_palettes[1];
    m_pseudoRunning = true;
    const INT_PTR answer = m_pPseudo->DoModal();
    m_pseudoRunning = false;
    if (answer == IDCANCEL) {
        m_palettes[1] = m_backupPalette;
        RefreshPreview(1);
        ApplyComposite();
    }
}

BOOL CDlgPP_Multiplex::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if ((message == CBitmapSlider::WM_BITMAPSLIDER_MOVING || message == CBitmapSlider::WM_BITMAPSLIDER_MOVED) &&
        int(wParam) == IDC_THRESHOLD) {
        // Moving shows the offset; the release pastes again.
        m_sliderPosition = int(lParam);
        m_offset = OffsetAt(m_sliderPosition);
        ShowOffset();
        // The release pastes even if nothing was pasted before, provided there is a result. A
        // typed offset is different: OnOffsetTimer only repeats an earlier paste.
        if (message == CBitmapSlider::WM_BITMAPSLIDER_MOVED && m_resultIndex >= 0)
            Paste();
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    if (message == CDlg_PseudoColor::kDesignChanged) {
        // The signal takes the dialog's table, reversed, while it is open.
        if (m_mode == 1 && m_pPseudo && m_pseudoRunning) {
            m_pPseudo->GetColorTable(m_palettes[1].data(), true);
            RefreshPreview(1);
            ApplyComposite();
        }
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    return CBDialog::OnWndMsg(message, wParam, lParam, pResult);
}

BOOL CDlgPP_Multiplex::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = int(LOWORD(wParam));
    if (id == IDC_MIN_EDIT || id == IDC_MAX_EDIT) {
        if (HIWORD(wParam) == EN_CHANGE)
            OnWindowTyped(id == IDC_MIN_EDIT);
        return TRUE;
    }
    if (id == IDC_OFFSET) {
        // The flag skips the notifications caused by ShowOffset itself, so that only the user's
        // typing starts the timer.
        if (HIWORD(wParam) == EN_CHANGE && !m_writingOffset) {
            CWnd* edit = GetDlgItem(IDC_OFFSET);
            const QString text = edit ? edit->GetWindowText() : QString();
            // A letter or a full stop brings the current offset back at once. A minus sign passes,
            // because offsets can be negative.
            if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter() || c == u'.'; })) {
                ShowOffset();
            } else {
                // Real typing cancels the suppression set by RefreshIfChanged, so this value may
                // lead to a new paste.
                m_repasteSuppressed = false;
                SetTimer(kOffsetTimer, kOffsetTimerMs);
            }
        }
        return TRUE;
    }
    // The paste tool's commands have to come first. IDC_CLOSE also occurs in the switch below with
    // another meaning, and the paste button shares its number with the one for pseudo colours.
    if (m_mode == 2) {
        switch (id) {
        case IDC_INVERSE_MARKER_LABEL:
        case IDC_INVERSE_OPTIONAL_LABEL:
        case IDC_INVERSE_MARKER:
        case IDC_INVERSE_OPTIONAL: {
            const int box = id == IDC_INVERSE_MARKER_LABEL || id == IDC_INVERSE_MARKER ? IDC_INVERSE_MARKER
                                                                                        : IDC_INVERSE_OPTIONAL;
            // A click on the label has to flip its box by code, while a click on the box itself
            // must not flip it a second time here.
            if (id != box)
                CheckDlgButton(box, IsDlgButtonChecked(box) ? 0 : 1);
            const bool optional = m_slots[1].image != nullptr;
            if (!optional)
                ComputeThreshold();
            // With the marker alone, its box changes the inversion rule and so the offset, and the
            // paste follows at once, even as the first one. With an optional image loaded, a box
            // only repeats a paste that was already made.
            if ((!optional && box == IDC_INVERSE_MARKER) || (optional && m_pasted))
                Paste();
            return TRUE;
        }
        case IDC_PASTE: Paste(); return TRUE;
        case IDC_UNDO: UndoPaste(); return TRUE;
        case IDC_SHOW_RESULT:
            if (m_hooks.makeCurrent && m_resultIndex >= 0)
                m_hooks.makeCurrent(m_resultIndex);
            return TRUE;
        case IDC_CLOSE: EndPaste(false); return TRUE;
        case IDC_CANCEL_BUTTON: EndPaste(true); return TRUE;
        default: break;
        }
    }
    switch (id) {
    case IDC_DEFAULT:
        if (m_selectedSlot >= 0) {
            int low = 0, high = m_levels - 1;
            // This uses the suggested window for the sample of mode 1 as well, although FillSlot
            // opens that image with its whole range.
            m_slots[size_t(m_selectedSlot)].image->SuggestWindow(low, high);
            m_minimum = low;
            // The maximum is kept at least one above the minimum, the same rule FillSlot follows
            // for a new image.
            m_maximum = std::max(high, low + 1);
            ShowWindowValues();
            ApplyWindow();
        }
        return TRUE;
    case IDC_PSEUDO: OpenPseudoColours(); return TRUE;
    case IDC_CLOSE:
        FreeImages();
        RequestClose();
        return TRUE;
    default: break;
    }
    return CBDialog::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------- paste tool

void CDlgPP_Multiplex::TakePasteImages()
{
    const CBaseDib* marker = m_slots[0].image.get();
    const CBaseDib* optional = m_slots[1].image.get();
    const CBaseDib* signal = m_slots[2].image.get();
    // The working target is made once, when the signal first arrives. Pasting changes only this
    // copy, so the slot's image stays as it was loaded, and later calls do not discard what has
    // been pasted.
    if (signal && !m_pTarget) {
        m_pTarget = std::make_unique<CBaseDib>();
        m_pTarget->Copy(signal);
        m_pTarget->SetInverted(m_slots[2].inverted);
        if (m_resultIndex == -1 && m_hooks.addResult) {
            SResultRecord record;
            record.auditAction = 0;
            // A full document refuses it: no result, and pasting does nothing.
            m_resultIndex = m_hooks.addResult(*m_pTarget, record);
        }
    }
    // Without the hook the area stays all zero, which the outline code skips as empty.
    auto area = [this](int slot) {
        RECT r{0, 0, 0, 0};
        if (m_hooks.sourceArea)
            m_hooks.sourceArea(m_sourceIndex[size_t(slot)], r);
        return r;
    };
    if (marker) {
        m_areas[0] = area(0);
        ShowItem(IDC_INVERSE_MARKER, true);
        ShowItem(IDC_INVERSE_MARKER_LABEL, true);
    }
    if (optional) {
        // The optional area gets the marker's size with a gap of 10 pixels. A marker from 20 to 60
        // gives a left edge of 70 and a right edge of 2 * 60 - 20 + 10 = 110, again 40 wide.
        const RECT& m = m_areas[0];
        // Beside the marker's area when there is one.
        m_areas[1] = marker ? RECT{m.right + 10, m.top, 2 * m.right - m.left + 10, m.bottom} : area(1);
        ShowItem(IDC_INVERSE_OPTIONAL, true);
        ShowItem(IDC_INVERSE_OPTIONAL_LABEL, true);
    }
    const int first = marker ? 0 : optional ? 1 : -1;
    // Picks a first source only when nothing is selected, so a later call leaves the user's choice
    // alone. Being selected also lets that source's paste rectangle follow its area in
    // FollowTrackers.
    if (first >= 0 && m_selectedSlot < 0) {
        m_selectedSlot = first;
        if (m_hooks.makeCurrent)
            m_hooks.makeCurrent(m_sourceIndex[size_t(first)]);
    }
    if (m_pTarget) {
        // The paste rectangles start at the scaled place of the source areas. This runs on each
        // call, so loading another image puts them back there.
        for (int i = 0; i < 2; ++i)
            if (const CBaseDib* source = m_slots[size_t(i)].image.get())
                m_secondary[size_t(i)] =
                    oz::processing::ScaleRectInto(m_areas[size_t(i)], source->GetWidth(), m_pTarget->GetWidth());
    }
    // The slider, the offset field and their neighbours work on one background, so they are shown
    // only for a marker without an optional image.
    const bool threshold = marker && !optional && m_pTarget;
    // The box starts checked except when the marker is not inverted and the signal is. It must be
    // set before ComputeThreshold, whose offset depends on it through InverseRule.
    if (threshold && GetSafeHwnd())
        CheckDlgButton(IDC_INVERSE_MARKER, m_slots[0].inverted || !m_pTarget->IsInverted() ? 1 : 0);
    for (int id : {IDC_THRESHOLD_LABEL, IDC_THRESHOLD, IDC_OFFSET, IDC_SHOW_RESULT})
        ShowItem(id, threshold);
    if (threshold)
        ComputeThreshold();
}

// Combines the marker's box with the polarity of the marker and the target. Without a window the
// box counts as clear, and a missing image counts as not inverted.
bool CDlgPP_Multiplex::InverseRule() const
{
    const bool box = GetSafeHwnd() && IsDlgButtonChecked(IDC_INVERSE_MARKER);
    const bool markerInverted = m_slots[0].image && m_slots[0].image->IsInverted();
    return oz::processing::InverseRuleInForce(box, markerInverted, m_pTarget && m_pTarget->IsInverted());
}

// Computes the offset for a slider position, which stands for the marker's background level. The
// signal's background has to be measured first, which ComputeThreshold does.
int CDlgPP_Multiplex::OffsetAt(int position) const
{
    const int markerLevels = LevelsOf(0);
    return oz::processing::PasteOffset(InverseRule(), markerLevels, m_signalBackground, position);
}

// The backgrounds: the most frequent level of the signal in the paste
// rectangle and of the marker in its area.
void CDlgPP_Multiplex::ComputeThreshold()
{
    const CBaseDib* marker = m_slots[0].image.get();
    if (!marker || !m_pTarget || m_resultIndex < 0)
        return;
    m_signalBackground = oz::processing::MostFrequentLevel(*m_pTarget, m_secondary[0]);
    m_sliderPosition = oz::processing::MostFrequentLevel(*marker, m_areas[0]);
    if (m_threshold.GetSafeHwnd()) {
        // The slider ends at the signal's top level, and OnOffsetTimer works with the same end. If
        // one is changed the other has to follow.
        m_threshold.SetRange(0, LevelsOf(2) - 1);
        m_threshold.SetPos(m_sliderPosition);
    }
    m_offset = OffsetAt(m_sliderPosition);
    ShowOffset();
}

// Puts the current offset into its field. The flag keeps the resulting EN_CHANGE from starting the
// offset timer, which could otherwise lead to another paste.
void CDlgPP_Multiplex::ShowOffset()
{
    if (CWnd* edit = GetSafeHwnd() ? GetDlgItem(IDC_OFFSET) : nullptr) {
        m_writingOffset = true;
        edit->SetWindowText(QString::number(m_offset));
        m_writingOffset = false;
    }
}

// A typed offset within those of the slider's ends moves the slider; one
// outside puts the nearer end's offset back.
void CDlgPP_Multiplex::OnOffsetTimer()
{
    CWnd* edit = GetDlgItem(IDC_OFFSET);
    if (!edit)
        return;
    const int value = edit->GetWindowText().trimmed().toInt();
    const int top = LevelsOf(2) - 1;
    // The offsets at both ends of the slider bound what may be typed. They are sorted here,
    // because the offset gets smaller as the position rises.
    const int atLow = OffsetAt(0), atHigh = OffsetAt(top);
    const int lo = std::min(atLow, atHigh), hi = std::max(atLow, atHigh);
    if (value < lo || value > hi) {
        m_offset = value < lo ? lo : hi;
        ShowOffset();
        return;
    }
    // If the offset is 205 at position 0, typing 180 puts the slider at 205 - 180 = 25.
    m_offset = value;
    // The offset falls by one for each step of the slider.
    m_sliderPosition = std::clamp(atLow - value, 0, top);
    if (m_threshold.GetSafeHwnd())
        m_threshold.SetPos(m_sliderPosition);
    // The suppression is used up by this one read, so it holds back a single paste and the next
    // typed offset works normally.
    const bool suppressed = std::exchange(m_repasteSuppressed, false);
    if (m_pasted && !suppressed)
        Paste();
}

// Rebuilds the pasted image from the untouched signal, publishes it and selects it. Without a
// target or a place in the document it does nothing.
void CDlgPP_Multiplex::Paste()
{
    if (!m_pTarget || m_resultIndex < 0)
        return;
    // Each paste starts again from the signal as it was before the first.
    if (m_pUndo)
        m_pTarget->Copy(m_pUndo.get());
    else {
        // At the first paste the target is still unchanged, so this copy is the clean starting
        // point for later pastes and for UndoPaste. Without it, repeated pastes would pile up on
        // each other.
        m_pUndo = std::make_unique<CBaseDib>();
        m_pUndo->Copy(m_pTarget.get());
    }
    m_pTarget->SetInverted(m_slots[2].inverted);
    const bool optional = m_slots[1].image != nullptr;
    const bool resultInverted = m_pTarget->IsInverted();
    SResultRecord record;
    record.auditAction = 0;
    for (int i = 0; i < 2; ++i) {
        const SSlot& source = m_slots[size_t(i)];
        if (!source.image)
            continue;
        bool inverse = IsDlgButtonChecked(i == 0 ? IDC_INVERSE_MARKER : IDC_INVERSE_OPTIONAL) != 0;
        // Levels of images with opposite polarity run in opposite directions, so a mismatch flips
        // the meaning of the box: a checked box with an inverted marker and a plain signal means
        // no inversion.
        if (source.inverted != resultInverted)
            inverse = !inverse;
        oz::processing::PasteRegion(*source.image, m_areas[size_t(i)], *m_pTarget, m_secondary[size_t(i)], inverse,
                                    m_offset);
        // One text per pasted source is collected for the record. The last argument is true only
        // for a marker pasted without an optional image.
        record.pastes << oz::processing::PasteTreatmentText(m_slotNames[2], m_slotNames[size_t(i)],
                                                           m_areas[size_t(i)], m_offset, i == 0 && !optional);
    }
    if (m_hooks.replaceResult)
        m_hooks.replaceResult(m_resultIndex, *m_pTarget, record);
    RefreshPreview(2);
    m_pasted = true;
    ShowItem(IDC_UNDO, true);
    // Selecting the signal also changes how FollowTrackers behaves: the marker's paste rectangle
    // then takes only new sizes and the optional image's stays put, until a source is selected
    // again.
    if (m_selectedSlot != 2) {
        m_selectedSlot = 2;
        if (m_hooks.makeCurrent)
            m_hooks.makeCurrent(m_resultIndex);
    }
    Invalidate();
}

void CDlgPP_Multiplex::UndoPaste()
{
    if (!m_pUndo || !m_pTarget)
        return;
    m_pTarget->Copy(m_pUndo.get());
    m_pTarget->SetInverted(m_slots[2].inverted);
    // Dropping the saved copy makes the next Paste take a new one from the restored target. A
    // second undo finds nothing and returns.
    m_pUndo.reset();
    m_pasted = false;
    // The document's result is overwritten with the restored signal under the same index, and the
    // record carries no paste texts.
    if (m_hooks.replaceResult && m_resultIndex >= 0) {
        SResultRecord record;
        record.auditAction = 0;
        m_hooks.replaceResult(m_resultIndex, *m_pTarget, record);
    }
    RefreshPreview(2);
    ShowItem(IDC_UNDO, false);
    Invalidate();
}

QString CDlgPP_Multiplex::LabelledName(int text, int slot) const
{
    return QString::asprintf("%s %s", qPrintable(oz::toolkit::LoadText(uint32_t(text))),
                             qPrintable(m_slotNames[size_t(slot)]));
}

// OK keeps the result, with an audit action naming the source and the
// target when something was pasted; Cancel takes the last paste back first
// and then shows the result.
void CDlgPP_Multiplex::EndPaste(bool cancel)
{
    // The index has to be saved here because FreeImages sets it to -1, while the last step still
    // needs it.
    const int result = m_resultIndex;
    // Undoing must come before FreeImages, which discards the saved copy. The result stays in the
    // document as the unpasted signal.
    if (cancel && m_pasted)
        UndoPaste();
    if (!cancel && m_pasted && m_pTarget && result >= 0 && m_hooks.replaceResult) {
        SResultRecord record;
        record.auditAction = kPasteAuditAction;
        // The marker is named as the source whenever it is loaded, even if an optional image was
        // pasted too; the optional image is named only when it stands alone.
        record.first = LabelledName(kTextSource, m_slots[0].image ? 0 : 1);
        record.second = LabelledName(kTextTarget, 2);
        m_hooks.replaceResult(result, *m_pTarget, record);
    }
    FreeImages();
    RequestClose();
    if (cancel && result >= 0 && m_hooks.makeCurrent)
        m_hooks.makeCurrent(result);
}
