#pragma once
// The annotation text bar along the bottom of the image view. It edits the
// annotation style of the program and sends the view one request per user
// action (WM_USER+5, wParam 18, the request code in lParam); the text typed
// into its edit goes to the current annotation.
#include "acquisition/ui/BaseDialog.h"

#include <cstdint>

class CCommentaire;

class CDlgTextEditor : public CBDialog
{
    DECLARE_DYNAMIC(CDlgTextEditor)

public:
    static constexpr UINT IDD = 376;
    static constexpr int IDC_TEXT = 1378, IDC_FONT_DESCRIPTION = 1374, IDC_TEXT_COLOUR = 1057, IDC_SHAPE_COLOUR = 1058;

    explicit CDlgTextEditor(CWnd* pParent = nullptr);

    BOOL CreateBar(CWnd* pView);
    // x 0, y = client height - bar height, client width; only when not there already.
    void PlaceInView(CWnd* pView);

    QString GetText() const;
    void SetText(const QString& text);
    void FocusTextEnd();
    // Shows an annotation's text, colours and font (nothing for null).
    void ShowAnnotation(const CCommentaire* pAnnotation);
    void ShowFontDescription(const LOGFONT* pFont = nullptr);
    void SetBarFont(const LOGFONT* pFont = nullptr);

    // The "Select objects" mode: the view reads it and clears it.
    bool IsSelectMode() const { return m_selectMode != 0; }
    void ClearSelectMode() { m_selectMode = 0; }

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    QString m_text;                 // kept while the window does not exist
    uint8_t m_selectMode = 0;
    LOGFONT m_barFont{};
    uint8_t m_fontFromDialog = 0;
    bool m_settingText = false;
};
