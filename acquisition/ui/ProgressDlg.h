#pragma once
// The modeless progress window of long operations (template 713): an
// animation, two status lines, a bar and the percentage in the title followed
// by a caption. Each position first lets pending window messages run, so the
// program stays responsive; Escape (or the hidden cancel button) signals the
// caller's cancel event and leaves the window open.
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

#include <atomic>

// A manual-reset event the caller owns and watches: set by the window,
// reset by the caller.
class CProgressCancelEvent
{
public:
    void Set()
    {
        m_set = true;
        ++m_count;
    }
    void Reset() { m_set = false; }
    bool IsSet() const { return m_set; }
    // How many times it was set (each press of Escape sets it once).
    int SetCount() const { return m_count; }

private:
    std::atomic<bool> m_set{false};
    std::atomic<int> m_count{0};
};

// The animation at the top of the window: the "AVI" resource when the
// program has one, else a drawn sweep, played round and round.
class CProgressAnimation : public CWnd
{
public:
    BOOL Open(UINT resourceId);
    void Play();
    void Stop();
    bool IsPlaying() const { return m_playing; }

protected:
    void OnPaint() override;
    void OnTimer(UINT_PTR nIDEvent) override;

    UINT m_resourceId = 0;
    bool m_playing = false;
    int m_frame = 0;
};

class CProgressDlg : public CDialog
{
    DECLARE_DYNAMIC(CProgressDlg)

public:
    static constexpr UINT IDD = 713;
    static constexpr int IDC_ANIMATION = 1107, IDC_BAR = 1541, IDC_STATUS = 1542, IDC_STATUS2 = 1543;

    // The caption id is not used.
    explicit CProgressDlg(UINT captionId = 0);
    ~CProgressDlg() override;

    // The animation shown while the window is up ("AVI" resource), 0 for none.
    UINT m_nAnimationId = 0;

    // Creates the window as a modeless one of the parent; Escape sets the
    // event (none: Escape does nothing).
    BOOL Create(CWnd* pParent = nullptr, CProgressCancelEvent* cancel = nullptr);
    void SetStatus(const QString& text);
    void SetStatus2(const QString& text);
    void SetCaption(const QString& text);
    // Lower becomes 0, upper the value; the bar keeps the range it got at
    // initialisation, only the percentage follows.
    void SetRange(int upper);
    void SetPos(int position);
    // Runs every pending message of the thread.
    void PumpMessages();
    void UpdatePercent(int position);

    QString GetStatus() const { return m_status; }
    QString GetStatus2() const { return m_status2; }
    QString GetCaption() const { return m_caption; }
    int GetUpper() const { return m_upper; }
    const CProgressCtrl& GetBar() const { return m_bar; }
    const CProgressAnimation& GetAnimation() const { return m_animation; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;

    CProgressAnimation m_animation;
    CProgressCtrl m_bar;
    QString m_caption;
    int m_lower = 0;
    int m_upper = 100;
    int m_step = 1;
    CProgressCancelEvent* m_cancel = nullptr;
    QString m_status, m_status2;
};
