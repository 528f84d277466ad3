#pragma once
// The modeless progress window of long transfers (template 713): two status
// lines, a bar and a caption shown after the percentage in the title. Setting
// the position lets pending painting and timers run (not user input, so the
// transfer that owns the window is never re-entered from it).
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

class CProgressDlg : public CDialog
{
    DECLARE_DYNAMIC(CProgressDlg)

public:
    static constexpr UINT IDD = 713;
    static constexpr int IDC_STATUS = 1542, IDC_STATUS2 = 1543, IDC_BAR = 1544;

    explicit CProgressDlg(UINT captionId = 0);

    // The animation shown while the window is up ("AVI" resource), 0 for none.
    UINT m_nAnimationId = 0;

    BOOL Create(CWnd* pParent = nullptr, void* pUser = nullptr);
    void SetStatus(const QString& text);
    void SetStatus2(const QString& text);
    void SetCaption(const QString& text);
    void SetRange(int upper);
    void SetPos(int position);

    QString GetStatus() const { return m_status; }
    QString GetStatus2() const { return m_status2; }
    QString GetCaption() const { return m_caption; }
    int GetPos() const { return m_pos; }
    int GetUpper() const { return m_upper; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void UpdateTitle();

    CProgressCtrl m_bar;
    QString m_status, m_status2, m_caption;
    int m_upper = 100;
    int m_pos = 0;
    void* m_pUser = nullptr;
};
