#pragma once
// The MDI child frame of every image document: two static splitters divide
// it into the function control form (top), the workflow function panel
// (left) and the image view. Always shown maximised; the close box does
// nothing (image windows are closed by the program's own commands).
#include "acquisition/ui/StaticSplitterWnd.h"
#include "platform/ui/FrameWnd.h"

class CFunctionDialog;
class CImageControlForm;
class CImageView;

class CImageFrame : public CMDIChildWnd
{
    DECLARE_DYNCREATE(CImageFrame)

public:
    // The message of the analysis panel refused in the audit mode.
    static constexpr UINT kTextNoAnalysisInAuditMode = 886;
    CImageFrame();
    ~CImageFrame() override;

    CImageControlForm* GetControlForm() const;
    CFunctionDialog* GetFunctionDialog() const;
    CImageView* GetImageViewPane() const;
    void SetControlRowHeight(bool expanded);

    void RecalcLayout(BOOL bNotify = TRUE) override;
    void ActivateFrame(int nCmdShow = -1) override;
    void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible) override;

    CStaticSplitterWnd m_wndSplitter;        // outer: control form above the inner splitter
    CStaticSplitterWnd m_wndInnerSplitter;   // inner: function panel and image view

    // The language menu's first command.
    static constexpr UINT kFirstLanguageCommand = 0x6F00, kLastLanguageCommand = 0x6FFF;

protected:
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    const CCommandMap* GetCommandMap() const override;
    void OnClose() override;
    void OnUpdateLanguage(CCmdUI* pCmdUI);
    void OnLanguage(UINT nID);
    void OnFilePrint();
    LRESULT OnNavigate(WPARAM wParam, LPARAM lParam);
};
