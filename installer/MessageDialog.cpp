#include "installer/MessageDialog.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QThread>

namespace setuvia {

CMessageDialog::CMessageDialog(std::function<void()> work, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_work(std::move(work))
{
    setWindowTitle(QStringLiteral("Software installation"));
    setModal(true);
    QFont font(QStringLiteral("MS Shell Dlg"));
    font.setPointSize(8);
    setFont(font);
    const QFontMetrics metrics(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    m_baseX = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    m_baseY = metrics.height();

    setFixedSize(MapDialogRect(0, 0, 194, 69).size());
    auto* first = new QLabel(QStringLiteral("Initializing installation. This may take upto 1 minute"), this);
    first->setGeometry(MapDialogRect(21, 12, 166, 12));
    auto* second = new QLabel(QStringLiteral("Please wait..."), this);
    second->setGeometry(MapDialogRect(22, 32, 139, 12));
    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName(QString::number(kProgressId));
    m_pProgress->setGeometry(MapDialogRect(20, 49, 159, 13));
    m_pProgress->setTextVisible(false);
    m_pProgress->setRange(0, 100);
    m_pProgress->setValue(0);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    SetTimer(kTimerId, kTimerMs);
}

CMessageDialog::~CMessageDialog()
{
    DestroyWindow();
    if (m_pThread)
        m_pThread->wait();
}

QRect CMessageDialog::MapDialogRect(int x, int y, int cx, int cy) const
{
    return QRect(x * m_baseX / 4, y * m_baseY / 8, cx * m_baseX / 4, cy * m_baseY / 8);
}

bool CMessageDialog::IsWorkerRunning() const
{
    return m_pThread && !m_pThread->isFinished();
}

const CMessageMap* CMessageDialog::GetMessageMap() const
{
    static const TMessageMap<CMessageDialog> map({
        {kWorkerDone, &CMessageDialog::OnWorkerDone},
    });
    return &map;
}

void CMessageDialog::OnTimer(UINT_PTR id)
{
    if (id != kTimerId)
        return;
    // Step by ten; past the end the bar starts again from the beginning.
    const int next = m_pProgress->value() + 10;
    m_pProgress->setValue(next > m_pProgress->maximum() ? m_pProgress->minimum() : next);
}

void CMessageDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    StartWorker();
}

void CMessageDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event); // Esc closes as Cancel
}

void CMessageDialog::StartWorker()
{
    if (m_pThread)
        return; // started once
    const HWND self = GetSafeHwnd();
    std::function<void()> work = m_work;
    m_pThread.reset(QThread::create([work, self] {
        if (work)
            work();
        PostMessage(self, kWorkerDone, 0, 0);
    }));
    m_pThread->start();
}

LRESULT CMessageDialog::OnWorkerDone(WPARAM, LPARAM)
{
    KillTimer(kTimerId);
    accept();
    return 0;
}

} // namespace setuvia
