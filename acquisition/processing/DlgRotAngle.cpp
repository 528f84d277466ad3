/*
 * The rotation angle is held by the tracker, and this code keeps the edit, the two reference
 * buttons and the view in step with it. Typed text and spin steps take the same path: the edit's
 * change notice starts a timer, and the timer runs ApplyEditedAngle. Text that the code writes to
 * mirror the tracker is masked by m_writingAngle, so it does not start that path. No pixels are
 * rotated here: Apply, Undo and Cancel send process requests to the parent window, which does the
 * work.
 */
#include "acquisition/processing/DlgRotAngle.h"

#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/ui/TransparentControls.h"
#include "platform/gdi/Dc.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogDefs.h"
#include "platform/ui/WinMessages.h"

#include <algorithm>

namespace {
constexpr UINT kImageProcessCommand = WM_USER + 5;
// These are the wParam values of the process request; lParam is 0 with both.
constexpr WPARAM kOpRotate = 16, kOpUndoRotation = 28;
constexpr UINT kLaneGroup = 1524;
constexpr uint32_t kCheckBackground = 454;   // DEF_GREY
} // namespace

IMPLEMENT_DYNAMIC(CDlgRotAngle, CBDialog)

CDlgRotAngle::CDlgRotAngle(CWnd* pParent) : CBDialog(IDD, pParent, 220) {}

// Defined here rather than in the header, where the button and group box classes are only
// declared: unique_ptr needs the complete types to delete them.
CDlgRotAngle::~CDlgRotAngle() = default;

BOOL CDlgRotAngle::CreateBar(CWnd* pView)
{
    // The view must be stored before Create, because OnInitDialog runs inside that call and its
    // SetAngle ends with a redraw of the view.
    m_pView = pView;
    m_pParentWnd = pView;
    m_angleLimit = 15.0;
    m_tracker.SetLimit(m_angleLimit);
    m_tracker.SetBounds(m_imageRect.left, m_imageRect.top, m_imageRect.right, m_imageRect.bottom);
    return CDialog::Create(IDD, pView);
}

BOOL CDlgRotAngle::OnInitDialog()
{
    CBDialog::OnInitDialog();
    SetBarBackground();
    m_titles.Clear();
    m_titles.Take(*this, 1270, 16);
    // Made anew at each opening: the bar's windows are new each time.
    m_laneGroup = std::make_unique<CTransparentGroupBox>();
    if (GetDlgItem(int(kLaneGroup)))
        SubclassDlgItem(kLaneGroup, m_laneGroup.get());
    for (auto [button, id] : {std::pair{&m_vertical, IDC_VERTICAL}, std::pair{&m_horizontal, IDC_HORIZONTAL}}) {
        *button = std::make_unique<CTransparentButton>();
        // The colour is set only on a button that is attached to its control; if the template
        // lacks the control, the object stays without a window.
        if (GetDlgItem(id) && SubclassDlgItem(UINT(id), button->get()))
            (*button)->SetBkColor(oz::toolkit::SkinColour(kCheckBackground));
    }
    // Each spin step moves the edited value by one degree; the spin's own
    // position is not used.
    if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(IDC_SPIN)))
        spin->SetRange(-15, 15);
    m_angleLimit = 15.0;
    m_tracker.SetLimit(m_angleLimit);
    m_tracker.SetBounds(m_imageRect.left, m_imageRect.top, m_imageRect.right, m_imageRect.bottom);
    m_tracker.SetNotifyWindow(this);
    // The tracker is a member and outlives the bar's window, so a bar that is opened again starts
    // with the angle and reference it had before.
    SetAngle(m_tracker.IsHorizontalReference(), m_tracker.GetAngle());
    return TRUE;
}

void CDlgRotAngle::PlaceInView(CWnd* pView, int bottom)
{
    DockToBottom(pView, bottom);
}

void CDlgRotAngle::SetImageRect(int left, int top, int right, int bottom)
{
    // Stored as well as passed on, because CreateBar and OnInitDialog both set the tracker's
    // bounds again from this copy.
    m_imageRect = CRect(left, top, right, bottom);
    m_tracker.SetBounds(left, top, right, bottom);
}

void CDlgRotAngle::InitTracker(int x, int y)
{
    // Only the centre moves: the angle stays the one the edit shows, so that
    // the take-back that starts every Apply leaves it to the rotation that
    // follows, and repeated Apply presses turn further.
    m_tracker.Init(x, y);
}

void CDlgRotAngle::SetAngle(bool horizontal, double angle)
{
    m_tracker.SetHorizontalReference(horizontal);
    m_tracker.SetAngle(angle);
    // Before the window exists only the tracker is set; OnInitDialog fills the controls from it
    // later.
    if (!GetSafeHwnd())
        return;
    if (CWnd* edit = GetDlgItem(IDC_ANGLE)) {
        // SetWindowText raises EN_CHANGE before it returns, and OnCommand ignores that notice
        // while this flag is set. Without the flag the timer would read the rounded text back, and
        // a tracker angle of 3.456 would turn into 3.46.
        m_writingAngle = true;
        edit->SetWindowText(QString::asprintf("%5.2f", angle));
        m_writingAngle = false;
    }
    CheckDlgButton(IDC_HORIZONTAL, horizontal ? 1 : 0);
    CheckDlgButton(IDC_VERTICAL, horizontal ? 0 : 1);
    RedrawView();
}

void CDlgRotAngle::RedrawView()
{
    if (m_pView && m_pView->GetSafeHwnd())
        m_pView->Invalidate(FALSE);
}

bool CDlgRotAngle::TrackerDown(CWnd* pControl, POINT point)
{
    return m_tracker.OnLButtonDown(pControl, point.x, point.y) != 0;
}

bool CDlgRotAngle::TrackerMove(CWnd* pControl, POINT point, double imagePixelsPerScreenPixel)
{
    // The scale goes in first, so that the tracker handles this move with the zoom now in use.
    m_tracker.SetScale(imagePixelsPerScreenPixel);
    return m_tracker.OnMouseMove(pControl, point.x, point.y) != 0;
}

bool CDlgRotAngle::TrackerUp(CWnd* pControl, POINT point)
{
    return m_tracker.OnLButtonUp(pControl, point.x, point.y) != 0;
}

// The tracker keeps its end point and measures the angle against the other
// axis.
void CDlgRotAngle::ChangeReference(bool horizontal)
{
    CheckDlgButton(IDC_HORIZONTAL, horizontal ? 1 : 0);
    CheckDlgButton(IDC_VERTICAL, horizontal ? 0 : 1);
    // This has to come before GetAngle below, which then returns the angle measured against the
    // new axis.
    m_tracker.SetHorizontalReference(horizontal);
    if (CWnd* edit = GetDlgItem(IDC_ANGLE)) {
        m_writingAngle = true;
        edit->SetWindowText(QString::asprintf("%5.2f", m_tracker.GetAngle()));
        m_writingAngle = false;
    }
    if (m_magnifierOff)
        m_magnifierOff();
    RedrawView();
}

void CDlgRotAngle::StepAngle(int delta)
{
    CWnd* edit = GetDlgItem(IDC_ANGLE);
    if (!edit)
        return;
    // Must be set before the text changes: OnCommand reads it during SetWindowText to choose the
    // short delay, and clears it again.
    m_spinStep = true;
    bool number = false;
    double value = edit->GetWindowText().trimmed().toDouble(&number);
    if (!number)
        value = 0.0;
    // Only the sign of delta counts, not its size. For example 14.60 stepped up gives 15.60, which
    // is limited to 15.00; text that is not a number counts as 0, so a step up from it gives 1.00.
    value = std::clamp(value + (delta > 0 ? 1.0 : delta < 0 ? -1.0 : 0.0), -m_angleLimit, m_angleLimit);
    // The edit change this causes takes effect at once (the 1 ms timer).
    edit->SetWindowText(QString::asprintf("%5.2f", value));
    if (m_magnifierOff)
        m_magnifierOff();
    RedrawView();
}

double CDlgRotAngle::GetAngle(bool& horizontal) const
{
    // While the bar has a window its check button decides; otherwise the tracker's own setting is
    // returned.
    horizontal = GetSafeHwnd() ? IsDlgButtonChecked(IDC_HORIZONTAL) != 0 : m_tracker.IsHorizontalReference();
    return m_tracker.GetAngle();
}

void CDlgRotAngle::GetTrackerPoints(CPoint* pPoints, int& count) const
{
    m_tracker.GetLinePoints(pPoints, count);
}

void CDlgRotAngle::DrawTracker(CDC* pDC, double zoomX, double zoomY, int offsetX, int offsetY) const
{
    const CRect bounds = m_tracker.GetRect();
    const CPoint centre = m_tracker.GetCentre();
    // Image to screen: with an offset of 100 and a zoom of 0.5, image column 300 is drawn at (300
    // - 100) * 0.5 = 100.
    auto mapX = [&](int x) { return int((x - offsetX) * zoomX); };
    auto mapY = [&](int y) { return int((y - offsetY) * zoomY); };
    m_tracker.Draw(pDC, CRect(mapX(bounds.left), mapY(bounds.top), mapX(bounds.right), mapY(bounds.bottom)),
                   CPoint(mapX(centre.x), mapY(centre.y)));
}

// Typing takes effect 750 ms after the last keystroke, a spin step at once.
void CDlgRotAngle::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == UINT_PTR(m_timerId)) {
        // A window timer repeats until it is killed, so this makes it fire once for each pause in
        // typing.
        KillTimer(nIDEvent);
        ApplyEditedAngle();
    }
    CBDialog::OnTimer(nIDEvent);
}

void CDlgRotAngle::ApplyEditedAngle()
{
    CWnd* edit = GetDlgItem(IDC_ANGLE);
    if (!edit)
        return;
    bool number = false;
    double value = edit->GetWindowText().trimmed().toDouble(&number);
    if (!number)
        value = 0.0;
    // Only a value out of range is written back: 20 becomes 15.00 in the edit, while a typed 3
    // stays as it is. Text that is not a number sets the tracker to 0.
    if (value < -m_angleLimit || value > m_angleLimit) {
        value = std::clamp(value, -m_angleLimit, m_angleLimit);
        m_writingAngle = true;
        edit->SetWindowText(QString::asprintf("%5.2f", value));
        m_writingAngle = false;
    }
    // An empty selection at the end of the text puts the caret there, so typing can go on after
    // the value was taken over.
    const int end = edit->GetWindowTextLength();
    edit->SendMessage(EM_SETSEL, WPARAM(end), LPARAM(end));
    m_tracker.SetAngle(value);
    RedrawView();
}

LRESULT CDlgRotAngle::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NOTIFY && lParam) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (int(header->idFrom) == IDC_SPIN && header->code == UDN_DELTAPOS) {
            StepAngle(reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta);
            return 0;   // the step is allowed
        }
    }
    // Shown, or told by the tracker that a drag changed the angle.
    if (message == WM_SHOWWINDOW && GetSafeHwnd())
        if (CWnd* edit = GetDlgItem(IDC_ANGLE)) {
            m_writingAngle = true;
            edit->SetWindowText(QString::asprintf("%5.2f", m_tracker.GetAngle()));
            m_writingAngle = false;
        }
    return CBDialog::WindowProc(message, wParam, lParam);
}

BOOL CDlgRotAngle::OnCommand(WPARAM wParam, LPARAM lParam)
{
    CWnd* view = GetParent();
    if (int(LOWORD(wParam)) == IDC_ANGLE && HIWORD(wParam) == EN_CHANGE) {
        // Reached for typing and for StepAngle, which leaves m_writingAngle unset on purpose so
        // that its new text takes effect through the timer.
        if (!m_writingAngle) {
            // Setting a timer under the same id replaces the running one, so each keystroke starts
            // the 750 ms wait again.
            SetTimer(UINT_PTR(m_timerId), m_spinStep ? 1 : 750);
            m_spinStep = false;
        }
        return TRUE;
    }
    switch (int(LOWORD(wParam))) {
    case IDC_APPLY:
        // An angle still being typed is the one applied.
        KillTimer(UINT_PTR(m_timerId));
        ApplyEditedAngle();
        if (view) {
            // Posted messages to one window are handled in the order they were posted, so the
            // earlier rotation is taken back before the new one starts.
            view->PostMessage(kImageProcessCommand, kOpUndoRotation, 0);
            view->PostMessage(kImageProcessCommand, kOpRotate, 0);
        }
        return TRUE;
    case IDC_UNDO:
        m_appliedAngle = 0.0;
        if (view)
            view->PostMessage(kImageProcessCommand, kOpUndoRotation, 0);
        return TRUE;
    // Sent rather than posted, unlike Undo: the view has finished taking the rotation back before
    // the bar asks to be closed.
    case IDC_CANCEL_BUTTON:
        m_appliedAngle = 0.0;
        if (view)
            view->SendMessage(kImageProcessCommand, kOpUndoRotation, 0);
        RequestClose();
        return TRUE;
    case IDC_OK_BUTTON:
        RequestClose();
        return TRUE;
    case IDC_VERTICAL:
    case 1518:
        ChangeReference(false);
        return TRUE;
    case IDC_HORIZONTAL:
    case 1520:
        ChangeReference(true);
        return TRUE;
    default: break;
    }
    return CBDialog::OnCommand(wParam, lParam);
}
