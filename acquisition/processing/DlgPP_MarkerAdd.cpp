/*
 * Holds copies of a marker and a signal image, merges them at a blend position and hands the
 * result to the document through the hooks. SetImages, ChooseImage, ToggleNegative, the slider and
 * the typed blend value all change the shared copies, flags or m_blend and end in RebuildResult,
 * which reads them. The first accepted result is added and gives m_resultNumber; while that number
 * is kept, later results replace the same document image. The blend runs from 0 to 200 inside and
 * is shown as -100 to 100. The hooks have to be set before a rebuild for its result to reach the
 * document.
 */
#include "acquisition/processing/DlgPP_MarkerAdd.h"

#include "acquisition/processing/MarkerMerge.h"
#include "platform/gdi/Dc.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogDefs.h"
#include "platform/ui/WinMessages.h"
#include "platform/ui/WindowDC.h"

#include <algorithm>
#include <cmath>

using oz::processing::MergeMarkerSignal;
using oz::processing::MergeStatus;
using oz::processing::MergeWeights;

IMPLEMENT_DYNAMIC(CDlgPP_MarkerAdd, CBDialog)

void CMergePreview::SetImage(const CBaseDib* image)
{
    // Cleared first, so an empty, 24-bit or unconvertible image leaves no picture and
    // GetPictureRect returns an empty rectangle.
    m_display.Free();
    m_width = m_height = 0;
    // The levels over the whole range, shown as a negative when the image's
    // inverted flag is set.
    if (image && !image->IsEmpty() && image->GetBitCount() != 24 &&
        m_display.CreateDisplayFrom(image, false, false, false)) {
        const_cast<CBaseDib*>(image)->MapWindowGamma(&m_display, 0, std::max(1, image->GetNumLevels() - 1), 1.0f,
                                                     false);
        if (image->IsInverted())
            m_display.Invert();
        m_width = image->GetWidth();
        m_height = image->GetHeight();
    }
    // The picture can be set before the window exists; it is kept in m_display until the frame
    // paints.
    if (GetSafeHwnd())
        Invalidate();
}

// Fitted to the frame's height, or to its width when that is too wide.
CRect CMergePreview::GetPictureRect() const
{
    if (!GetSafeHwnd() || m_width <= 0 || m_height <= 0)
        return CRect(0, 0, 0, 0);
    CRect box;
    GetClientRect(&box);
    box.DeflateRect(2, 2);
    if (box.Width() <= 0 || box.Height() <= 0)
        return CRect(0, 0, 0, 0);
    // In a box of 100 x 50 an image of 400 x 100 first gets the width 200, which is too wide, so
    // it becomes 100 x 25 and is centred with 12 pixels above it.
    int pw = int(double(box.Height()) * m_width / m_height), ph = box.Height();
    if (pw > box.Width()) {
        pw = box.Width();
        ph = int(double(box.Width()) * m_height / m_width);
    }
    const int left = box.left + (box.Width() - pw) / 2, top = box.top + (box.Height() - ph) / 2;
    return CRect(left, top, left + pw, top + ph);
}

void CMergePreview::OnPaint()
{
    CPaintDC dc(this);
    const CRect r = GetPictureRect();
    if (r.IsRectEmpty() || m_display.IsEmpty())
        return;
    m_display.Paint(&dc, QRect(r.left, r.top, r.Width(), r.Height()), false);
}

CDlgPP_MarkerAdd::CDlgPP_MarkerAdd(CWnd* pParent) : CBDialog(IDD, pParent, 220) {}

CDlgPP_MarkerAdd::~CDlgPP_MarkerAdd() = default;

void CDlgPP_MarkerAdd::DoDataExchange(CDataExchange* pDX)
{
    CBDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SLIDER, m_slider);
    DDX_Control(pDX, IDC_MARKER_PREVIEW, m_markerPreview);
    DDX_Control(pDX, IDC_SIGNAL_PREVIEW, m_signalPreview);
}

BOOL CDlgPP_MarkerAdd::OnInitDialog()
{
    CBDialog::OnInitDialog();
    CheckDlgButton(IDC_REVERSE, m_reverseMarker ? 1 : 0);
    CheckDlgButton(IDC_INVERSE, m_inverseSignal ? 1 : 0);
    m_slider.SetBitmapChannel(446, 447, TRUE);
    m_slider.SetBitmapThumb(448, 449, TRUE);
    // Position 100 is the middle and shows as 0 in the edit field.
    m_slider.SetRange(0, 200);
    m_slider.SetPos(m_blend);
    SetBlendText(m_blend - 100);
    // Images given before the window was created get their previews here. With both present, only
    // the signal's branch rebuilds, so opening merges once.
    if (m_pMarker) {
        ComputePreview(true);
        if (!m_pSignal)
            RebuildResult();
    }
    if (m_pSignal) {
        ComputePreview(false);
        RebuildResult();
    }
    return TRUE;
}

void CDlgPP_MarkerAdd::OnDestroy()
{
    KillTimer(kBlendTimer);
    CBDialog::OnDestroy();
}

void CDlgPP_MarkerAdd::SetImages(const CBaseDib* pMarker, const QString& markerName, const CBaseDib* pSignal,
                                 const QString& signalName)
{
    auto take = [&](const CBaseDib* source, const QString& name, bool marker) {
        // A null source keeps the copy taken earlier, so one image can be replaced alone.
        if (!source)
            return;
        auto& slot = marker ? m_pMarker : m_pSignal;
        if (!slot)
            slot = std::make_unique<CBaseDib>();
        slot->Copy(source);
        slot->SetInverted(source->IsInverted());
        (marker ? m_markerName : m_signalName) = name;
        (marker ? m_markerInverted : m_signalInverted) = source->IsInverted();
        // The negative option is relative to the source's own flag: an inverted source with the
        // option on gives a copy that is not inverted. The member keeps the source's flag, not the
        // copy's.
        if (marker ? m_reverseMarker : m_inverseSignal)
            slot->SetInverted(!source->IsInverted());
        ComputePreview(marker);
    };
    take(pMarker, markerName, true);
    take(pSignal, signalName, false);
    RebuildResult();
    // When the first call added the result, this one goes through replaceResult; when the document
    // refused it, this one asks to add it again.
    if (pMarker && pSignal)
        RebuildResult();
}

void CDlgPP_MarkerAdd::FreeImages()
{
    m_pMarker.reset();
    m_pSignal.reset();
    m_pResult.reset();
    // Forgetting the number makes the next result a new document image; the one already added is
    // not touched.
    m_resultNumber = -1;
    m_reverseMarker = true;
    m_blend = 100;
    m_lastBlendText = QStringLiteral("0");
}

void CDlgPP_MarkerAdd::ComputePreview(bool marker)
{
    (marker ? m_markerPreview : m_signalPreview).SetImage(marker ? m_pMarker.get() : m_pSignal.get());
}

CRect CDlgPP_MarkerAdd::GetPreviewRect(bool marker) const
{
    const CMergePreview& frame = marker ? m_markerPreview : m_signalPreview;
    CRect r = frame.GetPictureRect();
    // The picture's rectangle is in the frame's client coordinates and is moved to the bar's.
    if (!r.IsRectEmpty())
        frame.MapWindowPoints(const_cast<CDlgPP_MarkerAdd*>(this), &r);
    return r;
}

void CDlgPP_MarkerAdd::RebuildResult()
{
    if (!m_pMarker || !m_pSignal)
        return;
    // Merged into a local image, so a refused merge leaves m_pResult and the document's image as
    // they were.
    auto result = std::make_unique<CBaseDib>();
    const MergeStatus status = MergeMarkerSignal(*m_pMarker, *m_pSignal, m_add, m_blend, m_reverseMarker, *result);
    if (status != MergeStatus::Built) {
        if (m_hooks.showMessage)
            m_hooks.showMessage(status == MergeStatus::ColourImage ? kTextColourImage : kTextOtherDepth);
        return;
    }
    const auto w = MergeWeights(m_blend);
    SResultRecord record;
    record.treatment = m_add ? 1 : 5;
    record.treatmentMarker = QString::asprintf("%s (%d%%)", qPrintable(m_markerName), int(w.marker * 100));
    record.treatmentSignal = QString::asprintf("%s (%d%%)", qPrintable(m_signalName), int(w.signal * 100));
    record.reverseMarker = m_reverseMarker;
    record.auditAction = m_add ? 10 : 132;
    // The audit shares stay at 100 on one side of the middle: position 150 gives marker 50% and
    // signal 100%, position 30 gives marker 100% and signal 30%.
    record.auditMarker = QString::asprintf("%s (%d%%)", qPrintable(m_markerName), std::min(200 - m_blend, 100));
    record.auditSignal = QString::asprintf("%s (%d%%)", qPrintable(m_signalName), std::min(m_blend, 100));
    // Uses the flag the signal's source came with, so switching the signal's negative option does
    // not change this test.
    record.inverted = m_signalInverted && !result->IsInverted();
    if (record.inverted)
        result->SetInverted(true);
    // The bar owns the result; the reference passed to the hooks lasts only until the next rebuild
    // or FreeImages.
    m_pResult = std::move(result);
    if (m_resultNumber == -1) {
        // A document that holds its twelve images refuses it: the number
        // stays -1 and the next change tries again.
        if (m_hooks.addResult)
            m_resultNumber = m_hooks.addResult(*m_pResult, record);
    } else if (m_hooks.replaceResult) {
        m_hooks.replaceResult(m_resultNumber, *m_pResult, record);
    }
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CDlgPP_MarkerAdd::ChooseImage(bool marker)
{
    if (!m_hooks.chooseImage)
        return;
    CBaseDib chosen;
    QString name;
    // Cancelling or an empty image leaves the current copy, name and result unchanged.
    if (!m_hooks.chooseImage(marker ? 3 : 4, chosen, name) || chosen.IsEmpty())
        return;
    auto& slot = marker ? m_pMarker : m_pSignal;
    slot = std::make_unique<CBaseDib>();
    slot->Copy(&chosen);
    (marker ? m_markerName : m_signalName) = name;
    (marker ? m_markerInverted : m_signalInverted) = chosen.IsInverted();
    slot->SetInverted((marker ? m_reverseMarker : m_inverseSignal) ? !chosen.IsInverted() : chosen.IsInverted());
    ComputePreview(marker);
    RebuildResult();
}

void CDlgPP_MarkerAdd::ToggleNegative(bool marker)
{
    bool& flag = marker ? m_reverseMarker : m_inverseSignal;
    // The option flips even without an image; SetImages and ChooseImage apply it to the next copy.
    // The box is set from the flag because a click on the label toggles it too.
    flag = !flag;
    CheckDlgButton(marker ? IDC_REVERSE : IDC_INVERSE, flag ? 1 : 0);
    if (CBaseDib* copy = (marker ? m_pMarker : m_pSignal).get()) {
        copy->SetInverted(!copy->IsInverted());
        ComputePreview(marker);
        RebuildResult();
    }
}

void CDlgPP_MarkerAdd::SetBlendText(int value)
{
    m_lastBlendText = QString::number(value);
    if (CWnd* edit = GetSafeHwnd() ? GetDlgItem(IDC_BLEND) : nullptr) {
        // Setting the text raises EN_CHANGE; the flag makes OnBlendEdited ignore the bar's own
        // writes, which would otherwise start the timer.
        m_writingBlend = true;
        edit->SetWindowText(m_lastBlendText);
        m_writingBlend = false;
    }
}

// A text with a letter or a point is refused: the last accepted text comes
// back. Others take effect 500 ms after the typing pauses.
void CDlgPP_MarkerAdd::OnBlendEdited()
{
    CWnd* edit = GetDlgItem(IDC_BLEND);
    if (!edit || m_writingBlend || m_sliderMoving)
        return;
    const QString text = edit->GetWindowText();
    // A lone minus sign or an empty text passes, so that "-20" can be typed; if the pause falls
    // there, the timer reads it as 0.
    const bool refused = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter() || c == u'.'; });
    if (refused) {
        m_writingBlend = true;
        edit->SetWindowText(m_lastBlendText);
        m_writingBlend = false;
        const int end = edit->GetWindowTextLength();
        // Puts the caret back at the end, so typing can go on after the restored text.
        edit->SendMessage(EM_SETSEL, WPARAM(end), LPARAM(end));
        return;
    }
    m_lastBlendText = text;
    // Setting a running timer again restarts it, so the delay counts from the last change.
    SetTimer(kBlendTimer, kBlendTimerMs);
}

void CDlgPP_MarkerAdd::OnBlendTimer()
{
    // A window timer repeats until it is killed; this makes it fire once for each pause.
    KillTimer(kBlendTimer);
    CWnd* edit = GetDlgItem(IDC_BLEND);
    if (!edit)
        return;
    const int v = edit->GetWindowText().trimmed().toInt();
    // This write is left unguarded on purpose of the restart: 250 becomes "100", OnBlendEdited
    // starts the timer, and the next tick sets position 200.
    if (v < -100 || v > 100) {
        // Limited; the change starts the timer again.
        edit->SetWindowText(v < -100 ? QStringLiteral("-100") : QStringLiteral("100"));
        return;
    }
    // An unchanged value skips the merge. This also ends a timer left from typing before a slider
    // move, since the field then holds the slider's value.
    if (v + 100 == m_blend)
        return;
    // Stored before RebuildResult, which reads it: a typed 20 gives position 120, recorded in the
    // audit as marker 80% and signal 100%.
    m_blend = v + 100;
    m_slider.SetPos(m_blend);
    SetBlendText(v);
    RebuildResult();
}

void CDlgPP_MarkerAdd::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kBlendTimer) {
        OnBlendTimer();
        return;
    }
    CBDialog::OnTimer(nIDEvent);
}

LRESULT CDlgPP_MarkerAdd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if ((message == CBitmapSlider::WM_BITMAPSLIDER_MOVING || message == CBitmapSlider::WM_BITMAPSLIDER_MOVED) &&
        int(wParam) == IDC_SLIDER) {
        // Moving shows the value at once; the release rebuilds the result.
        m_sliderMoving = message == CBitmapSlider::WM_BITMAPSLIDER_MOVING;
        m_blend = std::clamp(int(lParam), 0, 200);
        SetBlendText(m_blend - 100);
        if (!m_sliderMoving)
            RebuildResult();
        return 0;
    }
    return CBDialog::WindowProc(message, wParam, lParam);
}

BOOL CDlgPP_MarkerAdd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = int(LOWORD(wParam));
    if (id == IDC_BLEND) {
        // Other notices of the edit field are taken as handled without action.
        if (HIWORD(wParam) == EN_CHANGE)
            OnBlendEdited();
        return TRUE;
    }
    switch (id) {
    case IDC_MARKER_OPEN: ChooseImage(true); return TRUE;
    case IDC_SIGNAL_OPEN: ChooseImage(false); return TRUE;
    case IDC_REVERSE:
    case IDC_REVERSE_LABEL: ToggleNegative(true); return TRUE;
    case IDC_INVERSE:
    case IDC_INVERSE_LABEL: ToggleNegative(false); return TRUE;
    case IDC_CLOSE:
        // Dropping the copies and the number first means the next opening starts a new result.
        FreeImages();
        RequestClose();
        return TRUE;
    default: break;
    }
    return CBDialog::OnCommand(wParam, lParam);
}
