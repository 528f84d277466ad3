// The launcher's progress dialog "Software installation" (template 129): two
// lines of text and a bar that steps every half second while a worker thread
// does the job; the worker's message closes the dialog. It has no buttons and
// no system menu, but answers Enter and Esc as any dialog does.
#pragma once
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

#include <atomic>
#include <functional>
#include <memory>

class QThread;

namespace setuvia {

class CMessageDialog final : public CDialog {
public:
    static constexpr UINT IDD = 129;
    static constexpr UINT kProgressId = 1004;
    static constexpr UINT_PTR kTimerId = 1000;
    static constexpr UINT kTimerMs = 500;
    static constexpr UINT kWorkerDone = WM_USER + 1;

    // `work` runs on the worker thread once the dialog is first shown.
    explicit CMessageDialog(std::function<void()> work);
    // Waits for a worker that is still running (close the program first to
    // leave it behind).
    ~CMessageDialog() override;

    bool IsWorkerStarted() const { return m_pThread != nullptr; }
    bool IsWorkerRunning() const;
    // The progress bar (control 1004); null while the dialog has no window.
    CProgressCtrl* ProgressBar() { return m_wndProgress.GetSafeHwnd() ? &m_wndProgress : nullptr; }

protected:
    const CMessageMap* GetMessageMap() const override;
    QWidget* CreateWidget(QWidget* parent, const CREATESTRUCT& cs) override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnShowWindow(BOOL bShow, UINT nStatus) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnDestroy() override;

private:
    LRESULT OnWorkerDone(WPARAM, LPARAM);
    void StartWorker();

    std::function<void()> m_work;
    CProgressCtrl m_wndProgress;
    std::unique_ptr<QThread> m_pThread;
    std::shared_ptr<std::atomic<bool>> m_workDone = std::make_shared<std::atomic<bool>>(false);
};

} // namespace setuvia
