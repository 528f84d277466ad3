/*
 * Builds an image window from two nested splitters and passes commands between its panes.
 * OnCreateClient creates the panes, and the getters look them up again by position, giving null
 * when the pane there has another class. WindowProc sends navigation to OnNavigate, which keeps
 * the function panel and the control form on the same panel, and posts capture, acquisition and
 * processing messages on to the image view. Questions about the audit mode, the language and the
 * active view go to ImageFrameHost().
 */
#include "acquisition/document/ImageFrame.h"

#include "acquisition/document/AcquisitionModesEnv.h"
#include "acquisition/document/FunctionDialog.h"
#include "acquisition/document/ImageControlForm.h"
#include "acquisition/document/ImageFrameHost.h"
#include "acquisition/document/ImageView.h"
#include "platform/gdi/SystemTables.h"
#include "platform/services/Services.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(CImageFrame, CMDIChildWnd)

CImageFrame::CImageFrame() = default;

CImageFrame::~CImageFrame() = default;

BOOL CImageFrame::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext)
{
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    if (!m_wndSplitter.CreateStatic(this, 2, 1, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST))
        return FALSE;
    if (!m_wndSplitter.CreateView(0, 0, RUNTIME_CLASS(CImageControlForm), CSize(0, std::max(screenHeight, 600)),
                                  pContext))
        return FALSE;
    // The inner splitter is a child of the outer one and carries the id of its cell (1, 0), which
    // makes it the lower pane.
    if (!m_wndInnerSplitter.CreateStatic(&m_wndSplitter, 1, 2, WS_CHILD | WS_VISIBLE | WS_BORDER,
                                         UINT(m_wndSplitter.IdFromRowCol(1, 0))))
        return FALSE;
    if (!m_wndInnerSplitter.CreateView(0, 0, RUNTIME_CLASS(CFunctionDialog),
                                       CSize(std::max(screenWidth, 800), std::max(screenHeight, 600)), pContext))
        return FALSE;
    const CRuntimeClass* viewClass =
        pContext && pContext->m_pNewViewClass ? pContext->m_pNewViewClass : RUNTIME_CLASS(CImageView);
    if (!m_wndInnerSplitter.CreateView(0, 1, viewClass, CSize(0, 0), pContext))
        return FALSE;
    // These sizes replace the screen-sized ones given to CreateView and take effect at the
    // RecalcLayout below. The second number is the minimum: 226 wide with at least 150, 106 high
    // with at least 50.
    m_wndInnerSplitter.SetColumnInfo(0, 226, 150);
    m_wndSplitter.SetRowInfo(0, 106, 50);
    RecalcLayout();
    m_wndInnerSplitter.SetSplitterWidth(false, 0);
    m_wndSplitter.SetSplitterWidth(true, 1);
    // MFC finds a frame's active document through its active view, and OnLanguage relies on that.
    if (auto* view = DYNAMIC_DOWNCAST(CView, m_wndInnerSplitter.GetPane(0, 1)))
        SetActiveView(view, FALSE);
    return TRUE;
}

CImageControlForm* CImageFrame::GetControlForm() const
{
    return DYNAMIC_DOWNCAST(CImageControlForm, m_wndSplitter.GetPane(0, 0));
}

CFunctionDialog* CImageFrame::GetFunctionDialog() const
{
    return DYNAMIC_DOWNCAST(CFunctionDialog, m_wndInnerSplitter.GetPane(0, 0));
}

CImageView* CImageFrame::GetImageViewPane() const
{
    return DYNAMIC_DOWNCAST(CImageView, m_wndInnerSplitter.GetPane(0, 1));
}

// Switches the control row between 106 and 135 pixels. The current height is read first, so a call
// that changes nothing causes no layout or repaint. On shrinking, the function panel gains 29
// pixels and is redrawn at once.
void CImageFrame::SetControlRowHeight(bool expanded)
{
    if (!m_wndSplitter.GetSafeHwnd())
        return;
    int current = 0, minimum = 0;
    m_wndSplitter.GetRowInfo(0, current, minimum);
    if (expanded) {
        if (current != 135) {
            m_wndSplitter.SetRowInfo(0, 135, 50);
            Invalidate(TRUE);
            m_wndSplitter.RecalcLayout();
        }
    } else if (current != 106) {
        m_wndSplitter.SetRowInfo(0, 106, 50);
        m_wndSplitter.RecalcLayout();
        if (CFunctionDialog* panel = GetFunctionDialog())
            panel->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    }
}

void CImageFrame::RecalcLayout(BOOL bNotify)
{
    // From the outside in: the inner splitter's space is known only after the outer one has been
    // laid out.
    CMDIChildWnd::RecalcLayout(bNotify);
    m_wndSplitter.RecalcLayout();
    m_wndInnerSplitter.RecalcLayout();
    // The program shows no menu bar: the control form and the function panel take its place.
    if (CMDIFrameWnd* main = GetMDIFrame(); main && main->GetMenuTemplate() && !main->GetMenuTemplate()->items.empty())
        main->ClearMenu();
}

void CImageFrame::ActivateFrame(int nCmdShow)
{
    if (CMDIFrameWnd* main = GetMDIFrame(); main && main->GetMDIClient())
        main->GetMDIClient()->SendMessage(WM_MDIMAXIMIZE, WPARAM(GetSafeHwnd()), 0);
    CMDIChildWnd::ActivateFrame(nCmdShow);
    // Activation installs the template's menu; the layout takes it away again.
    RecalcLayout();
}

void CImageFrame::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible)
{
    CMDIChildWnd::InitialUpdateFrame(pDoc, bMakeVisible);
    // After the view's first update: the main frame's multiple-imaging panel
    // is made again over this view, and the first step's panel of a
    // multiple-imaging protocol opens. The multiple-view window has neither.
    if (GetRuntimeClass() != RUNTIME_CLASS(CImageFrame))
        return;
    CImageView* view = GetImageViewPane();
    if (!view || !view->GetSafeHwnd())
        return;
    oz::document::ModesEnv().metaPanelForView(view);
    view->PostProtocolStart();
}

void CImageFrame::OnClose()
{
    // Ignored: image windows are closed by the program's own commands.
}

void CImageFrame::OnUpdateLanguage(CCmdUI* pCmdUI)
{
    ImageFrameHost().UpdateLanguageMenu(pCmdUI, kFirstLanguageCommand);
}

// Switches the language, then replaces the active window by a new frame on the same document. The
// host goes first, because the menu, the template resources and the new panes are loaded after it.
void CImageFrame::OnLanguage(UINT nID)
{
    ImageFrameHost().OnLanguageCommand(nID);
    CMDIFrameWnd* main = GetMDIFrame();
    if (!main)
        return;
    // The menus and accelerators of the image windows come again from the
    // resources of the new language; the window is rebuilt with its texts.
    auto menu = std::make_shared<oz::res::MenuTemplate>();
    if (oz::res::LoadMenuTemplate(129, *menu) && main->GetMDIClient()) {
        std::shared_ptr<const oz::res::MenuTemplate> shared = menu;
        // The address of a local shared pointer is passed, so this must stay a SendMessage: a
        // posted message would arrive after the pointer is gone.
        main->GetMDIClient()->SendMessage(WM_MDISETMENU, WPARAM(&shared), 0);
    }
    CDocument* doc = GetActiveDocument();
    CDocTemplate* tmpl = doc ? doc->GetDocTemplate() : nullptr;
    if (tmpl)
        tmpl->LoadTemplate();
    if (!doc || !tmpl)
        return;
    // Read before the new frame exists, since showing that frame makes it the active one; this is
    // the window destroyed below.
    CMDIChildWnd* remembered = main->MDIGetActive();
    const BOOL autoDelete = doc->m_bAutoDelete;
    // In MFC a document with this flag set is deleted when its last view goes. It is held off
    // during the exchange of frames.
    doc->m_bAutoDelete = FALSE;
    CFrameWnd* fresh = tmpl->CreateNewFrame(doc, this);
    if (fresh)
        tmpl->InitialUpdateFrame(fresh, doc, TRUE);
    if (remembered && main->GetMDIClient())
        main->GetMDIClient()->SendMessage(WM_MDIDESTROY, WPARAM(remembered->GetSafeHwnd()), 0);
    // The destroyed window can be this very frame, so from here on only locals are used.
    doc->m_bAutoDelete = autoDelete;
}

void CImageFrame::OnFilePrint()
{
    if (CImageView* view = ImageFrameHost().GetActiveImageView())
        view->PostMessage(WM_IMAGE_TOOL_COMMAND, 2, 1);
}

LRESULT CImageFrame::OnNavigate(WPARAM wParam, LPARAM lParam)
{
    const int panel = int(wParam);
    CImageView* view = GetImageViewPane();
    // Comes before the acquisition test, so the selection is sent even while an acquisition keeps
    // the panel from changing.
    if (panel == 0 && view)
        view->SendMessage(WM_IMAGE_SELECT, 1, 1);
    if (view && view->IsAcquisitionRunning())
        return 0;
    if (ImageFrameHost().IsCfr21Active() && panel == 3) {
        // The audit mode keeps the analysis panel closed; the user is told
        // so and where the image is analysed instead.
        oz::CMessageBoxRequest box;
        box.textId = kTextNoAnalysisInAuditMode;
        box.text = ImageFrameHost().LoadText(box.textId);
        box.caption = ImageFrameHost().GetCabinetName();
        box.type = MB_OK | MB_ICONINFORMATION;
        oz::ShowMessageBox(box);
        return 0;
    }
    CImageControlForm* form = GetControlForm();
    if (CFunctionDialog* functions = GetFunctionDialog()) {
        if (lParam == 1) {
            if (panel == 0)
                functions->m_nCurrentPanel = 0;
            // The first step's panel of a multiple-imaging protocol.
            if (view)
                view->PostProtocolStart();
        }
        // The button group follows only when the function panel accepted the change, so that the
        // two do not show different panels.
        if (functions->ShowPanel(panel) && form)
            form->ShowButtonGroup(panel);
    } else if (form) {
        form->ShowButtonGroup(panel);
    }
    if (form)
        form->Invalidate(TRUE);
    return 0;
}

LRESULT CImageFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NAVIGATE:
        return OnNavigate(wParam, lParam);
    case WM_VIEW_FUNCTION:
        // A non-zero wParam goes to the image view, which also gets the focus. Zero opens a file,
        // and is dropped while an acquisition runs.
        if (wParam != 0) {
            if (CImageView* view = GetImageViewPane()) {
                view->PostMessage(message, wParam, lParam);
                view->SetFocus();
            }
        } else {
            CImageView* view = GetImageViewPane();
            if (!(view && view->IsAcquisitionRunning()))
                if (CWnd* main = AfxGetMainWnd())
                    main->PostMessage(WM_COMMAND, MAKEWPARAM(int(ID_FILE_OPEN), 0), 0);
        }
        return 0;
    case WM_CAPTURE_BUTTON:
    case WM_ACQUISITION_COMMAND:
    case WM_IMAGE_PROCESS_COMMAND:
        if (CImageView* view = GetImageViewPane())
            view->PostMessage(message, wParam, lParam);
        return 0;
    default:
        break;
    }
    return CMDIChildWnd::WindowProc(message, wParam, lParam);
}

const CCommandMap* CImageFrame::GetCommandMap() const
{
    using M = CCommandMapOf<CImageFrame>;
    // Built once for all windows of this class; commands not listed go on to the base map. The
    // range covers 256 ids, 0x6F00 to 0x6FFF.
    static const CCommandMap map({
        M::UpdateCommandUI(32771, &CImageFrame::OnUpdateLanguage),
        M::CommandRange(kFirstLanguageCommand, kFirstLanguageCommand + 255, &CImageFrame::OnLanguage),
        M::Command(ID_FILE_PRINT, &CImageFrame::OnFilePrint),
    }, CMDIChildWnd::GetCommandMap());
    return &map;
}
