#include "installer/MessageDialog.h"

#include "platform/gdi/Fonts.h"
#include "platform/gdi/SystemTables.h"
#include "platform/services/Services.h"

#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <QWidget>

namespace setuvia {

namespace {

constexpr UINT kStaticId = 0xFFFF; // static texts have no id of their own

} // namespace

CMessageDialog::CMessageDialog(std::function<void()> work) : m_work(std::move(work))
{
    m_font.CreatePointFont(80, QStringLiteral("MS Shell Dlg"));
    const QFont font = oz::gdi::QFontOf(m_font.GetLogFont());
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    m_baseX = (QFontMetrics(font).horizontalAdvance(letters) / 26 + 1) / 2;
    m_baseY = oz::gdi::MetricsOf(m_font.GetLogFont()).tmHeight;
}

CMessageDialog::~CMessageDialog()
{
    if (GetSafeHwnd())
        DestroyWindow();
    if (m_pThread)
        m_pThread->wait();
}

CRect CMessageDialog::MapDialogRect(int x, int y, int cx, int cy) const
{
    const int left = x * m_baseX / 4, top = y * m_baseY / 8;
    return CRect(left, top, left + cx * m_baseX / 4, top + cy * m_baseY / 8);
}

bool CMessageDialog::IsWorkerRunning() const
{
    return m_pThread && !m_workDone->load();
}

int CMessageDialog::DoModal()
{
    RECT screen{};
    oz::ScreenService().WorkArea(screen);
    const CRect size = MapDialogRect(0, 0, 194, 69);
    const int x = screen.left + (screen.right - screen.left - size.Width()) / 2;
    const int y = screen.top + (screen.bottom - screen.top - size.Height()) / 2;
    // Caption, modal frame, no system menu; visible from creation.
    if (!CreateEx(WS_EX_DLGMODALFRAME, QStringLiteral("#32770"), QStringLiteral("Software installation"),
                  WS_POPUP | WS_CAPTION | WS_VISIBLE, x, y, size.Width(), size.Height(), nullptr, 0))
        return -1;
    const int result = RunModalLoop();
    if (GetSafeHwnd())
        DestroyWindow();
    return result;
}

const CMessageMap* CMessageDialog::GetMessageMap() const
{
    static const TMessageMap<CMessageDialog> map({
        {kWorkerDone, &CMessageDialog::OnWorkerDone},
    });
    return &map;
}

QWidget* CMessageDialog::CreateWidget(QWidget* parent, const CREATESTRUCT& cs)
{
    QWidget* widget = CWnd::CreateWidget(parent, cs);
    // A title bar without the system menu and its close box.
    widget->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    widget->setFixedSize(cs.cx, cs.cy);
    return widget;
}

int CMessageDialog::OnCreate(LPCREATESTRUCT)
{
    SetBackgroundColor(GetSysColor(COLOR_BTNFACE));
    const QFont font = oz::gdi::QFontOf(m_font.GetLogFont());
    auto place = [&](QWidget* control, CWnd& wnd, UINT id, const CRect& r) {
        control->setFont(font);
        control->setGeometry(r.left, r.top, r.Width(), r.Height());
        wnd.SubclassWidget(control, this, id, WS_CHILD | WS_VISIBLE);
        control->show();
    };
    place(new QLabel(QStringLiteral("Initializing installation. This may take upto 1 minute"), GetWidget()),
          m_wndText1, kStaticId, MapDialogRect(21, 12, 166, 12));
    place(new QLabel(QStringLiteral("Please wait..."), GetWidget()), m_wndText2, kStaticId,
          MapDialogRect(22, 32, 139, 12));
    m_pProgress = new QProgressBar(GetWidget());
    m_pProgress->setTextVisible(false);
    m_pProgress->setRange(0, 100); // the bar's default range
    m_pProgress->setValue(0);
    place(m_pProgress, m_wndProgress, kProgressId, MapDialogRect(20, 49, 159, 13));
    SetTimer(kTimerId, kTimerMs);
    return 0;
}

void CMessageDialog::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CWnd::OnShowWindow(bShow, nStatus);
    if (bShow)
        StartWorker();
}

void CMessageDialog::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kTimerId || !m_pProgress) {
        CWnd::OnTimer(nIDEvent);
        return;
    }
    // Step by ten; past the end the bar starts again from the beginning.
    const int next = m_pProgress->value() + 10;
    m_pProgress->setValue(next > m_pProgress->maximum() ? m_pProgress->minimum() : next);
}

void CMessageDialog::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (nChar == VK_RETURN) {
        EndModalLoop(IDOK);
        return;
    }
    if (nChar == VK_ESCAPE) {
        EndModalLoop(IDCANCEL);
        return;
    }
    CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CMessageDialog::OnClose()
{
    EndModalLoop(IDCANCEL);
}

void CMessageDialog::OnDestroy()
{
    KillTimer(kTimerId);
    m_pProgress = nullptr;
    CWnd::OnDestroy();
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
    EndModalLoop(IDOK);
    return 0;
}

} // namespace setuvia
