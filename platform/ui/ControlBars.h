#pragma once
// Control bars of frames: the tool bar (buttons from a tool-bar resource
// and its bitmap, or from image lists) and the status bar (a message pane
// and indicator panes). Both tell their frame how much room they take
// (CalcFixedLayout) and update their items through the command update
// handlers of the frame (OnUpdateCmdUI).
#include "platform/ui/Wnd.h"

#include <QImage>
#include <QString>

#include <vector>

class CFrameWnd;

// Bar styles.
constexpr DWORD CBRS_ALIGN_LEFT = 0x1000, CBRS_ALIGN_TOP = 0x2000, CBRS_ALIGN_RIGHT = 0x4000,
                CBRS_ALIGN_BOTTOM = 0x8000, CBRS_ALIGN_ANY = 0xF000, CBRS_BORDER_LEFT = 0x0100,
                CBRS_BORDER_TOP = 0x0200, CBRS_BORDER_RIGHT = 0x0400, CBRS_BORDER_BOTTOM = 0x0800,
                CBRS_TOOLTIPS = 0x0010, CBRS_FLYBY = 0x0020, CBRS_GRIPPER = 0x00400000,
                CBRS_SIZE_DYNAMIC = 0x0040, CBRS_SIZE_FIXED = 0x0080, CBRS_TOP = CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM,
                CBRS_BOTTOM = CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP;
constexpr DWORD TBSTYLE_FLAT = 0x0800, TBSTYLE_TRANSPARENT = 0x8000, TBSTYLE_LIST = 0x1000;
// Button styles and states.
constexpr UINT TBBS_BUTTON = 0x0000, TBBS_SEPARATOR = 0x0001, TBBS_CHECKBOX = 0x0002, TBBS_CHECKED = 0x0100,
               TBBS_DISABLED = 0x0400, TBBS_PRESSED = 0x0200;
// Status-bar pane styles.
constexpr UINT SBPS_NORMAL = 0x0000, SBPS_NOBORDERS = 0x0100, SBPS_POPOUT = 0x0200, SBPS_DISABLED = 0x04000000,
               SBPS_STRETCH = 0x08000000;

class CControlBar : public CWnd
{
    DECLARE_DYNAMIC(CControlBar)

public:
    DWORD GetBarStyle() const { return m_dwBarStyle; }
    void SetBarStyle(DWORD dwStyle) { m_dwBarStyle = dwStyle; }
    void EnableDocking(DWORD dwDockStyle) { m_dwDockStyle = dwDockStyle; }
    // The size the bar takes along the frame's edge (the frame gives the length).
    virtual CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) = 0;
    // Enables, checks and labels the items through the frame's update handlers.
    virtual void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) = 0;
    CFrameWnd* GetDockingFrame() const;

    // Left, top, right, bottom margins inside the bar.
    CRect m_rcBorders{0, 0, 0, 0};

protected:
    DWORD m_dwBarStyle = 0;
    DWORD m_dwDockStyle = 0;
};

class CToolBar : public CControlBar
{
    DECLARE_DYNAMIC(CToolBar)

public:
    struct Button
    {
        UINT nID = 0;
        UINT nStyle = TBBS_BUTTON;
        int iImage = -1;
    };

    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT nID = 0xE800);
    BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle = TBSTYLE_FLAT,
                  DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect rcBorders = CRect(0, 0, 0, 0),
                  UINT nID = 0xE800);
    // Buttons from tool-bar resource id and their pictures from bitmap id
    // (one strip of button images); FALSE when the resource is missing.
    BOOL LoadToolBar(UINT nIDResource);
    BOOL LoadBitmap(UINT nIDResource);
    // The buttons: ids, 0 for a separator; images numbered in order.
    BOOL SetButtons(const UINT* lpIDArray, int nIDCount);
    void SetSizes(SIZE sizeButton, SIZE sizeImage);

    int GetCount() const { return int(m_buttons.size()); }
    int CommandToIndex(UINT nIDFind) const;
    UINT GetItemID(int nIndex) const;
    void GetItemRect(int nIndex, RECT* lpRect) const;
    UINT GetButtonStyle(int nIndex) const;
    void SetButtonStyle(int nIndex, UINT nStyle);
    BOOL DeleteButton(int nIndex);
    CSize GetButtonSize() const { return m_sizeButton; }
    CSize GetImageSize() const { return m_sizeImage; }
    // The image lists: a strip of equally wide images each (normal, disabled, hot).
    void SetImageStrip(const QImage& normal, const QImage& disabled = QImage(), const QImage& hot = QImage());
    const QImage& GetImageStrip() const { return m_images; }
    int GetHotItem() const { return m_nHot; }
    DWORD GetToolBarCtrlStyle() const { return m_dwCtrlStyle; }

    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;

    // Width of a separator.
    static constexpr int kSeparatorWidth = 8;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    int HitTest(CPoint point) const;
    // Draws image i of a strip at (x, y).
    void DrawImage(CDC& dc, const QImage& strip, int image, int x, int y) const;

    std::vector<Button> m_buttons;
    CSize m_sizeButton{23, 22};
    CSize m_sizeImage{16, 15};
    QImage m_images, m_disabledImages, m_hotImages;
    DWORD m_dwCtrlStyle = 0;
    int m_nHot = -1;
    int m_nPressed = -1;
};

class CStatusBar : public CControlBar
{
    DECLARE_DYNAMIC(CStatusBar)

public:
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT nID = 0xE801);
    // The panes: ID_SEPARATOR for the stretching message pane; other ids
    // are indicators whose text is the framework text of that number.
    BOOL SetIndicators(const UINT* lpIDArray, int nIDCount);
    int GetCount() const { return int(m_panes.size()); }
    int CommandToIndex(UINT nIDFind) const;
    UINT GetItemID(int nIndex) const;
    void GetItemRect(int nIndex, RECT* lpRect) const;
    BOOL SetPaneText(int nIndex, const QString& text, BOOL bUpdate = TRUE);
    QString GetPaneText(int nIndex) const;
    void SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth);
    void GetPaneInfo(int nIndex, UINT& nID, UINT& nStyle, int& cxWidth) const;
    BOOL IsPaneOn(int nIndex) const;   // an indicator shown (its key toggled on)

    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;

protected:
    void OnPaint() override;
    void Layout();
    struct Pane
    {
        UINT nID = 0;
        UINT nStyle = 0;
        int cxText = 0;
        QString text;
        CRect rect;
    };
    std::vector<Pane> m_panes;
};
