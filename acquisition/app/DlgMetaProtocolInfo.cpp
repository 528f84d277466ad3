/*
 * Shows the progress of a run of up to three images, each with a text line and a picture that goes
 * from pending to active to done. CreatePanel builds and lays out the window, LoadBitmaps returns
 * it to the pending state, and ShowStep writes a line and moves the pictures on through AdvanceTo.
 * The number of images is asked through a shared query each time it is needed. The busy flag
 * decides whether the launch or the abort button has an effect.
 */
#include "acquisition/app/DlgMetaProtocolInfo.h"

#include "acquisition/ui/ToolkitEnv.h"
#include "platform/gdi/Dc.h"
#include "platform/ui/WindowDC.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_DYNAMIC(CMetaStatePicture, CStatic)
IMPLEMENT_DYNAMIC(CMetaBusyPicture, CStatic)
IMPLEMENT_DYNAMIC(CDlgMetaProtocolInfo, CBDialog)

namespace {

// The segment bitmaps of each image: pending, in progress, done.
constexpr UINT kPending[3] = {676, 681, 682};
// The three tables share one index, the image number from 0 to 2.
constexpr UINT kActive[3] = {677, 683, 684};
constexpr UINT kDone[3] = {675, 679, 680};

COLORREF Skin(uint32_t number)
{
    return oz::toolkit::SkinColour(number);
}

// The lines break at "\r\n", "\r" and "\n" alike.
QString DrawnText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

// ---------------------------------------------------------------- pictures

void CMetaStatePicture::SetBitmapId(UINT id)
{
    // Setting the same state again costs neither a reload nor a repaint.
    if (id == m_id)
        return;
    m_id = id;
    // The former bitmap is dropped before loading, so a failed load leaves an empty picture that
    // OnPaint skips instead of an outdated one.
    m_bitmap.DeleteObject();
    m_bitmap.m_image = QImage();
    if (!m_bitmap.LoadBitmap(id))
        m_bitmap.m_image = QImage();
    if (GetSafeHwnd())
        Invalidate(TRUE);
}

void CMetaStatePicture::OnPaint()
{
    CPaintDC dc(this);
    if (m_bitmap.IsNull())
        return;
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap* old = mem.SelectObject(&m_bitmap);
    dc.BitBlt(0, 0, m_bitmap.Width(), m_bitmap.Height(), &mem, 0, 0, SRCCOPY);
    // The bitmap must leave the memory DC before the DC goes, because GDI does not delete a bitmap
    // that is still selected and SetBitmapId deletes it later.
    mem.SelectObject(old);
}

// Needs an existing window: without one the flag is set but no timer starts, and the next call
// returns early until Stop has run.
void CMetaBusyPicture::Start()
{
    if (m_bRunning)
        return;
    m_bRunning = true;
    if (GetSafeHwnd())
        SetTimer(kStepTimer, kStepMs);
    Invalidate(TRUE);
}

// The phase is kept, so a later start goes on from the same dot.
void CMetaBusyPicture::Stop()
{
    if (!m_bRunning)
        return;
    m_bRunning = false;
    if (GetSafeHwnd())
        KillTimer(kStepTimer);
}

void CMetaBusyPicture::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kStepTimer) {
        CStatic::OnTimer(nIDEvent);
        return;
    }
    m_phase = (m_phase + 1) % 8;
    Invalidate(TRUE);
}

// Draws eight dots in steps of 45 degrees, clockwise from the top, with the one at m_phase
// highlighted. In a 40 by 40 control the radius is 14.4, so dot 2 is centred near x 34, y 20.
void CMetaBusyPicture::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    const int size = std::min(rc.Width(), rc.Height());
    // The lower limit of 2 keeps the dots visible in a very small control.
    const double radius = size * 0.36, dot = std::max(2.0, size * 0.09);
    const double cx = rc.Width() / 2.0, cy = rc.Height() / 2.0;
    for (int i = 0; i < 8; ++i) {
        const double angle = i * 3.14159265358979 / 4.0;
        const int x = int(std::lround(cx + radius * std::sin(angle))), y = int(std::lround(cy - radius * std::cos(angle)));
        const int r = int(dot);
        const COLORREF colour = i == m_phase ? Skin(226) : RGB(150, 150, 160);
        FillRectWithBrush(&dc, x - r / 2, y - r / 2, r, r, colour);
    }
}

// ---------------------------------------------------------------- panel

CDlgMetaProtocolInfo::CDlgMetaProtocolInfo(CWnd* pParent) : CBDialog(IDD, pParent, 220)
{
    SetBackgroundBitmap(kBackgroundBitmap);
}

CDlgMetaProtocolInfo::~CDlgMetaProtocolInfo()
{
    // The window is destroyed while this class is still whole, so its own OnDestroy runs; in a
    // base destructor the override would no longer be reached.
    if (GetSafeHwnd())
        DestroyWindow();
}

// One query serves all panels. It is empty until the application sets it, so each use tests it
// first.
std::function<int()>& CDlgMetaProtocolInfo::ImageCountQuery()
{
    static std::function<int()> query;
    return query;
}

void CDlgMetaProtocolInfo::DoDataExchange(CDataExchange* pDX)
{
    CBDialog::DoDataExchange(pDX);
    DDX_Control(pDX, int(IDC_TITLE), m_stTitle);
    DDX_Control(pDX, int(IDC_LINE1), m_lines[0]);
    DDX_Control(pDX, int(IDC_LINE2), m_lines[1]);
    DDX_Control(pDX, int(IDC_LINE3), m_lines[2]);
    DDX_Control(pDX, int(IDC_STATE1), m_states[0]);
    DDX_Control(pDX, int(IDC_STATE2), m_states[1]);
    DDX_Control(pDX, int(IDC_STATE3), m_states[2]);
    DDX_Control(pDX, int(IDC_BUSY), m_busy);
    DDX_Control(pDX, int(IDC_LAUNCH), m_btnLaunch);
    DDX_Control(pDX, int(IDC_ABORT), m_btnAbort);
    DDX_Control(pDX, int(IDC_PROGRESS), m_progress);
}

BOOL CDlgMetaProtocolInfo::OnInitDialog()
{
    CBDialog::OnInitDialog();
    m_progress.ShowWindow(SW_HIDE);
    return TRUE;
}

// A negative bottom keeps the height of the dialog template. Otherwise the panel reaches from y to
// bottom: y 100 and bottom 400 give a height of 300, and a bottom above y gives 0.
BOOL CDlgMetaProtocolInfo::CreatePanel(int x, int y, CWnd* pParent, int bottom)
{
    if (!pParent || !Create(IDD, pParent))
        return FALSE;
    CRect own;
    GetWindowRect(&own);
    const int height = bottom < 0 ? own.Height() : std::max(0, bottom - y);
    SetWindowPos(nullptr, x, y, own.Width(), height, SWP_NOZORDER | SWP_NOACTIVATE);

    m_stTitle.SetTextColor(Skin(226));
    m_stTitle.SetFont(14, true);
    for (CTransparentStatic& line : m_lines) {
        line.SetTextColor(Skin(459));
        line.SetFont(10, true);
    }
    StyleBitmapButton(m_btnLaunch, 346, Skin(456), Skin(147));
    StyleBitmapButton(m_btnAbort, 348, Skin(456), Skin(147));
    m_bBusy = false;
    m_busy.Stop();
    m_busy.ShowWindow(SW_HIDE);
    // Has to come before the layout below, which takes its widths from the loaded bitmaps.
    LoadBitmaps();

    // The segments side by side, at the top of the first.
    CRect first;
    m_states[0].GetWindowRect(&first);
    ScreenToClient(&first);
    int left = first.left;
    for (CMetaStatePicture& picture : m_states) {
        // Each picture starts where the one before ended: after a first width of 60, the second
        // begins at first.left + 60. A picture without a bitmap takes the size of the first
        // control.
        const CSize size = picture.GetBitmapSize();
        picture.SetWindowPos(nullptr, left, first.top, size.cx > 0 ? size.cx : first.Width(),
                             size.cy > 0 ? size.cy : first.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
        left += size.cx > 0 ? size.cx : first.Width();
    }
    ShowWindow(SW_SHOW);
    return TRUE;
}

// Returns all three images to pending and empties their lines, then shows as many lines as there
// are images, three at most. The pictures are shown whatever the count is.
void CDlgMetaProtocolInfo::LoadBitmaps()
{
    for (int i = 0; i < 3; ++i) {
        m_states[size_t(i)].SetBitmapId(kPending[i]);
        if (m_states[size_t(i)].GetSafeHwnd())
            m_states[size_t(i)].ShowWindow(SW_SHOW);
        CTransparentStatic& line = m_lines[size_t(i)];
        if (line.GetSafeHwnd()) {
            line.SetWindowText(QString());
            line.m_strOverride.clear();
            line.ShowWindow(SW_HIDE);
        }
    }
    const auto& query = ImageCountQuery();
    const int count = query ? query() : -1;
    if (count < 0)
        return;   // no multiple-image protocol
    for (int i = 0; i < std::min(count, 3); ++i)
        if (m_lines[size_t(i)].GetSafeHwnd())
            m_lines[size_t(i)].ShowWindow(SW_SHOW);
}

// The step counts from 0. A step outside 0 to 2 writes no text but still reaches AdvanceTo, which
// is how step 3 marks the third image as done.
void CDlgMetaProtocolInfo::ShowStep(int step, const QString& text, bool append)
{
    if (step >= 0 && step <= 2) {
        CTransparentStatic& line = m_lines[size_t(step)];
        if (line.GetSafeHwnd()) {
            const QString value = append ? line.GetWindowText() + text : text;
            line.SetWindowText(value);
            // The window text keeps its original line breaks for the next append; only the drawn
            // copy has them unified.
            line.m_strOverride = DrawnText(value);
            CRect area;
            line.GetWindowRect(&area);
            ScreenToClient(&area);
            // The line is transparent, so the panel behind it must be repainted too, or the former
            // text would remain under the new one.
            InvalidateRect(&area, TRUE);
            line.Invalidate(TRUE);
        }
    }
    AdvanceTo(step + 1);
}

// Here n counts from 1 and names the image about to start; the one before it becomes done. With
// two images, n 2 makes the second active and keeps the panel busy, and n 3 marks the second done
// and ends the busy state.
void CDlgMetaProtocolInfo::AdvanceTo(int n)
{
    if (n < 1 || n > 4)
        return;
    const auto& query = ImageCountQuery();
    const int count = query ? query() : 0;
    m_bBusy = count >= n;
    if (n <= 3 && count >= n)
        m_states[size_t(n - 1)].SetBitmapId(kActive[n - 1]);
    if (n >= 2)
        m_states[size_t(n - 2)].SetBitmapId(kDone[n - 2]);
}

void CDlgMetaProtocolInfo::SetBusy(bool busy)
{
    m_bBusy = busy;
    ShowAnimation(busy);
}

void CDlgMetaProtocolInfo::ShowAnimation(bool on)
{
    if (!m_busy.GetSafeHwnd())
        return;
    // The control's own style bit is tested because IsWindowVisible would also report false while
    // the panel itself is hidden.
    const bool shown = (m_busy.GetStyle() & WS_VISIBLE) != 0;
    if (shown == on)
        return;
    if (on) {
        m_busy.Start();
        m_busy.ShowWindow(SW_SHOW);
    } else {
        m_busy.Stop();
        m_busy.ShowWindow(SW_HIDE);
    }
}

// Keeps the top edge and the width, and changes the left edge and height. With a top of 50, bottom
// 300 asks for a height of 250, limited to kMaxHeight.
void CDlgMetaProtocolInfo::PlaceAt(int x, int bottom)
{
    if (!GetSafeHwnd())
        return;
    CRect rc;
    GetWindowRect(&rc);
    // SetWindowPos takes a child's position in parent coordinates, while GetWindowRect gives
    // screen coordinates.
    if (CWnd* parent = GetParent())
        parent->ScreenToClient(&rc);
    const int height = std::clamp(bottom - int(rc.top), 0, kMaxHeight);
    SetWindowPos(nullptr, x, rc.top, rc.Width(), height, SWP_NOZORDER | SWP_NOACTIVATE);
}

QString CDlgMetaProtocolInfo::GetLineText(int image) const
{
    if (image < 0 || image > 2 || !m_lines[size_t(image)].GetSafeHwnd())
        return QString();
    return m_lines[size_t(image)].GetWindowText();
}

// Tells whether the line itself is switched on, even while the panel is hidden; a number outside 0
// to 2 gives false.
bool CDlgMetaProtocolInfo::IsLineShown(int image) const
{
    return image >= 0 && image <= 2 && m_lines[size_t(image)].GetSafeHwnd() &&
           (m_lines[size_t(image)].GetStyle() & WS_VISIBLE) != 0;
}

UINT CDlgMetaProtocolInfo::GetStateBitmap(int image) const
{
    return image >= 0 && image <= 2 ? m_states[size_t(image)].GetBitmapId() : 0;
}

BOOL CDlgMetaProtocolInfo::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_LAUNCH:
            // A second press before the run has reported its first step
            // (within the one-second guard) posts nothing.
            if (!m_bBusy && !IsGuardTimerRunning()) {
                StartGuardTimer();
                // Clears the results of the previous run before the parent starts a new one. The
                // busy flag is not set here; it follows with the first AdvanceTo.
                LoadBitmaps();
                if (CWnd* parent = GetParent())
                    parent->PostMessage(kAcquisitionMessage, kMultipleImagingCommand, 0);
            }
            return TRUE;
        case IDC_ABORT:
            if (m_bBusy) {
                // Cleared before posting, so a second press does nothing. The message is the same
                // as for a launch, so its content does not tell the two apart.
                m_bBusy = false;
                m_busy.Stop();
                m_busy.ShowWindow(SW_HIDE);
                if (CWnd* parent = GetParent())
                    parent->PostMessage(kAcquisitionMessage, kMultipleImagingCommand, 0);
            }
            return TRUE;
        default:
            break;
        }
    }
    return CBDialog::OnCommand(wParam, lParam);
}

void CDlgMetaProtocolInfo::OnLButtonDown(UINT nFlags, CPoint point)
{
    (void)nFlags;
    // Lets the panel be dragged by its surface.
    DragByCaption(*this, *this, point);
}

void CDlgMetaProtocolInfo::OnDestroy()
{
    // A parent receives its destroy message before its children do, so the picture still has a
    // window whose timer can be stopped.
    m_busy.Stop();
    CBDialog::OnDestroy();
}
