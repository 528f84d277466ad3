#pragma once
// The multiple-imaging panel: while the program runs in multiple-image mode
// it stands over the image view, one line per image of the current
// multiple-image protocol, a three-segment strip telling which image is
// pending, in progress or done, a busy animation while a run is active, and
// the "Launch acquisition" and "Abort" buttons, which post the acquisition
// command 7 to the view (start when idle, stop while busy).
#include "acquisition/ui/BaseDialog.h"
#include "acquisition/ui/ButtonST.h"
#include "acquisition/ui/TransparentControls.h"
#include "platform/ui/Controls.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

// A picture of the panel: a bitmap by number, drawn at the top-left corner.
class CMetaStatePicture : public CStatic, public CSubclassable
{
    DECLARE_DYNAMIC(CMetaStatePicture)

public:
    void SetBitmapId(UINT id);
    UINT GetBitmapId() const { return m_id; }
    CSize GetBitmapSize() const { return {m_bitmap.Width(), m_bitmap.Height()}; }

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

    UINT m_id = 0;
    CBitmap m_bitmap;
};

// The busy animation: a ring of dots whose bright dot turns while it runs.
class CMetaBusyPicture : public CStatic, public CSubclassable
{
    DECLARE_DYNAMIC(CMetaBusyPicture)

public:
    static constexpr UINT_PTR kStepTimer = 673;
    static constexpr UINT kStepMs = 100;

    void Start();
    void Stop();
    bool IsRunning() const { return m_bRunning; }
    int GetPhase() const { return m_phase; }

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnTimer(UINT_PTR nIDEvent) override;

    bool m_bRunning = false;
    int m_phase = 0;
};

class CDlgMetaProtocolInfo : public CBDialog
{
    DECLARE_DYNAMIC(CDlgMetaProtocolInfo)

public:
    static constexpr UINT IDD = 669;
    enum : UINT { IDC_TITLE = 1270, IDC_LAUNCH = 1057, IDC_ABORT = 1058, IDC_LINE1 = 1513, IDC_LINE2 = 1518,
                  IDC_LINE3 = 1519, IDC_BUSY = 1514, IDC_STATE1 = 1515, IDC_STATE2 = 1516, IDC_STATE3 = 1517,
                  IDC_PROGRESS = 1223 };
    static constexpr int kMaxHeight = 734;
    static constexpr UINT kBackgroundBitmap = 678;
    // The acquisition command the buttons post to the parent (WM_USER + 52 with 7).
    static constexpr UINT kAcquisitionMessage = WM_USER + 52;
    static constexpr WPARAM kMultipleImagingCommand = 7;

    explicit CDlgMetaProtocolInfo(CWnd* pParent = nullptr);
    ~CDlgMetaProtocolInfo() override;

    // Creates the panel as a child of the parent at (x, y) keeping its width;
    // its bottom at `bottom` (a negative value keeps the height).
    BOOL CreatePanel(int x, int y, CWnd* pParent, int bottom);
    // Resets the step display: the pending segments, the lines emptied and
    // hidden, then one line shown per image of the current protocol.
    void LoadBitmaps();
    // Step i (0 to 2): its line gets the text (added behind it with append);
    // then the segments advance to step i + 1.
    void ShowStep(int step, const QString& text, bool append = false);
    void SetBusy(bool busy);
    void ShowAnimation(bool on);
    // Moves the panel to x keeping its top and width; the height is bottom
    // minus top, at most 734 pixels (parent coordinates).
    void PlaceAt(int x, int bottom);

    bool IsBusy() const { return m_bBusy; }
    QString GetLineText(int image) const;
    bool IsLineShown(int image) const;
    UINT GetStateBitmap(int image) const;
    bool IsAnimationRunning() const { return m_busy.IsRunning(); }

    // The image count of the program's current multiple-image protocol (-1:
    // the program has none). The program installs it; by default -1.
    static std::function<int()>& ImageCountQuery();

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    CTransparentStatic m_stTitle;
    std::array<CTransparentStatic, 3> m_lines;
    std::array<CMetaStatePicture, 3> m_states;
    CMetaBusyPicture m_busy;
    CButtonST m_btnLaunch, m_btnAbort;
    CProgressCtrl m_progress;

protected:
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnDestroy() override;
    void AdvanceTo(int n);

    bool m_bBusy = false;
};
