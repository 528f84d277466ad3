#pragma once
// The annotation text bar along the bottom of the image view. It edits the
// annotation style of the program and sends the view one request per user
// action (WM_USER+5, wParam 18, the request code in lParam); the text typed
// into its edit goes to the current annotation.
#include "acquisition/ui/BaseDialog.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class CButtonST;
class CColorButton;
class CEdit;
class CCommentaire;
class CDlgSymbolEditor;
class CTransparentGroupBox;
class CTransparentStatic;
class CXSuperTooltip;

class CDlgTextEditor : public CBDialog
{
    DECLARE_DYNAMIC(CDlgTextEditor)

public:
    static constexpr UINT IDD = 376;
    static constexpr int IDC_TEXT = 1378, IDC_FONT_DESCRIPTION = 1374, IDC_TEXT_COLOUR = 1057, IDC_SHAPE_COLOUR = 1058,
                         IDC_TITLE = 1270, IDC_GROUP = 1353, IDC_INSERT_DATE = 1359, IDC_INSERT_TIME = 1360,
                         IDC_INSERT_NAME = 1050, IDC_ORIENTATION = 1361, IDC_SELECT = 1362, IDC_ALIGN_LEFT = 1363,
                         IDC_DISTRIBUTE_V = 1368, IDC_DELETE = 1369, IDC_SYMBOL = 1370, IDC_ARROW = 1371,
                         IDC_RECTANGLE = 1372, IDC_MODIFY_FONT = 1373, IDC_LOAD_TEMPLATE = 1244,
                         IDC_SAVE_TEMPLATE = 1245, IDC_CLOSE = 1109, IDC_HINT_SELECT = 1498, IDC_HINT_ARROW = 1592;
    // Menu commands.
    static constexpr int ID_SELECT_ALL = 32788, ID_SELECT_OBJECTS = 32791, ID_UNSELECT_ALL = 32821,
                         ID_FULL_NAME = 32794, ID_SHORT_NAME = 32795, ID_HORIZONTAL = 32797, ID_CLOCKWISE = 32799,
                         ID_COUNTER_CLOCKWISE = 32801, ID_STACKED = 32803, ID_CURRENT_DATE = 32808,
                         ID_GLP_DATE = 32809, ID_CURRENT_TIME = 32811, ID_GLP_TIME = 32810;

    explicit CDlgTextEditor(CWnd* pParent = nullptr);
    ~CDlgTextEditor() override;

    BOOL CreateBar(CWnd* pView);
    // x 0, y = client height - bar height, client width; only when not there already.
    // bottom: where its bottom edge goes (-1: the view's bottom; see DockToBottom).
    void PlaceInView(CWnd* pView, int bottom = -1);

    QString GetText() const;
    void SetText(const QString& text);
    void FocusTextEnd();
    // Shows an annotation's text, colours and font (nothing for null).
    void ShowAnnotation(const CCommentaire* pAnnotation);
    void ShowFontDescription(const LOGFONT* pFont = nullptr);
    // The hover tips of the icon buttons.
    CXSuperTooltip* GetTooltips() const { return m_pTips.get(); }
    void SetBarFont(const LOGFONT* pFont = nullptr);

    // The "Select objects" mode: the view reads it and clears it.
    bool IsSelectMode() const { return m_selectMode != 0; }
    void ClearSelectMode() { m_selectMode = 0; }
    const LOGFONT& GetBarFont() const { return m_barFont; }

    // Texts the insertions take: today and the time of day (the program's
    // forms), and the acquisition date and time of the current image's record.
    std::function<QString()> m_currentDate, m_currentTime;
    std::function<QString()> m_glpDate, m_glpTime;
    // The view's "close the text panel".
    std::function<void()> m_closePanel;

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    // The choosers, run modally (tests answer them).
    virtual INT_PTR RunFontDialog(LOGFONT& font);
    virtual INT_PTR RunSymbolEditor(CDlgSymbolEditor& editor);

    void Send(int code);
    void StyleControls();
    void ShowMenu(int buttonId, UINT menuId);
    void ColourChosen(int buttonId, COLORREF colour);
    void Insert(const QString& label, const QString& value);
    void ModifyFont();
    void ChooseSymbol();
    void DeleteObject();
    // The style takes the bar's dialog font when it has none.
    void GiveStyleAFont();
    LOGFONT DialogFont() const;

    std::unique_ptr<CTransparentStatic> m_title;
    std::unique_ptr<CTransparentGroupBox> m_group;
    std::unique_ptr<CColorButton> m_textColour, m_shapeColour;
    std::array<std::unique_ptr<CButtonST>, 18> m_buttons;
    std::unique_ptr<CTransparentStatic> m_hintSelect, m_hintArrow;
    std::unique_ptr<CEdit> m_fontField;
    std::unique_ptr<CXSuperTooltip> m_pTips;
    uint8_t m_selectMode = 0;
    LOGFONT m_barFont{};
    uint8_t m_fontFromDialog = 0;

    QString m_text;                 // kept while the window does not exist
    bool m_settingText = false;
};
