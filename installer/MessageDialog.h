// The launcher's progress dialog "Software installation" (dialog 129): two
// lines of text and a bar that steps every half second while a worker thread
// does the job; the worker's message closes the dialog. It has no buttons and
// no system menu, but answers Enter and Esc as any dialog does.
#pragma once
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/Wnd.h"

#include <atomic>
#include <functional>
#include <memory>

class QProgressBar;
class QThread;

namespace setuvia {

class CMessageDialog final : public CWnd {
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

    // Creates the dialog (centred, visible), runs it until the worker's
    // message (IDOK), Enter (IDOK) or Esc (IDCANCEL), and destroys it.
    int DoModal();

    bool IsWorkerStarted() const { return m_pThread != nullptr; }
    bool IsWorkerRunning() const;
    // The progress bar (control 1004); null before the dialog is created.
    QProgressBar* ProgressBar() const { return m_pProgress; }
    // Dialog units of the dialog's font (8-point "MS Shell Dlg") to pixels.
    CRect MapDialogRect(int x, int y, int cx, int cy) const;

protected:
    const CMessageMap* GetMessageMap() const override;
    QWidget* CreateWidget(QWidget* parent, const CREATESTRUCT& cs) override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnShowWindow(BOOL bShow, UINT nStatus) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnClose() override;
    void OnDestroy() override;

private:
    LRESULT OnWorkerDone(WPARAM, LPARAM);
    void StartWorker();

    std::function<void()> m_work;
    CFont m_font;
    int m_baseX = 6, m_baseY = 13;
    CWnd m_wndText1, m_wndText2, m_wndProgress;
    QProgressBar* m_pProgress = nullptr;
    std::unique_ptr<QThread> m_pThread;
    std::shared_ptr<std::atomic<bool>> m_workDone = std::make_shared<std::atomic<bool>>(false);
};

} // namespace setuvia
