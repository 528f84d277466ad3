#include "acquisition/document/FunctionDialog.h"

#include "acquisition/document/AcquisitionEnv.h"
#include "acquisition/document/AcquisitionModesEnv.h"
#include "acquisition/document/CapturePanels.h"
#include "acquisition/document/ImageControlForm.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageFrameHost.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImageViewAcquisitionUtil.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/document/StaticImgView.h"
#include "acquisition/document/ToolBarCaptureDlg.h"
#include "acquisition/hardware/AutoExpoDlg.h"
#include "acquisition/hardware/PanelHost.h"
#include "acquisition/hardware/PhotoDlg.h"
#include "acquisition/hardware/VideoDlg.h"
#include "acquisition/hardware/ZoomCtrlDlg.h"
#include "acquisition/processing/DlgPP_MarkerAdd.h"
#include "acquisition/processing/DlgPP_Multiplex.h"
#include "acquisition/ui/TrackerKeys.h"
#include "acquisition/protocols/editor/DlgProtocol.h"
#include "acquisition/protocols/editor/ProtocolEditing.h"
#include "platform/ui/WinMessages.h"

IMPLEMENT_DYNCREATE(CFunctionDialog, CKDFormView)

namespace {

void Show(CWnd* wnd, bool show)
{
    if (wnd && wnd->GetSafeHwnd())
        ShowWindowIfChanged(wnd, show ? SW_SHOW : SW_HIDE);
}

bool Visible(const CWnd* wnd)
{
    return wnd && wnd->GetSafeHwnd() && wnd->IsWindowVisible();
}

CRect RectIn(CWnd& parent, CWnd& child)
{
    CRect rc;
    child.GetWindowRect(&rc);
    parent.ScreenToClient(&rc);
    return rc;
}

// The bottom of the lowest shown control of a panel, in the panel's own
// coordinates (0 when it shows none).
int ContentBottom(CWnd& panel)
{
    int bottom = 0;
    for (CWnd* child = panel.GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT))
        if (child->IsWindowVisible())
            bottom = std::max(bottom, RectIn(panel, *child).bottom);
    return bottom;
}

void Repaint(CWnd* wnd)
{
    if (wnd && wnd->GetSafeHwnd())
        wnd->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

} // namespace

CFunctionDialog::CFunctionDialog() : CKDFormView(IDD) {}

CFunctionDialog::~CFunctionDialog()
{
    // The panels go in the order of the design.
    m_pZoom.reset();
    m_pToolBar.reset();
    m_pVideo.reset();
    m_pAutoExpo.reset();
    m_pPhoto.reset();
    m_pHome.reset();
    m_pCapture.reset();
    m_pEdit.reset();
    m_pPublish.reset();
    m_pAnalyse.reset();
    m_pPostProcess.reset();
}

// ---------------------------------------------------------------- creation

void CFunctionDialog::OnInitialUpdate()
{
    CKDFormView::OnInitialUpdate();
    SetBackgroundColor(AfxGetResourceColour(134));   // DEF_FORM_START
    if (m_pHome)
        return;   // once per window

    // The home banner at the top, the capture panel below it and the three
    // mode panels in the capture panel's place, all hidden at first.
    m_pHome = std::make_unique<CDlgHome>(this);
    int top = 0;
    if (m_pHome->Create(this)) {
        m_pHome->MoveWindow(0, 0, RectIn(*this, *m_pHome).Width(), RectIn(*this, *m_pHome).Height());
        top = RectIn(*this, *m_pHome).bottom;
    }
    // The application panel directly below the banner.
    m_pProtocolPanel = std::make_unique<CDlgProtocol>(this);
    if (m_pProtocolPanel->CreatePanel(this)) {
        const CRect rc = RectIn(*this, *m_pProtocolPanel);
        m_pProtocolPanel->MoveWindow(0, top, rc.Width(), rc.Height());
        top += rc.Height();
    }
    m_pCapture = std::make_unique<CDlgCapture>(this);
    const auto placeAtTop = [this, top](CWnd& panel) {
        const CRect rc = RectIn(*this, panel);
        panel.MoveWindow(0, top, rc.Width(), rc.Height());
    };
    if (m_pCapture->Create(this))
        placeAtTop(*m_pCapture);
    m_pPhoto = std::make_unique<CPhotoDlg>(this);
    if (m_pPhoto->CreateModeless(this))
        placeAtTop(*m_pPhoto);
    m_pVideo = std::make_unique<CVideoDlg>(this);
    if (m_pVideo->CreateModeless(this))
        placeAtTop(*m_pVideo);
    m_pAutoExpo = std::make_unique<CAutoExpoDlg>(this);
    if (m_pAutoExpo->CreateModeless(this))
        placeAtTop(*m_pAutoExpo);
    for (CWnd* panel : {static_cast<CWnd*>(m_pPhoto.get()), static_cast<CWnd*>(m_pVideo.get()),
                        static_cast<CWnd*>(m_pAutoExpo.get())})
        Show(panel, false);

    m_pToolBar = std::make_unique<CToolBarCaptureDlg>(m_nCaptureMode, this);
    if (m_pToolBar->Create(this))
        m_pToolBar->ShowWindow(SW_SHOW);
    CreateZoomControl();

    m_pEdit = std::make_unique<CDlgEdit>(this);
    m_pPublish = std::make_unique<CDlgPublish>(this);
    m_pAnalyse = std::make_unique<CDlgAnalyse>(this);
    m_pPostProcess = std::make_unique<CDlgPostProcess>(this);
    for (CDlgSidePanel* side : {static_cast<CDlgSidePanel*>(m_pEdit.get()), static_cast<CDlgSidePanel*>(m_pPublish.get()),
                                static_cast<CDlgSidePanel*>(m_pAnalyse.get()),
                                static_cast<CDlgSidePanel*>(m_pPostProcess.get())})
        if (side->Create(this)) {
            const CRect rc = RectIn(*this, *side);
            side->MoveWindow(0, 0, rc.Width(), rc.Height());
        }

    if (m_status.Create(this, true))
        PlaceStatus();
    RecalcLayout();

    m_nCaptureMode = kModeNone;
    // Without a camera the window opens on the Edit panel.
    ShowPanel(oz::acqview::Facade().IsCameraReady() ? kPanelCapture : kPanelEdit);
}

void CFunctionDialog::PlaceStatus()
{
    if (!m_status.GetSafeHwnd())
        return;
    const CRect rc = RectIn(*this, m_status);
    if (m_pToolBar && m_pToolBar->GetSafeHwnd()) {
        const CRect bar = RectIn(*this, *m_pToolBar);
        m_status.MoveWindow(12, bar.top - rc.Height() + 8, rc.Width(), rc.Height());
    } else {
        CRect client;
        GetClientRect(&client);
        m_status.MoveWindow(12, client.bottom + 8 - rc.Height(), rc.Width(), rc.Height());
    }
}

// ---------------------------------------------------------------- panels

CWnd* CFunctionDialog::GetWorkPanel(int panel) const
{
    switch (panel) {
    case kPanelEdit: return m_pEdit.get();
    case kPanelPublish: return m_pPublish.get();
    case kPanelAnalyse: return m_pAnalyse.get();
    case kPanelPostProcess: return m_pPostProcess.get();
    default: return nullptr;
    }
}

bool CFunctionDialog::IsWorkPanelVisible() const
{
    for (int panel = kPanelEdit; panel <= kPanelPostProcess; ++panel)
        if (Visible(GetWorkPanel(panel)))
            return true;
    return false;
}

CWnd* CFunctionDialog::ModePanel() const
{
    switch (m_nCaptureMode) {
    case kModeManual: return m_pPhoto.get();
    case kModeSerial: return m_pVideo.get();
    case kModeAuto: return m_pAutoExpo.get();
    case kModeStore: return m_pCapture.get();
    default: return nullptr;
    }
}

CImageView* CFunctionDialog::View() const
{
    if (auto* frame = DYNAMIC_DOWNCAST(CImageFrame, GetParentFrame()))
        return frame->GetImageViewPane();
    return nullptr;
}

bool CFunctionDialog::IsBusy() const
{
    CImageView* view = View();
    if (!view)
        return false;
    CImagesDoc* doc = view->GetImagesDoc();
    return view->IsAcquisitionRunning() || (doc && view->IsImageUsedByPanel(doc->GetCurrentImageNumber())) ||
           view->IsToolWindowOpen(false);
}

BOOL CFunctionDialog::ShowPanel(int panel)
{
    CImageView* view = View();
    CImagesDoc* doc = view ? view->GetImagesDoc() : nullptr;
    BOOL result = TRUE;
    // 1. An image that feeds a processing tool keeps the PostProcess side,
    // unless the merge-marker or the image-subtraction tool is the one open.
    if (view && doc && view->IsImageUsedByPanel(doc->GetCurrentImageNumber()) &&
        !CImageView::IsPanelVisible(view->m_markerPanel.get()) &&
        !CImageView::IsPanelVisible(view->m_markerPanel2.get())) {
        panel = kPanelPostProcess;
        result = FALSE;
    }
    m_nCurrentPanel = panel;

    // 2. Visibility.
    const bool capture = panel == kPanelCapture;
    if (capture && m_pHome)
        m_pHome->SetMode(m_nCaptureMode);
    Show(m_pHome.get(), capture);
    Show(m_pProtocolPanel.get(), capture);
    if (m_pProtocolPanel && m_pProtocolPanel->GetSafeHwnd())
        m_pProtocolPanel->ShowControls(m_nCaptureMode == kModeStore ? SW_HIDE : SW_SHOW);
    Show(m_pPhoto.get(), capture && m_nCaptureMode == kModeManual);
    Show(m_pVideo.get(), capture && m_nCaptureMode == kModeSerial);
    Show(m_pAutoExpo.get(), capture && m_nCaptureMode == kModeAuto);
    Show(m_pZoom.get(), capture && m_nCaptureMode != kModeNone && m_nCaptureMode != kModeStore);
    Show(m_pCapture.get(), capture && (m_nCaptureMode == kModeNone || m_nCaptureMode == kModeStore));
    for (int side = kPanelEdit; side <= kPanelPostProcess; ++side)
        Show(GetWorkPanel(side), panel == side);
    if (auto& show = oz::document::FunctionPanelEnv().showMetaProtocolPanel)
        show(capture);
    if (m_pToolBar)
        m_pToolBar->SetMode(m_nCaptureMode);
    if (m_pCapture)
        m_pCapture->ShowControls(m_nCaptureMode != kModeStore);

    // 3. The panel is recorded with the current image.
    if (doc)
        if (CImageDoc* image = doc->GetCurrentImage())
            image->SetPanel(panel);

    const bool viewReady = view && view->GetImageControl() && view->GetImageControl()->GetSafeHwnd();
    if (viewReady) {
        // 4. The capture side shows the first image.
        if (capture)
            view->SelectImage(doc, 1, false);
        // 5. The view's editing tools end, unless the Edit side needs them
        // or the multiplex tool is open.
        if (panel != kPanelEdit && !CImageView::IsPanelVisible(view->m_multiplexPanel1.get()))
            ResetViewTools();
        // 6. The work sides close the exposure settings and, unless an image
        // was just added (once), the catalogue of the series.
        if (panel >= kPanelEdit && panel <= kPanelPostProcess) {
            auto& take = oz::document::FunctionPanelEnv().takeImageJustAdded;
            const bool keepCatalogue = take && take();
            if (!keepCatalogue)
                view->CloseCataloguePanel(-1);
            view->UpdateProtocolPanel(-1);
        }
    }
    // 8. The status panel and the control form's toggle buttons.
    UpdateStatusVisibility();
    if (auto* frame = DYNAMIC_DOWNCAST(CImageFrame, GetParentFrame()))
        if (CImageControlForm* form = frame->GetControlForm())
            form->ResetButtonStates();
    RecalcLayout();
    return result;
}

void CFunctionDialog::RefreshEditPanel()
{
    if (Visible(m_pEdit.get()))
        ShowPanel(kPanelEdit);
}

void CFunctionDialog::RestoreCaptureMode()
{
    m_nCaptureMode = m_nSavedCaptureMode;
    ShowPanel(kPanelCapture);
}

void CFunctionDialog::InvalidateEditButtons(int brightness, int contrast)
{
    if (m_pEdit)
        m_pEdit->InvalidateEditButtons(brightness, contrast);
}

void CFunctionDialog::SetEditSliders(int brightness, int contrast)
{
    if (!m_pEdit)
        return;
    m_pEdit->SetSliderPos(CDlgEdit::IDC_BRIGHTNESS, brightness);
    m_pEdit->SetSliderPos(CDlgEdit::IDC_CONTRAST, contrast);
}

void CFunctionDialog::StartEditProgress(int count)
{
    if (m_pEdit)
        m_pEdit->StartProgress(count);
}

void CFunctionDialog::StepEditProgress()
{
    if (m_pEdit)
        m_pEdit->StepProgress();
}

void CFunctionDialog::HideEditProgress()
{
    if (m_pEdit)
        m_pEdit->HideProgress();
}

void CFunctionDialog::RedrawBelowReset()
{
    if (m_pEdit)
        m_pEdit->RedrawBelowReset();
}

void CFunctionDialog::ShowEditToolStates(bool text, bool crop, bool rotation, bool publish, bool pseudoColor)
{
    if (!m_pEdit)
        return;
    const std::pair<UINT, bool> states[] = {{CDlgEdit::IDC_TEXT, text},         {CDlgEdit::IDC_CROP, crop},
                                            {CDlgEdit::IDC_ROTATION, rotation}, {CDlgEdit::IDC_PUBLISH, publish},
                                            {CDlgEdit::IDC_PSEUDO_COLOR, pseudoColor}};
    for (auto [id, on] : states)
        if (m_pEdit->IsButtonOn(id) != on)
            m_pEdit->SetButtonState(id, on);
}

// ---------------------------------------------------------------- status panel

void CFunctionDialog::UpdateDarkRoomStatus()
{
    if (!m_status.GetSafeHwnd())
        return;
    const QString before = m_status.GetSummaryText();
    m_status.Update();
    if (auto& sync = oz::document::FunctionPanelEnv().syncOtherTable)
        sync();
    if (m_status.GetSummaryText() != before && m_status.m_btnSummary.GetSafeHwnd()) {
        const CRect rc = RectIn(*this, m_status.m_btnSummary);
        InvalidateRect(&rc, TRUE);
        m_status.m_btnSummary.Invalidate(TRUE);
    }
}

void CFunctionDialog::RedrawStatus()
{
    if (Visible(&m_status))
        Repaint(&m_status);
}

void CFunctionDialog::UpdateStatusVisibility()
{
    if (!m_status.GetSafeHwnd())
        return;
    const bool captureSide = Visible(m_pCapture.get()) || Visible(m_pPhoto.get()) || Visible(m_pVideo.get()) ||
                             Visible(m_pAutoExpo.get());
    if (captureSide) {
        m_status.ForgetLightingBitmap();
        Show(&m_status, oz::acqview::Facade().HasLightBoard());
    } else {
        Show(&m_status, false);
    }
}

// ---------------------------------------------------------------- device change

void CFunctionDialog::DestroyZoomControl()
{
    if (m_pZoom && m_pZoom->GetSafeHwnd())
        m_pZoom->DestroyWindow();
    m_pZoom.reset();
}

void CFunctionDialog::CreateZoomControl()
{
    if (!m_pZoom) {
        m_pZoom = std::make_unique<CZoomCtrlDlg>(this);
        if (m_pZoom->CreateModeless(this))
            Show(m_pZoom.get(), false);
        else
            m_pZoom.reset();
    }
    RecalcLayout();
}

void CFunctionDialog::RelayoutStatus()
{
    if (m_status.GetSafeHwnd())
        m_status.DestroyWindow();
    if (m_status.Create(this, true)) {
        CRect client;
        GetClientRect(&client);
        const CRect rc = RectIn(*this, m_status);
        m_status.MoveWindow(12, client.bottom + 8 - rc.Height(), rc.Width(), rc.Height());
    }
    RecalcLayout();
}

void CFunctionDialog::RefreshZoomControl()
{
    if (!Visible(m_pZoom.get()))
        return;
    RecalcLayout();
    m_pZoom->RefreshCropButton();
    Repaint(m_pZoom.get());
    for (CWnd* panel : {static_cast<CWnd*>(m_pPhoto.get()), static_cast<CWnd*>(m_pVideo.get()),
                        static_cast<CWnd*>(m_pAutoExpo.get())})
        if (Visible(panel))
            Repaint(panel);
}

// ---------------------------------------------------------------- layout

void CFunctionDialog::RecalcLayout()
{
    if (!GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    bool hasBar = m_pToolBar && m_pToolBar->GetSafeHwnd();
    int barTop = client.bottom;
    if (hasBar) {
        const CRect bar = RectIn(*this, *m_pToolBar);
        barTop = client.bottom - bar.Height();
        m_pToolBar->MoveWindow(0, barTop, client.Width(), bar.Height());
    }
    if (m_status.GetSafeHwnd()) {
        const CRect rc = RectIn(*this, m_status);
        const int width = hasBar ? client.Width() : rc.Width();
        m_status.MoveWindow(12, barTop + 8 - rc.Height(), width, rc.Height());
    }
    for (int side = kPanelEdit; side <= kPanelPostProcess; ++side)
        if (CWnd* panel = GetWorkPanel(side); panel && panel->GetSafeHwnd())
            panel->MoveWindow(0, 0, client.Width(), std::max(0, barTop));

    CWnd* modePanel = ModePanel();
    CZoomCtrlDlg* zoom = m_pZoom && m_pZoom->GetSafeHwnd() ? m_pZoom.get() : nullptr;
    if (!modePanel || !modePanel->GetSafeHwnd() || IsWorkPanelVisible()) {
        Show(zoom, false);
        if (m_pCapture && m_pCapture->GetSafeHwnd()) {
            const CRect rc = RectIn(*this, *m_pCapture);
            m_pCapture->MoveWindow(rc.left, rc.top, rc.Width(), std::max(0, barTop - rc.top));
        }
    } else if (!zoom) {
        const CRect rc = RectIn(*this, *modePanel);
        modePanel->MoveWindow(rc.left, rc.top, rc.Width(), std::max(0, barTop - rc.top));
        modePanel->Invalidate(TRUE);
    } else {
        const CRect mode = RectIn(*this, *modePanel);
        const CRect own = RectIn(*this, *zoom);
        // The status panel above the tool bar takes its own place: the lens
        // panel's rows end above it. Where they do not fit below the mode
        // panel, the lens panel moves up over the mode panel's empty foot,
        // never over one of its controls.
        const bool statusShown = hasBar && m_status.GetSafeHwnd() && oz::acqview::Facade().HasLightBoard();
        const int floor = statusShown ? RectIn(*this, m_status).top : barTop;
        const int rows = ContentBottom(*zoom) + 4;
        if (!hasBar) {
            zoom->MoveWindow(own.left, mode.bottom, own.Width(), own.Height());
        } else if (mode.bottom + rows <= floor) {
            zoom->MoveWindow(own.left, mode.bottom, own.Width(), floor - mode.bottom);
        } else if (statusShown) {
            const int top = std::max(floor - rows, mode.top + ContentBottom(*modePanel) + 2);
            zoom->MoveWindow(own.left, top, own.Width(), std::max(0, floor - top));
        } else if (mode.bottom < barTop) {
            zoom->MoveWindow(own.left, mode.bottom, own.Width(), barTop - mode.bottom);
        } else {
            zoom->MoveWindow(own.left, barTop - own.Height(), own.Width(), own.Height());
        }
        Show(zoom, m_nCaptureMode != kModeStore && m_nCurrentPanel == kPanelCapture);
    }
    // The status panel repaints over whatever moved under it.
    if (Visible(&m_status)) {
        m_status.ShowWindow(SW_HIDE);
        if (m_nCaptureMode != kModeStore) {
            m_status.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            m_status.ShowWindow(SW_SHOW);
        }
    }
    if (Visible(zoom))
        zoom->Invalidate(TRUE);
}

void CFunctionDialog::OnSize(UINT nType, int cx, int cy)
{
    // A short pane keeps its layout while a motorised lens's panel is shown.
    if (Visible(m_pZoom.get()) && oz::acqview::Facade().HasMotorizedLens() && cy < kMinLensHeight)
        return;
    CKDFormView::OnSize(nType, cx, cy);
    RecalcLayout();
}

// ---------------------------------------------------------------- the view

void CFunctionDialog::ForwardToolToView(int tool)
{
    if (tool < 0)
        return;   // no tool chosen
    if (CFrameWnd* frame = GetParentFrame())
        frame->PostMessage(WM_VIEW_FUNCTION, WPARAM(tool), 0);
}

void CFunctionDialog::ForwardModeToView(int mode)
{
    CImageView* view = View();
    if (!view)
        return;
    // The catalogue first: closing it may bring the settings back on its page.
    view->CloseCataloguePanel(mode);
    view->UpdateProtocolPanel(mode);
}

void CFunctionDialog::ResetViewTools()
{
    CImageView* view = View();
    if (!view)
        return;
    view->CloseTextEditorPanel();
    view->ApplyCropRectangle();
    view->ClosePseudoColorPanel();
}

LRESULT CFunctionDialog::OnPanelFunction(WPARAM code, LPARAM subCode)
{
    CImageControlForm* form = nullptr;
    if (auto* frame = DYNAMIC_DOWNCAST(CImageFrame, GetParentFrame()))
        form = frame->GetControlForm();
    const auto chooseMode = [&](uint8_t mode, int viewMode, bool closeCatalogue) {
        if (CImageView* view = View()) {
            if (closeCatalogue)
                view->CloseCataloguePanel(viewMode);
            view->UpdateProtocolPanel(viewMode);
        }
        ResetViewTools();
        m_nCaptureMode = mode;
        ShowPanel(kPanelCapture);
    };
    switch (code) {
    case 0:
        if (m_pPhoto && m_pPhoto->GetSafeHwnd())
            m_pPhoto->UpdateControls(TRUE);
        break;
    case 1:
        // The application panel's "edit": the protocol editor on the
        // application in use; after Save the manual panel shows its values.
        if (oz::protocols::EditCurrentProtocol(this) == IDOK) {
            if (m_pProtocolPanel && m_pProtocolPanel->GetSafeHwnd()) {
                m_pProtocolPanel->m_bModified = false;
                m_pProtocolPanel->FillHeader();
            }
            if (m_pPhoto && m_pPhoto->GetSafeHwnd())
                m_pPhoto->UpdateControls(TRUE);
        }
        break;
    case 2:
        if (IsBusy())
            return 0;
        chooseMode(kModeNone, -1, true);
        break;
    case 3:
        if (IsBusy())
            return 0;
        chooseMode(kModeManual, 1, true);
        if (subCode == 1) {
            RecalcLayout();
            Repaint(m_pZoom.get());
            Repaint(m_pPhoto.get());
        }
        if (form)
            form->ShowButtonGroup(0);
        break;
    case 4:
        if (IsBusy())
            return 0;
        chooseMode(kModeAuto, 3, true);
        if (form)
            form->ShowButtonGroup(0);
        break;
    case 5:
        if (PanelHost().IsMultipleImaging() || IsBusy())
            return 0;
        chooseMode(kModeSerial, 2, false);
        if (form)
            form->ShowButtonGroup(0);
        break;
    case 26: {
        if (IsBusy())
            return 0;
        if (CImageView* view = View()) {
            view->CloseCataloguePanel(3);
            view->UpdateProtocolPanel(-1);
        }
        ResetViewTools();
        RecalcLayout();
        m_nSavedCaptureMode = m_nCaptureMode;
        if (m_nSavedCaptureMode == kModeNone) {
            m_nCaptureMode = kModeManual;
            RecalcLayout();
        }
        m_nCaptureMode = kModeStore;
        ShowPanel(kPanelCapture);
        if (form)
            form->ShowButtonGroup(0);
        if (CFrameWnd* frame = GetParentFrame())
            frame->PostMessage(WM_VIEW_FUNCTION, code, 0);
        break;
    }
    default:
        // The tool codes go to the image view through the frame.
        if ((code >= 6 && code <= 23) || code == 25)
            if (CFrameWnd* frame = GetParentFrame())
                frame->PostMessage(WM_VIEW_FUNCTION, code, code == 19 || code == 20 ? subCode : 0);
        break;
    }
    RecalcLayout();
    return 0;
}

// ---------------------------------------------------------------- messages

LRESULT CFunctionDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PANEL_FUNCTION:
        return OnPanelFunction(wParam, lParam);
    case WM_ACQUISITION_COMMAND:
    case WM_IMAGE_PROCESS_COMMAND:
        if (CFrameWnd* frame = GetParentFrame())
            frame->PostMessage(message, wParam, lParam);
        return 0;
    default:
        break;
    }
    return CKDFormView::WindowProc(message, wParam, lParam);
}

BOOL CFunctionDialog::PreTranslateMessage(MSG* pMsg)
{
    if (oz::toolkit::TrackerDirectionOfKey(*pMsg) >= 0)
        oz::toolkit::PostTrackerMoveForKey(*pMsg, ImageFrameHost().GetActiveImageView(), WM_IMAGE_PROCESS_COMMAND);
    return CKDFormView::PreTranslateMessage(pMsg);
}

void CFunctionDialog::OnFileSave()
{
    if (CImageView* view = ImageFrameHost().GetActiveImageView())
        view->OnFileSaveAs();
}

const CCommandMap* CFunctionDialog::GetCommandMap() const
{
    using M = CCommandMapOf<CFunctionDialog>;
    static const CCommandMap map({
        M::Command(ID_FILE_SAVE, &CFunctionDialog::OnFileSave),
        M::Command(ID_FILE_SAVE_AS, &CFunctionDialog::OnFileSave),
    }, CKDFormView::GetCommandMap());
    return &map;
}

// ---------------------------------------------------------------- what the view shows on the panels

void CFunctionDialog::SetPanelsMode(int mode)
{
    if (Visible(m_pPhoto.get()))
        m_pPhoto->SetMode(mode);
    if (Visible(m_pAutoExpo.get()))
        m_pAutoExpo->SetMode(mode);
    if (Visible(m_pVideo.get()))
        m_pVideo->SetMode(mode);
}

void CFunctionDialog::SetPanelsProgressRange(int low, int high, bool step)
{
    if (m_pPhoto && m_pPhoto->GetSafeHwnd())
        m_pPhoto->SetProgressRange(low, high, step);
    if (m_pAutoExpo && m_pAutoExpo->GetSafeHwnd())
        m_pAutoExpo->SetProgressRange(low, high, step);
    if (m_pVideo && m_pVideo->GetSafeHwnd())
        m_pVideo->SetProgressRange(low, high, step);
}

void CFunctionDialog::ShowPanelsRemainingTime(int elapsed, int remaining)
{
    if (m_pPhoto && m_pPhoto->GetSafeHwnd())
        m_pPhoto->ShowRemainingTime(elapsed, remaining);
    if (m_pAutoExpo && m_pAutoExpo->GetSafeHwnd())
        m_pAutoExpo->ShowRemainingTime(elapsed, remaining);
    if (m_pVideo && m_pVideo->GetSafeHwnd())
        m_pVideo->ShowRemainingTime(elapsed, remaining);
}

void CFunctionDialog::ShowAutoExposureTime(int32_t ms)
{
    if (m_pAutoExpo && m_pAutoExpo->GetSafeHwnd())
        m_pAutoExpo->ShowExposureTime(ms);
}

void CFunctionDialog::HidePanelsProgress()
{
    if (m_pPhoto && m_pPhoto->GetSafeHwnd())
        m_pPhoto->HideProgress();
    if (m_pAutoExpo && m_pAutoExpo->m_progress.GetSafeHwnd())
        m_pAutoExpo->m_progress.ShowWindow(SW_HIDE);
    if (m_pVideo && m_pVideo->m_progress.GetSafeHwnd())
        m_pVideo->m_progress.ShowWindow(SW_HIDE);
}

void CFunctionDialog::ShowPanelsMetaControls(bool layoutForRun)
{
    if (m_pPhoto && m_pPhoto->GetSafeHwnd())
        m_pPhoto->LayoutControls(layoutForRun ? TRUE : FALSE);
    if (m_pAutoExpo && m_pAutoExpo->GetSafeHwnd())
        m_pAutoExpo->ShowMetaControls();
}

void CFunctionDialog::PanelsCountdownTick()
{
    if (m_pPhoto && m_pPhoto->GetSafeHwnd())
        m_pPhoto->OnCountdownTimer();
}

void CFunctionDialog::PressStartExposure()
{
    if (m_pPhoto && m_pPhoto->GetSafeHwnd())
        m_pPhoto->OnStartExposure();
}

void CFunctionDialog::ReleasePreviewButtons()
{
    if (m_pPhoto && m_pPhoto->GetSafeHwnd())
        m_pPhoto->ReleasePreviewButton();
    if (m_pAutoExpo && m_pAutoExpo->GetSafeHwnd())
        m_pAutoExpo->ReleasePreviewButton();
    if (m_pVideo && m_pVideo->GetSafeHwnd())
        m_pVideo->ReleasePreviewButton();
}

void CFunctionDialog::ShowPanelsExposureTime(int32_t ms, bool timeFields)
{
    if (m_pPhoto && m_pPhoto->GetSafeHwnd()) {
        if (timeFields)
            m_pPhoto->ShowExposureTime(ms);
        else
            m_pPhoto->SetExposureSlider(ms);
    }
    if (m_pAutoExpo && m_pAutoExpo->GetSafeHwnd()) {
        if (timeFields)
            m_pAutoExpo->SetExposureTime(ms);
        else
            m_pAutoExpo->SetExposureClamped(ms);
    }
}

void CFunctionDialog::SelectLensAperture(int index)
{
    if (m_pZoom && m_pZoom->GetSafeHwnd())
        m_pZoom->SelectComboItem(index);
}

// ---------------------------------------------------------------- environment

namespace oz::document {

CFunctionPanelEnv& FunctionPanelEnv()
{
    static CFunctionPanelEnv env;
    return env;
}

void ResetFunctionPanelEnv()
{
    FunctionPanelEnv() = CFunctionPanelEnv();
}

CFunctionDialog* ActiveFunctionDialog()
{
    CImageView* view = ImageFrameHost().GetActiveImageView();
    if (!view || !view->GetSafeHwnd())
        return nullptr;
    auto* frame = DYNAMIC_DOWNCAST(CImageFrame, view->GetParentFrame());
    CFunctionDialog* pane = frame ? frame->GetFunctionDialog() : nullptr;
    return pane && pane->GetSafeHwnd() ? pane : nullptr;
}

void InstallFunctionPanelHooks()
{
    // The application panel asks the image window of its pane.
    auto& apps = oz::protocols::ApplicationPanelEnv();
    const auto activeView = []() -> CImageView* {
        CFunctionDialog* pane = ActiveFunctionDialog();
        auto* frame = pane ? DYNAMIC_DOWNCAST(CImageFrame, pane->GetParentFrame()) : nullptr;
        return frame ? frame->GetImageViewPane() : nullptr;
    };
    apps.isAcquisitionRunning = [activeView] {
        CImageView* view = activeView();
        return view && view->IsAcquisitionRunning();
    };
    apps.killThreeDViewTimer = [activeView] {
        if (CImageView* view = activeView())
            view->KillThreeDViewTimer();
    };
    apps.afterSelection = [activeView](CWnd* parent) {
        if (auto* pane = dynamic_cast<CFunctionDialog*>(parent); pane && pane->GetPhotoPanel() &&
                                                                  pane->GetPhotoPanel()->GetSafeHwnd())
            pane->GetPhotoPanel()->UpdateControls(TRUE);
        if (CImageView* view = activeView()) {
            // The multiple-imaging panel follows the choice: made over the
            // view for a multiple-image protocol (fresh, with a line per
            // image), gone for a single-image one.
            if (auto& panel = ModesEnv().metaPanelForView)
                panel(view);
            if (auto& show = FunctionPanelEnv().showMetaProtocolPanel)
                show(true);
            view->UpdateProtocolPanelButtons();
            view->PostProtocolStart();
        }
    };
    apps.refreshZoomControl = [](CWnd* parent) {
        if (auto* pane = dynamic_cast<CFunctionDialog*>(parent))
            pane->RefreshZoomControl();
    };
    auto& env = AcquisitionEnv();
    env.panelMode = [] {
        CFunctionDialog* pane = ActiveFunctionDialog();
        return pane ? int(pane->GetCaptureMode()) : 1;
    };
    env.acquisitionPanel = [] {
        CFunctionDialog* pane = ActiveFunctionDialog();
        return pane ? int(pane->GetCaptureMode()) : 0;
    };
    env.panelsMode = [](int mode) {
        if (CFunctionDialog* pane = ActiveFunctionDialog())
            pane->SetPanelsMode(mode);
    };
    env.panelsProgressRange = [](int low, int high, bool step) {
        if (CFunctionDialog* pane = ActiveFunctionDialog())
            pane->SetPanelsProgressRange(low, high, step);
    };
    env.panelsRemainingTime = [](int elapsed, int remaining) {
        if (CFunctionDialog* pane = ActiveFunctionDialog())
            pane->ShowPanelsRemainingTime(elapsed, remaining);
    };
    ModesEnv().showAutoExposureTime = [](int32_t ms) {
        if (CFunctionDialog* pane = ActiveFunctionDialog())
            pane->ShowAutoExposureTime(ms);
    };
    env.panelsHideProgress = [] {
        if (CFunctionDialog* pane = ActiveFunctionDialog())
            pane->HidePanelsProgress();
    };
    env.panelsRunControls = [](bool layoutForRun, bool) {
        if (CFunctionDialog* pane = ActiveFunctionDialog())
            pane->ShowPanelsMetaControls(layoutForRun);
    };
    env.panelsExposureTime = [](int32_t ms, bool timeFields) {
        if (CFunctionDialog* pane = ActiveFunctionDialog())
            pane->ShowPanelsExposureTime(ms, timeFields);
    };
    env.lensPanelAperture = [](int index) {
        if (CFunctionDialog* pane = ActiveFunctionDialog())
            pane->SelectLensAperture(index);
    };
    env.panelsCountdownTick = [] {
        if (CFunctionDialog* pane = ActiveFunctionDialog())
            pane->PanelsCountdownTick();
    };
    env.pressStartExposure = [] {
        if (CFunctionDialog* pane = ActiveFunctionDialog())
            pane->PressStartExposure();
    };
    env.releasePreviewButtons = [] {
        if (CFunctionDialog* pane = ActiveFunctionDialog())
            pane->ReleasePreviewButtons();
    };
    env.darkRoomStatus = [] {
        if (CFunctionDialog* pane = ActiveFunctionDialog())
            pane->UpdateDarkRoomStatus();
    };
}

} // namespace oz::document
