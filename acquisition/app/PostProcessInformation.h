#pragma once
// "Post processing acquired image": a small modeless window with one text and
// one progress bar that the image view shows while it applies one processing
// step of the acquisition protocol to a new image. The caller hands the bar
// to the processing routine, which advances it, and destroys the window when
// the step ends.
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

#include <QString>

#include <cstdint>

class CPostProcessInformation : public CDialog
{
    DECLARE_DYNAMIC(CPostProcessInformation)

public:
    static constexpr UINT IDD = 647;
    enum : UINT { IDC_TEXT = 1270, IDC_PROGRESS = 1223 };

    explicit CPostProcessInformation(CWnd* pParent = nullptr);
    ~CPostProcessInformation() override;

    BOOL Create(CWnd* pParent);
    // The text, the bar's range (16-bit values) and its position at 0.
    void SetStep(const QString& text, int16_t low, int16_t high);
    // The bar the processing routine advances (null before Create).
    CProgressCtrl* GetProgress() { return GetSafeHwnd() ? &m_progress : nullptr; }
    HWND__* GetProgressHandle() const { return m_progress.GetSafeHwnd(); }

    void DoDataExchange(CDataExchange* pDX) override;

protected:
    CProgressCtrl m_progress;
};
