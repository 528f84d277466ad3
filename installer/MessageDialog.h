// The launcher's progress dialog "Software installation": a bar that steps
// every half second while a worker thread does the job; the worker's message
// closes the dialog. It has no buttons and no close box, but answers Enter and
// Esc as any dialog does.
#pragma once

#include "platform/messages/Messages.h"

#include <QDialog>

#include <functional>
#include <memory>

class QProgressBar;
class QThread;

namespace setuvia {

class CMessageDialog final : public QDialog, public CMsgWnd {
public:
    static constexpr int kProgressId = 1004;
    static constexpr UINT_PTR kTimerId = 1000;
    static constexpr UINT kTimerMs = 500;
    static constexpr UINT kWorkerDone = WM_USER + 1;

    // `work` runs on the worker thread once the dialog is first shown.
    explicit CMessageDialog(std::function<void()> work, QWidget* parent = nullptr);
    // Waits for a worker that is still running (close the program first to
    // leave it behind).
    ~CMessageDialog() override;

    bool IsWorkerStarted() const { return m_pThread != nullptr; }
    bool IsWorkerRunning() const;
    QProgressBar* ProgressBar() const { return m_pProgress; }

    // Dialog units of the dialog's font to pixels.
    QRect MapDialogRect(int x, int y, int cx, int cy) const;

protected:
    const CMessageMap* GetMessageMap() const override;
    void OnTimer(UINT_PTR id) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    LRESULT OnWorkerDone(WPARAM, LPARAM);
    void StartWorker();

    std::function<void()> m_work;
    QProgressBar* m_pProgress = nullptr;
    std::unique_ptr<QThread> m_pThread;
    int m_baseX = 6, m_baseY = 13;
};

} // namespace setuvia
