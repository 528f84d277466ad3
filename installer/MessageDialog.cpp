#include "installer/MessageDialog.h"

#include <QThread>
#include <QWidget>

namespace setuvia {

CMessageDialog::CMessageDialog(std::function<void()> work) : CDialog(IDD), m_work(std::move(work)) {}

CMessageDialog::~CMessageDialog()
{
    if (GetSafeHwnd())
        DestroyWindow();
    if (m_pThread)
        m_pThread->wait();
}

bool CMessageDialog::IsWorkerRunning() const
{
    return m_pThread && !m_workDone->load();
}

const CMessageMap* CMessageDialog::GetMessageMap() const
{
    static const TMessageMap<CMessageDialog> map({
        {kWorkerDone, &CMessageDialog::OnWorkerDone},
    }, CDialog::GetMessageMap());
    return &map;
}

QWidget* CMessageDialog::CreateWidget(QWidget* parent, const CREATESTRUCT& cs)
{
    QWidget* widget = CDialog::CreateWidget(parent, cs);
    // A title bar without the system menu and its close box.
    widget->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    widget->setFixedSize(cs.cx, cs.cy);
    return widget;
}

void CMessageDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, int(kProgressId), m_wndProgress);
}

BOOL CMessageDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_wndProgress.SetPos(0);
    SetTimer(kTimerId, kTimerMs);
    return TRUE;
}

void CMessageDialog::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CDialog::OnShowWindow(bShow, nStatus);
    if (bShow)
        StartWorker();
}

void CMessageDialog::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kTimerId || !m_wndProgress.GetSafeHwnd()) {
        CDialog::OnTimer(nIDEvent);
        return;
    }
    m_wndProgress.StepIt(); // the bar's own step; past the end it starts again
}

void CMessageDialog::OnDestroy()
{
    KillTimer(kTimerId);
    CDialog::OnDestroy();
}

void CMessageDialog::StartWorker()
{
    if (m_pThread)
        return; // started once
    const HWND self = GetSafeHwnd();
    std::function<void()> work = m_work;
    std::shared_ptr<std::atomic<bool>> done = m_workDone;
    m_pThread.reset(QThread::create([work, self, done] {
        if (work)
            work();
        // Done before the dialog hears of it: the thread itself may still be
        // ending when the dialog closes on this message.
        done->store(true);
        ::PostMessage(self, kWorkerDone, 0, 0);
    }));
    m_pThread->start();
}

LRESULT CMessageDialog::OnWorkerDone(WPARAM, LPARAM)
{
    EndDialog(IDOK);
    return 0;
}

} // namespace setuvia
