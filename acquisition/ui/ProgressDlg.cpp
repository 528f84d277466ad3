#include "acquisition/ui/ProgressDlg.h"

#include "platform/gdi/SystemTables.h"
#include "platform/ui/WindowDC.h"

#include <QCoreApplication>

// ---- CProgressAnimation

namespace {
constexpr UINT_PTR kFrameTimer = 1;
constexpr int kFrames = 24;
} // namespace

BOOL CProgressAnimation::Open(UINT resourceId)
{
    m_resourceId = resourceId;
    m_frame = 0;
    return resourceId != 0;
}

void CProgressAnimation::Play()
{
    if (!GetSafeHwnd() || m_resourceId == 0)
        return;
    m_playing = true;
    SetTimer(kFrameTimer, 80);
}

void CProgressAnimation::Stop()
{
    if (m_playing && GetSafeHwnd())
        KillTimer(kFrameTimer);
    m_playing = false;
}

void CProgressAnimation::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kFrameTimer)
        return CWnd::OnTimer(nIDEvent);
    m_frame = (m_frame + 1) % kFrames;
    Invalidate(FALSE);
}

void CProgressAnimation::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
    if (m_resourceId == 0)
        return;
    // Pages flying from one folder to the other.
    const int h = rc.Height();
    const int box = std::max(8, h - 8);
    const CRect left(rc.left + 4, rc.top + 4, rc.left + 4 + box, rc.top + 4 + box);
    const CRect right(rc.right - 4 - box, rc.top + 4, rc.right - 4, rc.top + 4 + box);
    dc.FillSolidRect(&left, RGB(230, 190, 70));
    dc.FillSolidRect(&right, RGB(230, 190, 70));
    const int span = right.left - left.right;
    const int x = left.right + span * m_frame / kFrames;
    const int y = rc.top + 4 + box / 3 - (box / 3) * (m_frame * (kFrames - m_frame)) / (kFrames * kFrames / 4);
    const CRect page(x - box / 4, y, x + box / 4, y + box / 2);
    dc.FillSolidRect(&page, RGB(255, 255, 255));
    dc.Draw3dRect(&page, RGB(80, 80, 80), RGB(80, 80, 80));
}

// ---- CProgressDlg

IMPLEMENT_DYNAMIC(CProgressDlg, CDialog)

CProgressDlg::CProgressDlg(UINT captionId) : CDialog(IDD, nullptr)
{
    (void)captionId;
}

CProgressDlg::~CProgressDlg()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CProgressDlg::Create(CWnd* pParent, CProgressCancelEvent* cancel)
{
    m_cancel = cancel;
    m_pParentWnd = pParent;
    return CDialog::Create(IDD, pParent);
}

void CProgressDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ANIMATION, m_animation);
    DDX_Control(pDX, IDC_BAR, m_bar);
}

BOOL CProgressDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_bar.SetRange(short(m_lower), short(m_upper));
    m_bar.SetStep(m_step);
    m_bar.SetPos(m_lower);
    if (m_animation.Open(m_nAnimationId & 0xFFFF))
        m_animation.Play();
    return TRUE;
}

void CProgressDlg::OnOK()
{
    // Enter does nothing.
}

void CProgressDlg::OnCancel()
{
    if (m_cancel)
        m_cancel->Set();
}

void CProgressDlg::OnDestroy()
{
    m_animation.Stop();
    CDialog::OnDestroy();
}

void CProgressDlg::SetStatus(const QString& text)
{
    m_status = text;
    if (GetSafeHwnd())
        SetDlgItemText(IDC_STATUS, text);
}

void CProgressDlg::SetStatus2(const QString& text)
{
    m_status2 = text;
    if (GetSafeHwnd())
        SetDlgItemText(IDC_STATUS2, text);
}

void CProgressDlg::SetCaption(const QString& text)
{
    m_caption = text;
}

void CProgressDlg::SetRange(int upper)
{
    m_lower = 0;
    m_upper = upper;
}

void CProgressDlg::SetPos(int position)
{
    PumpMessages();
    UpdatePercent(position);
}

void CProgressDlg::PumpMessages()
{
    // Posted messages, painting, timers and input all run; the dialog keys
    // of this window (Escape) reach OnCancel through the normal path.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void CProgressDlg::UpdatePercent(int position)
{
    if (m_upper == 0)
        return;
    int percent = m_upper == m_lower ? 0 : int(int64_t(position - m_lower) * 100 / (m_upper - m_lower));
    if (percent != 100)
        percent %= 100;
    if (!GetSafeHwnd())
        return;
    m_bar.SetPos(percent);
    const QString title = QStringLiteral("%1%2 %3").arg(percent).arg(QLatin1Char('%')).arg(m_caption);
    if (GetWindowText() != title)
        SetWindowText(title);
}
