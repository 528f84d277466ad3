#pragma once
// The tool dialogs of the image enhancement: the text and symbol dialog, the
// crop dialog, the rotation dialog and the symbol picker the text dialog
// opens. The image view owns the three tool dialogs; each reports what the
// user does to it with WM_USER + 24, the group in the high word of wParam and
// the action in the high word of lParam.
#include "acquisition/workflow/KDAngleTracker.h"
#include "analysis/app/SkinnedDialog.h"

#include <QString>

#include <functional>
#include <memory>

class CColorButton;
class CGridCtrl;

namespace lanix {

class CCommentaire;

// The enhancement commands of the image view.
constexpr UINT WM_ENHANCEMENT = WM_USER + 24;
// The rotation tracker tells its dialog that the user dragged its indicator.
constexpr UINT WM_ANGLE_TRACKER_MOVED = WM_USER + 25;
// The font dialog's "Apply" reaches the text dialog with this message.
constexpr UINT WM_FONT_APPLIED = WM_USER + 12;

// Groups (high word of wParam) and actions (high word of lParam) of the tool dialogs.
enum EnhToolGroup : int { kEnhGroupCrop = 11, kEnhGroupRotation = 14, kEnhGroupText = 18 };
enum EnhToolAction : int {
    kEnhCropToggle = 12, kEnhCropDo = 13,
    kEnhRotateToggle = 15, kEnhRotateDo = 16, kEnhRotateRepaint = 17, kEnhRotateUndo = 28,
    kEnhTextToggle = 19, kEnhTextNew = 20, kEnhTextChanged = 21, kEnhTextColour = 22, kEnhTextFont = 23,
    kEnhTextOrientation = 24, kEnhTextDelete = 25,
};
constexpr WPARAM EnhGroupParam(int group) { return WPARAM(uint32_t(group) << 16); }
constexpr LPARAM EnhActionParam(int action) { return LPARAM(uint32_t(action) << 16); }

// ---------------------------------------------------------------- crop
class CEnhCroppingDlg : public CSingleDialog
{
    DECLARE_DYNAMIC(CEnhCroppingDlg)

public:
    static constexpr UINT IDD = 325;
    enum : int { IDC_CLOSE = 1087, IDC_CROP = 1276, IDC_HELP_BUTTON = 1191, IDC_TEXT = 1046 };

    CEnhCroppingDlg() : CSingleDialog(IDD, nullptr) {}
    BOOL Create(CWnd* pOwner);
    CWnd* GetOwnerView() const { return m_pOwner; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CWnd* m_pOwner = nullptr;
    CTransparentButton m_text;
};

// ---------------------------------------------------------------- rotation
class CEnhRotateDlg : public CSingleDialog
{
    DECLARE_DYNAMIC(CEnhRotateDlg)

public:
    static constexpr UINT IDD = 326;
    enum : int {
        IDC_CLOSE = 1087, IDC_ROTATE = 1281, IDC_UNDO = 1298, IDC_VERTICAL = 1304, IDC_HORIZONTAL = 1308,
        IDC_LABEL_VERTICAL = 1562, IDC_LABEL_HORIZONTAL = 1559, IDC_ANGLE = 1291, IDC_SPIN = 1306,
        IDC_HELP_BUTTON = 1191, IDC_TEXT = 1046
    };
    static constexpr UINT_PTR kAngleTimer = 1;
    static constexpr UINT kTypingDelay = 750;

    CEnhRotateDlg() : CSingleDialog(IDD, nullptr) {}
    ~CEnhRotateDlg() override;
    BOOL Create(CWnd* pOwner);

    // direction 1: lanes vertical (angle from the vertical axis), 0 horizontal.
    void Setup(int direction, double maxAngle, const CRect& imageRect, double angle);
    void SetTrackerCentre(int x, int y) { m_tracker.Init(x, y); }
    double GetAngle() const { return m_tracker.GetAngle(); }
    double GetMaxAngle() const { return m_dMaxAngle; }
    void DrawTracker(CDC* pDC, double zoom, int offsetX, int offsetY) const;
    int HitTestTracker(CPoint point) const { return m_tracker.HitTest(point.x, point.y); }
    CKDAngleTracker& Tracker() { return m_tracker; }
    UINT_PTR GetTimerId() const { return m_nTimer; }
    // One spin step of whole degrees (what a click on the spin button does).
    void SpinStep(int delta);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnDestroy() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Report(int action);
    void WriteAngle(double angle);
    double ReadAngle() const;
    void ApplyDirection(bool vertical);
    void StartTimer(UINT ms);
    void StopTimer();

    CWnd* m_pOwner = nullptr;
    CTransparentButton m_text;
    CKDAngleTracker m_tracker;
    double m_dMaxAngle = 30.0;
    UINT_PTR m_nTimer = 0;
    bool m_bSettingUp = false;
    bool m_bSpinStep = false;
};

// ---------------------------------------------------------------- symbol picker
class CEnhSymbolDlg : public CSingleDialog
{
    DECLARE_DYNAMIC(CEnhSymbolDlg)

public:
    static constexpr UINT IDD = 328;
    static constexpr int kRows = 15, kColumns = 17;
    enum : int { IDC_GRID = 1031, IDC_HELP_BUTTON = 1191 };

    explicit CEnhSymbolDlg(CWnd* pParent);
    ~CEnhSymbolDlg() override;
    void SetLogFont(const LOGFONT& font) { m_font = font; m_bFont = true; }
    QString GetSymbol() const { return m_strSymbol; }
    // The cell of a character code; false for codes the grid has no cell for.
    static bool CellOf(int code, int& row, int& column);
    CGridCtrl* Grid() const { return m_pGrid.get(); }
    // Selecting a cell makes its text the chosen one; double-clicking also closes with OK.
    void SelectCell(int row, int column, bool close);

protected:
    BOOL OnInitDialog() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    std::unique_ptr<CGridCtrl> m_pGrid;
    LOGFONT m_font{};
    bool m_bFont = false;
    QString m_strSymbol;
};

// ---------------------------------------------------------------- text and symbols
class CEnhCommentDlg : public CSingleDialog
{
    DECLARE_DYNAMIC(CEnhCommentDlg)

public:
    static constexpr UINT IDD = 327;
    enum : int {
        IDC_LABEL = 1076, IDC_COMMENT = 1309, IDC_DATE = 1298, IDC_TIME = 1301, IDC_SHORT_NAME = 1305,
        IDC_LONG_NAME = 1307, IDC_CLOSE = 1087, IDC_FONT_GROUP = 1077, IDC_MODIFY_FONT = 1310, IDC_FONT_TEXT = 1311,
        IDC_COLOUR = 1312, IDC_ORIENTATION_GROUP = 1078, IDC_ORIENT_0 = 1093, IDC_ORIENT_1 = 1092,
        IDC_ORIENT_2 = 1094, IDC_LABEL_0 = 1559, IDC_LABEL_1 = 1560, IDC_LABEL_2 = 1561, IDC_NEW = 1313,
        IDC_DELETE = 1314, IDC_CLEAR = 1315, IDC_SYMBOL = 1316, IDC_HELP_BUTTON = 1191
    };

    CEnhCommentDlg();
    ~CEnhCommentDlg() override;
    BOOL Create(CWnd* pOwner);
    void SetFileName(const QString& path) { m_strPath = path; }
    QString GetCommentText() const;
    void ShowAnnotation(const CCommentaire& annotation);
    void RefreshFonts(CFont* pFont = nullptr);
    void MoveCaretToEnd();
    // "%s %s %d": face, "Size : ", points at the screen's vertical resolution.
    static QString FontDescription(const LOGFONT& font, int pixelsPerInch);
    // The comment text with a line appended ("\r\n" first unless it is empty).
    static QString AppendLine(const QString& text, const QString& line);
    // The style's orientation (0, 1, 2), as the radios and labels set it.
    void SelectOrientation(int orientation);
    // Runs the symbol picker on the style's font; how the modal run is made
    // can be replaced (tests).
    std::function<INT_PTR(CEnhSymbolDlg&)> m_runSymbolPicker;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Report(int action);
    void WriteComment(const QString& text);
    void AppendAndReport(const QString& line);
    void RefreshFontText();
    void OnModifyFont();
    void OnPickColour();
    void OnAddSymbol();

    CWnd* m_pOwner = nullptr;
    QString m_strPath;
    std::unique_ptr<CFont> m_pCommentFont;
    std::unique_ptr<CColorButton> m_pColour;
    bool m_bWriting = false;
};

// The program's annotation style (the default annotation), kept by the
// application and saved at exit.
CCommentaire& AnnotationStyle();

} // namespace lanix
