// The image view's bottom-bar tool panels: the protocol, text editor, crop,
// pseudo-colour, publication, rotation and catalogue panels open along the
// view's bottom edge below the tool bar, at most one editing panel at a time;
// the view docks every open panel at each layout and tells which of its
// panels and tool windows are open. Also the windows that the display
// commands open over the image: the grey-level pop-up, the 3-D view, the
// kinetics area prompt and the image list.
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImageViewAcquisitionUtil.h"

#include "acquisition/app/AcqProtocol.h"
#include "acquisition/document/FunctionDialog.h"
#include "acquisition/document/ImageControlForm.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageDocEnv.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageViewEnv.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/document/StaticImgView.h"
#include "acquisition/hardware/Carte.h"
#include "acquisition/hardware/DlgTovixConnection.h"
#include "acquisition/hardware/VideoCatalogue.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/processing/DlgCropImage.h"
#include "acquisition/ui/RectTracker.h"
#include "acquisition/processing/DlgPPArtifacts.h"
#include "acquisition/processing/DlgPP_BKRemoval.h"
#include "acquisition/processing/DlgPP_MarkerAdd.h"
#include "acquisition/processing/DlgPP_Multiplex.h"
#include "acquisition/document/ImageViewBarHooks.h"
#include "acquisition/processing/DlgPseudoColor.h"
#include "acquisition/processing/DlgRotAngle.h"
#include "acquisition/processing/DlgSelGreyLevel.h"
#include "acquisition/processing/ListImageView.h"
#include "acquisition/protocols/bar/DlgModifProtocol.h"
#include "acquisition/app/AppHome.h"
#include "acquisition/app/Util.h"
#include "acquisition/protocols/editor/DlgProtocol.h"
#include "acquisition/protocols/editor/ProtocolHome.h"
#include "acquisition/protocols/store/DlgPlexaStudio.h"
#include "acquisition/records/ImageRecord.h"
#include "platform/services/Services.h"
#include "acquisition/workflow/Dlg3DView.h"
#include "acquisition/workflow/DlgEditPublish.h"
#include "acquisition/workflow/DlgTextEditor.h"
#include "acquisition/workflow/DlgToolbarView.h"
#include "acquisition/workflow/KineticsAreaDef.h"

using oz::document::ViewEnv;

namespace {

// Ends only the window; the C++ object stays, so the same panel can be created again later. A null
// pointer, or an object whose window was never made or is already gone, is passed over.
void DestroyPanel(CWnd* panel)
{
    if (panel && panel->GetSafeHwnd())
        panel->DestroyWindow();
}

} // namespace

// Makes only the C++ objects. The windows come later, from the toggles, which create one when
// GetSafeHwnd shows there is none yet. Most methods below dereference these pointers without a
// null test, so this has to run before any of them.
void CImageView::CreatePanels()
{
    m_protocolPanel = MakeViewOwned<CDlgModifProtocol>();
    m_textEditorPanel = MakeViewOwned<CDlgTextEditor>();
    // Needs the text editor object from the line above, since it stores values and callbacks in
    // it.
    ConnectTextEditorPanel();
    m_cropPanel = MakeViewOwned<CDlgCropImage>();
    m_pseudoColorPanel = MakeViewOwned<CDlgPseudoColor>();
    m_publishPanel = MakeViewOwned<CDlgEditPublish>();
    m_cataloguePanel = MakeViewOwned<CVideoCatalogue>();
    m_rotationPanel = MakeViewOwned<CDlgRotAngle>();
    m_markerPanel = MakeViewOwned<CDlgPP_MarkerAdd>();
    m_multiplexPanel1 = MakeViewOwned<CDlgPP_Multiplex>();
    m_multiplexPanel2 = MakeViewOwned<CDlgPP_Multiplex>();
    m_backgroundPanel = MakeViewOwned<CDlgPP_BKRemoval>();
    m_markerPanel2 = MakeViewOwned<CDlgPP_MarkerAdd>();
    m_multiplexPanel3 = MakeViewOwned<CDlgPP_Multiplex>();
    // The three multiplex panels get the same hooks, bound to this view, before any of them has a
    // window.
    for (CDlgPP_Multiplex* panel : {m_multiplexPanel1.get(), m_multiplexPanel2.get(), m_multiplexPanel3.get()})
        panel->SetHooks(oz::acqview::MultiplexBarHooks(*this));
    m_artifactsPanel1 = MakeViewOwned<CDlgPPArtifacts>();
    m_artifactsPanel2 = MakeViewOwned<CDlgPPArtifacts>();
    m_imageListPanel = MakeViewOwned<CListImageView>();
    m_tovixPanel = MakeViewOwned<CDlgTovixConnection>();
}

// ---------------------------------------------------------------- what is open

bool CImageView::IsPanelVisible(const CWnd* panel)
{
    // The order matters: IsWindowVisible may only be asked once a window handle exists. It also
    // looks at the parent windows, so a child panel of a hidden view counts as not open.
    return panel && panel->GetSafeHwnd() && panel->IsWindowVisible();
}

bool CImageView::IsTextEditorOpen() const
{
    return IsPanelVisible(m_textEditorPanel.get());
}

bool CImageView::IsRotationPanelOpen() const
{
    return IsPanelVisible(m_rotationPanel.get());
}

// The casts give the list one element type, which the range loop needs for panels of different
// classes. The Tovix panel is not in the list, so it does not count as a post-processing panel
// here, although DockBottomPanels places it in the same group.
bool CImageView::IsAnyPostPanelVisible() const
{
    for (const CWnd* panel :
         {static_cast<const CWnd*>(m_markerPanel.get()), static_cast<const CWnd*>(m_markerPanel2.get()),
          static_cast<const CWnd*>(m_multiplexPanel1.get()), static_cast<const CWnd*>(m_multiplexPanel2.get()),
          static_cast<const CWnd*>(m_multiplexPanel3.get()), static_cast<const CWnd*>(m_backgroundPanel.get()),
          static_cast<const CWnd*>(m_artifactsPanel1.get()), static_cast<const CWnd*>(m_artifactsPanel2.get())})
        if (IsPanelVisible(panel))
            return true;
    return false;
}

// The 3-D view counts through its pointer alone, which is why Toggle3DView clears the pointer when
// creation fails. The protocol, publication and catalogue panels are not looked at, so they do not
// make the answer TRUE.
BOOL CImageView::IsToolWindowOpen(bool include3D) const
{
    if ((m_p3DView && include3D) || IsAnyAreaWindowOpen())
        return TRUE;
    return IsPanelVisible(m_textEditorPanel.get()) || IsPanelVisible(m_cropPanel.get()) ||
                   IsPanelVisible(m_pseudoColorPanel.get()) || IsPanelVisible(m_rotationPanel.get())
               ? TRUE
               : FALSE;
}

// Shares the 3-D and area window test with IsToolWindowOpen, then asks about the post-processing
// panels instead of the editing ones.
BOOL CImageView::IsPostProcessingPanelOpen(bool include3D) const
{
    if ((m_p3DView && include3D) || IsAnyAreaWindowOpen())
        return TRUE;
    return IsAnyPostPanelVisible() ? TRUE : FALSE;
}

// The number counts from 1, as for GetImage. It is compared with two kinds of value: the
// background panel's m_imageNumber as it stands, and multiplex slots that count from 0.
bool CImageView::IsImageUsedByPanel(int number) const
{
    // While the third multiplex panel is open, every image counts as in use, whatever its number
    // or slots.
    if (IsPanelVisible(m_multiplexPanel3.get()))
        return true;
    if (IsPanelVisible(m_backgroundPanel.get()) && m_backgroundPanel->m_imageNumber == number)
        return true;
    // A negative slot index means no image and must be tested before the shift by one. For
    // example, a slot index of 2 matches image number 3, while -1 would otherwise become 0.
    for (const CDlgPP_Multiplex* panel : {m_multiplexPanel1.get(), m_multiplexPanel2.get()})
        if (IsPanelVisible(panel))
            for (int slot = 0; slot < 3; ++slot)
                if (panel->GetImageIndex(slot) >= 0 && panel->GetImageIndex(slot) + 1 == number)
                    return true;
    return false;
}

// ---------------------------------------------------------------- docking

void CImageView::DockPanel(CWnd* panel)
{
    CRect client, rect;
    GetClientRect(&client);
    // The rectangle is in screen coordinates, but only its height is used, so no conversion is
    // needed.
    panel->GetWindowRect(&rect);
    // Full width, own height, lower edge on the view's bottom: in a client area 800 high, a panel
    // 120 high gets its top at 680. Panels already open are not considered here; the layout that
    // follows in the toggles does the stacking.
    panel->SetWindowPos(nullptr, 0, client.bottom - rect.Height(), client.Width(), rect.Height(),
                        SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_SHOWWINDOW);
    ShowWindowIfChanged(panel, SW_SHOW);
}

// Returns the covered area in the view's client coordinates, empty when no panel is open. The
// order of the calls below is the stacking order, so moving a line moves a panel on the screen.
CRect CImageView::DockBottomPanels()
{
    // The open panels are stacked from the view's bottom upwards, each at its
    // own height; the area they cover together is what the tool bar sits on.
    CRect area;
    // Stays -1 until a panel has been placed, then holds the top of the last one. In a view 800
    // high, a protocol panel of 100 leaves 700 for the next; if that one is 60 high, the next gets
    // 640 and the area runs from 640 to 800.
    int bottom = -1;
    // Reads the position back from the window, so it must run after the panel was placed. The
    // conversion to client coordinates is needed because the result is both returned and passed on
    // as the next panel's bottom.
    const auto take = [&](CWnd* panel) {
        CRect placed;
        panel->GetWindowRect(&placed);
        ScreenToClient(&placed);
        if (area.IsRectEmpty())
            area = placed;
        else
            area.UnionRect(area, placed);
        bottom = placed.top;
    };
    // The auto parameter lets one lambda call PlaceInView on each panel's own class. Closed panels
    // are skipped and leave no gap in the stack.
    const auto place = [&](auto* panel) {
        if (IsPanelVisible(panel)) {
            panel->PlaceInView(this, bottom);
            take(panel);
        }
    };
    place(m_protocolPanel.get());
    place(m_textEditorPanel.get());
    place(m_cropPanel.get());
    place(m_pseudoColorPanel.get());
    place(m_publishPanel.get());
    // The catalogue is placed through FitToParent rather than PlaceInView, so it cannot go through
    // the lambda and repeats its two steps.
    if (IsPanelVisible(m_cataloguePanel.get())) {
        m_cataloguePanel->FitToParent(this, bottom);
        take(m_cataloguePanel.get());
    }
    place(m_rotationPanel.get());
    // At most one panel of this group is docked per layout, the first visible one in the order
    // tested: first marker panel, first multiplex panel, then the list. The Tovix panel comes last
    // and is docked only when none of the others is visible.
    CBDialog* post = nullptr;
    if (IsPanelVisible(m_markerPanel.get()))
        post = m_markerPanel.get();
    else if (IsPanelVisible(m_multiplexPanel1.get()))
        post = m_multiplexPanel1.get();
    else
        for (CBDialog* panel : {static_cast<CBDialog*>(m_multiplexPanel2.get()),
                                static_cast<CBDialog*>(m_backgroundPanel.get()),
                                static_cast<CBDialog*>(m_markerPanel2.get()),
                                static_cast<CBDialog*>(m_multiplexPanel3.get()),
                                static_cast<CBDialog*>(m_artifactsPanel1.get()),
                                static_cast<CBDialog*>(m_artifactsPanel2.get()),
                                static_cast<CBDialog*>(m_tovixPanel.get())})
            if (IsPanelVisible(panel)) {
                post = panel;
                break;
            }
    if (post) {
        post->DockToBottom(this, bottom);
        take(post);
    }
    return area;
}

// ---------------------------------------------------------------- common steps

void CImageView::RefreshEditPanel()
{
    // The workflow panel's edit buttons follow the open panels; the function
    // panel of this program shows them when it is repainted.
    if (auto* frame = DYNAMIC_DOWNCAST(CImageFrame, GetParentFrame()))
        if (CFunctionDialog* functions = frame->GetFunctionDialog())
            functions->Invalidate(FALSE);
    // The Edit side's buttons show which of its tools are open.
    if (auto* frame = DYNAMIC_DOWNCAST(CImageFrame, GetParentFrame()))
        if (CFunctionDialog* functions = frame->GetFunctionDialog())
            functions->ShowEditToolStates(IsPanelVisible(m_textEditorPanel.get()), IsPanelVisible(m_cropPanel.get()),
                                          IsPanelVisible(m_rotationPanel.get()), IsPanelVisible(m_publishPanel.get()),
                                          IsPanelVisible(m_pseudoColorPanel.get()));
}

// A control that fits the image to the window is left alone, as is a view without a current image
// or control window. Otherwise the position the document keeps for the current image is put back.
void CImageView::ScrollToStoredPosition()
{
    CImagesDoc* doc = GetImagesDoc();
    if (!oz::acqview::HasCurrentImage(doc) || !m_imageControl->GetSafeHwnd() || m_imageControl->IsFitToWindow())
        return;
    int x = 0, y = 0;
    doc->GetCurrentScrollPos(x, y);
    m_imageControl->SetScrollPositions(x, y);
}

// The layout comes first because it moves the panels and the image control; the repaint then
// covers the places they left.
void CImageView::AfterPanelChange()
{
    LayoutImageControl(true);
    Invalidate(TRUE);
}

// Callers use the result as an exposure page, so it is held within 0 to 4: a stored 7 gives 4 and
// -1 gives 0. Without an image frame or function panel the answer is 0.
int CImageView::CurrentSidePanel() const
{
    if (auto* frame = DYNAMIC_DOWNCAST(CImageFrame, GetParentFrame()))
        if (CFunctionDialog* functions = frame->GetFunctionDialog())
            return std::clamp(functions->m_nCurrentPanel, 0, 4);
    return 0;
}

// ---------------------------------------------------------------- toggles

void CImageView::ConnectTextEditorPanel()
{
    CDlgTextEditor* panel = m_textEditorPanel.get();
    const auto& env = oz::document::Env();
    // The date and time hooks are optional. When one is not set, the panel keeps the value it
    // already has.
    if (env.dateText)
        panel->m_currentDate = env.dateText;
    if (env.timeText)
        panel->m_currentTime = env.timeText;
    // Evaluated on each call, not now, so the text follows whichever image is current at that
    // moment. Without a current image it is an empty string.
    panel->m_glpDate = [this] {
        CImagesDoc* doc = GetImagesDoc();
        return oz::acqview::HasCurrentImage(doc) ? doc->GetCurrentImageRecord().m_strDate : QString();
    };
    panel->m_glpTime = [this] {
        CImagesDoc* doc = GetImagesDoc();
        return oz::acqview::HasCurrentImage(doc) ? doc->GetCurrentImageRecord().m_strTime : QString();
    };
    // Closing from inside the panel goes through the view, so the annotation mode, the edit
    // buttons and the layout are brought up to date as with the toggle.
    panel->m_closePanel = [this] { CloseTextEditorPanel(); };
}

// The document's annotation mode follows the panel: 1 once it is docked, 0 once it is closed.
// Toggle3DView refuses to open while that mode is set, so the two must change together.
void CImageView::ToggleTextEditorPanel()
{
    CImagesDoc* doc = GetImagesDoc();
    CDlgTextEditor* panel = m_textEditorPanel.get();
    if (IsPanelVisible(panel)) {
        panel->DestroyWindow();
        if (oz::acqview::HasCurrentImage(doc))
            doc->SetCurrentAnnotationMode(0);
    } else {
        // The text editor does not open over a 3-D view. This is tested before the other panels
        // are closed, so a refused call changes nothing.
        if (m_p3DView)
            return;
        // Each of these calls does nothing unless its panel is visible, and then takes the closing
        // branch of that panel's toggle. That branch closes no further editing panels, so the
        // toggles can call each other without running in circles.
        ApplyCropRectangle();
        ClosePseudoColorPanel();
        ClosePublishPanel();
        CloseRotationPanel();
        // If the window cannot be created, the annotation mode stays as it is, but the other
        // editing panels have already been closed.
        if (!panel->GetSafeHwnd() && !panel->CreateBar(this))
            return;
        DockPanel(panel);
        if (oz::acqview::HasCurrentImage(doc))
            doc->SetCurrentAnnotationMode(1);
    }
    RefreshEditPanel();
    AfterPanelChange();
}

// closeRotation matters only when opening: false leaves an open rotation panel in place beside
// this one. In the closing branch it has no effect.
void CImageView::TogglePseudoColorPanel(bool closeRotation)
{
    CImagesDoc* doc = GetImagesDoc();
    CDlgPseudoColor* panel = m_pseudoColorPanel.get();
    if (IsPanelVisible(panel)) {
        panel->DestroyWindow();
    } else {
        CloseTextEditorPanel();
        ApplyCropRectangle();
        ClosePublishPanel();
        if (closeRotation)
            CloseRotationPanel();
        if (!panel->GetSafeHwnd()) {
            // The folder is handed over before the bar is created, and only when the hook is set.
            if (ViewEnv().workingFolder)
                panel->SetWorkingFolder(ViewEnv().workingFolder());
            if (!panel->CreateBar(this))
                return;
            // The bar's own Close ends it as the Edit side's button does.
            panel->SetCloseRequest([this] { ClosePseudoColorPanel(); });
        }
        if (oz::acqview::HasCurrentImage(doc))
            panel->SelectColourCode(doc->GetCurrentDisplayKind(), true);
        DockPanel(panel);
        // Has to follow DockPanel, because ShowPseudoColorKey ignores a panel that is not yet
        // visible. This call also takes the image's kind from the protocol before selecting the
        // colour code again.
        RefreshPanelsForImage(doc, true);
    }
    RefreshEditPanel();
    AfterPanelChange();
}

// With tracker false only the panel opens or closes, and the document's area tracker and crop undo
// are left untouched.
void CImageView::ToggleCropPanel(bool tracker)
{
    CImagesDoc* doc = GetImagesDoc();
    CDlgCropImage* panel = m_cropPanel.get();
    if (IsPanelVisible(panel)) {
        panel->DestroyWindow();
        // Closing drops the tracker and the crop undo. Whoever still needs the crop rectangle must
        // read it first, as ApplyCropRectangle does.
        if (tracker && oz::acqview::HasCurrentImage(doc)) {
            doc->DeleteCurrentAreaTracker();
            doc->DeleteCurrentCropUndo();
        }
    } else {
        CloseTextEditorPanel();
        ClosePseudoColorPanel();
        ClosePublishPanel();
        if (!panel->GetSafeHwnd()) {
            if (!panel->CreateBar(this))
                return;
            // The bar's own close goes through ApplyCropRectangle, so an applied crop is recorded
            // before the panel goes.
            panel->SetCloseRequest([this] { ApplyCropRectangle(); });
        }
        if (tracker && oz::acqview::HasCurrentImage(doc))
            doc->CreateCurrentAreaTracker(false);
        // The image is shown whole while cropping, and the zoom field is disabled with it.
        if (m_imageControl->GetSafeHwnd())
            m_imageControl->SetFitToWindow(true);
        if (m_toolbarPanel->GetSafeHwnd())
            m_toolbarPanel->EnableZoomEdit(false);
        DockPanel(panel);
    }
    RefreshEditPanel();
    AfterPanelChange();
}

void CImageView::TogglePublishPanel()
{
    CDlgEditPublish* panel = m_publishPanel.get();
    if (IsPanelVisible(panel)) {
        panel->DestroyWindow();
    } else {
        CloseTextEditorPanel();
        ApplyCropRectangle();
        ClosePseudoColorPanel();
        CloseRotationPanel();
        if (!panel->GetSafeHwnd() && !panel->CreateBar(this))
            return;
        DockPanel(panel);
    }
    RefreshEditPanel();
    AfterPanelChange();
}

// Closing destroys the window, so each opening runs the setup below again and starts from the size
// and settings of the image current at that time.
void CImageView::ToggleRotationPanel()
{
    CImagesDoc* doc = GetImagesDoc();
    CDlgRotAngle* panel = m_rotationPanel.get();
    if (IsPanelVisible(panel)) {
        panel->DestroyWindow();
    } else {
        CloseTextEditorPanel();
        ApplyCropRectangle();
        ClosePublishPanel();
        ClosePseudoColorPanel();
        // A window that exists but is hidden skips this setup and is only docked again.
        if (!panel->GetSafeHwnd()) {
            int w = 0, h = 0;
            if (oz::acqview::HasCurrentImage(doc))
                doc->GetCurrentImageSize(w, h);
            // Passed before the bar is created. Without a current image the size is 0 by 0.
            panel->SetImageRect(0, 0, w, h);
            panel->SetMagnifierOff([this] { m_imageControl->SetMagnifierMode(false); });
            if (!panel->CreateBar(this))
                return;
            // Its OK and Cancel end it as the Edit side's rotation menu does.
            panel->SetCloseRequest([this] { CloseRotationPanel(); });
            // The tracker starts in the middle of the image: for 1000 by 800 that is 500, 400.
            panel->InitTracker(w / 2, h / 2);
            // The angle stored with the image replaces the panel's starting state. Any option
            // other than 0 counts as on.
            if (oz::acqview::HasCurrentImage(doc)) {
                uint8_t option = 0;
                double angle = 0.0;
                doc->GetCurrentRotationSettings(option, angle);
                panel->SetAngle(option != 0, angle);
            }
        }
        DockPanel(panel);
    }
    RefreshEditPanel();
    AfterPanelChange();
}

// page is used only when closing brings the protocol panel back. A negative page then leaves that
// panel on the page it already shows, because keepPage is passed as true.
void CImageView::ToggleCataloguePanel(int page)
{
    CVideoCatalogue* panel = m_cataloguePanel.get();
    if (IsPanelVisible(panel)) {
        panel->DestroyWindow();
        // The protocol panel was set aside for the catalogue. Its return resets
        // m_protocolPanelPending, so it happens once per request.
        if (m_protocolPanelPending)
            ToggleProtocolPanel(page, true);
    } else {
        if (!panel->GetSafeHwnd() && !panel->CreateModeless(this, false))
            return;
        panel->FitToParent(this);
        ShowWindowIfChanged(panel, SW_SHOW);
    }
    AfterPanelChange();
    ScrollToStoredPosition();
}

// Has three outcomes: a panel set aside comes back, a visible one is applied and closed, a closed
// one is opened. page and keepPage matter only in the first; a normal opening takes its page from
// the function panel.
void CImageView::ToggleProtocolPanel(int page, bool keepPage)
{
    CDlgModifProtocol* panel = m_protocolPanel.get();
    // At most one of the three flags is true: the first in mode 5, the second in mode 0, the third
    // in mode 2. In any other mode all three are false.
    const auto enableByMode = [this, panel] {
        panel->EnableExposureControls(m_acquisitionMode == 5, m_acquisitionMode == 0, m_acquisitionMode == 2);
    };
    if (panel->GetSafeHwnd() && m_protocolPanelPending) {
        // The catalogue is closing: the protocol panel comes back.
        panel->ShowWindow(SW_SHOW);
        // A page of 0 or more is shown as given. With a negative page, the function panel's
        // current page is used unless keepPage asks for no change.
        if (page >= 0)
            panel->FillExposurePage(page);
        else if (!keepPage)
            panel->FillExposurePage(CurrentSidePanel());
        SetProtocolButtonState(true);
        enableByMode();
        if (m_acquisitionMode == 3)
            panel->RefreshExposurePage();
        m_protocolPanelPending = 0;
        // Leaves without a layout; ToggleCataloguePanel, which brings the panel back this way,
        // runs its own afterwards.
        return;
    }
    // A pending return with no window left to show is dropped, and the call goes on as a plain
    // toggle.
    m_protocolPanelPending = 0;
    if (!panel->GetSafeHwnd() && !panel->CreateBar(this))
        return;
    CDlgProtocol* selection = oz::protocols::SelectionPanelOf(this);
    if (IsPanelVisible(panel)) {
        // The values must be taken over before the window is destroyed, while its controls still
        // exist.
        panel->ApplyToProtocol();
        panel->DestroyWindow();
        if (selection)
            selection->SetModified(1, true);
    } else {
        DockPanel(panel);
        panel->FillExposurePage(CurrentSidePanel());
        enableByMode();
        if (selection)
            selection->SetModified(0, true);
    }
    // Asked again after the branches, so it reflects what really happened and not what was
    // intended.
    SetProtocolButtonState(IsPanelVisible(panel));
    LayoutImageControl(true);
    ScrollToStoredPosition();
}

void CImageView::ToggleTovixPanel()
{
    CDlgTovixConnection* panel = m_tovixPanel.get();
    if (!panel)
        return;
    if (IsPanelVisible(panel)) {
        // Done before the window ends, so closing this panel also clears its download folder.
        panel->ClearDownloadFolder();
        panel->DestroyWindow();
    } else {
        if (!panel->GetSafeHwnd() && !panel->CreateModeless(this))
            return;
        DockPanel(panel);
    }
    LayoutImageControl(true);
}

// ---------------------------------------------------------------- closers

void CImageView::CloseTextEditorPanel()
{
    // The visibility test makes the toggle a pure closer: calling this on a closed panel does
    // nothing instead of opening it. The other closers work the same way.
    if (IsPanelVisible(m_textEditorPanel.get()))
        ToggleTextEditorPanel();
}

void CImageView::ClosePseudoColorPanel()
{
    if (IsPanelVisible(m_pseudoColorPanel.get()))
        TogglePseudoColorPanel(true);
}

void CImageView::ClosePublishPanel()
{
    if (IsPanelVisible(m_publishPanel.get()))
        TogglePublishPanel();
}

void CImageView::CloseRotationPanel()
{
    if (IsPanelVisible(m_rotationPanel.get()))
        ToggleRotationPanel();
}

// page goes on to the protocol panel, which may come back when the catalogue closes.
void CImageView::CloseCataloguePanel(int page)
{
    if (IsPanelVisible(m_cataloguePanel.get()))
        ToggleCataloguePanel(page);
}

// Shorter than closing through ToggleProtocolPanel: it does not call ApplyToProtocol, run the
// layout or refresh the button state. Use it where the panel's values need not be taken over.
void CImageView::CloseProtocolPanel()
{
    if (IsPanelVisible(m_protocolPanel.get())) {
        m_protocolPanel->DestroyWindow();
        if (CDlgProtocol* selection = oz::protocols::SelectionPanelOf(this))
            selection->SetModified(1, true);
    }
}

// Also serves as the closer of the crop panel. It does nothing when the panel is not visible, so
// the other toggles call it without asking first.
void CImageView::ApplyCropRectangle()
{
    CDlgCropImage* panel = m_cropPanel.get();
    if (!IsPanelVisible(panel))
        return;
    CImagesDoc* doc = GetImagesDoc();
    // A crop is recorded only if the panel says it was applied and the document still has an area
    // or crop. An empty rectangle adds no operation, but the panel closes all the same.
    if (panel->IsApplied() && oz::acqview::HasCurrentImage(doc) && doc->HasCurrentAreaOrCrop()) {
        const CRect crop(doc->GetCurrentCropRect());
        if (!crop.IsRectEmpty())
            doc->GetCurrentOperations().AddItemRect(9, crop.left, crop.top, crop.right, crop.bottom);
    }
    // Must come last: with true, the toggle deletes the tracker and crop undo of the current
    // image.
    ToggleCropPanel(true);
}

void CImageView::UpdateProtocolPanel(int page)
{
    if (!IsPanelVisible(m_protocolPanel.get()))
        return;
    // A negative page goes through the toggle. If m_protocolPanelPending is set, the panel stays
    // and shows the function panel's current page; otherwise it is applied and closed.
    if (page < 0)
        ToggleProtocolPanel(-1, false);
    else
        m_protocolPanel->FillExposurePage(page);
}

void CImageView::DrawRotationTracker(CDC* pDC, double zoomX, double zoomY, int offsetX, int offsetY)
{
    // Asks only for a window, not for visibility, so the tracker is also drawn while the panel is
    // hidden.
    if (m_rotationPanel->GetSafeHwnd())
        m_rotationPanel->DrawTracker(pDC, zoomX, zoomY, offsetX, offsetY);
}

void CImageView::SetProtocolButtonState(bool open)
{
    // The photo, auto-exposure and video panels keep their protocol button
    // in the function panel, which repaints it from the protocol panel's state.
    (void)open;
    RefreshEditPanel();
}

// ---------------------------------------------------------------- panels and the current image

void CImageView::RefreshPanelsForImage(CImagesDoc* doc, bool quiet)
{
    if (!oz::acqview::HasCurrentImage(doc))
        return;
    // Both the hook and the protocol it returns may be null; the image then keeps its kind. The
    // kind is set before the colour key is shown, since that step reads the display kind back from
    // the document.
    if (const CAcqProtocol* protocol = ViewEnv().protocol ? ViewEnv().protocol() : nullptr)
        doc->SetCurrentKindFromProtocol(protocol->GetPaletteKind());
    ShowPseudoColorKey(quiet);
}

void CImageView::RefreshFramePanels(CImagesDoc* doc, bool withValues, bool redraw, bool placeMarkers)
{
    // The control form above the image shows the document's current image.
    if (auto* frame = DYNAMIC_DOWNCAST(CImageFrame, GetParentFrame()))
        if (CImageControlForm* form = frame->GetControlForm())
            form->SetDisplayImage(doc, withValues, redraw, placeMarkers);
    RefreshPanelsForImage(doc, false);
}

void CImageView::ShowPseudoColorKey(bool quiet)
{
    CImagesDoc* doc = GetImagesDoc();
    if (!IsPanelVisible(m_pseudoColorPanel.get()) || !oz::acqview::HasCurrentImage(doc))
        return;
    // The key ties the panel to the image's file name and its number of pseudo-colour copies, and
    // is set before the colour code is selected.
    m_pseudoColorPanel->SetImageKey(doc->GetCurrentFileName(), doc->GetCurrentPseudoColorCount());
    m_pseudoColorPanel->SelectColourCode(doc->GetCurrentDisplayKind(), quiet);
}

void CImageView::DeletePseudoColorCopies()
{
    CImagesDoc* doc = GetImagesDoc();
    if (!oz::acqview::HasCurrentImage(doc))
        return;
    // A local object whose window is never created; it only lends its file handling. This way the
    // copies can be deleted whether or not the real panel is open, and its state is not touched.
    CDlgPseudoColor scratch(this);
    if (ViewEnv().workingFolder)
        scratch.SetWorkingFolder(ViewEnv().workingFolder());
    scratch.DeleteWorkingCopies(doc->GetTitle(), 0, doc->GetCurrentPseudoColorCount());
    // The count goes back to 0 so that it no longer refers to copies that were just removed.
    doc->SetCurrentPseudoColorCount(0);
}

// Hides the windows instead of destroying them, so they keep their state and handles, while
// IsPanelVisible reports them as closed. No layout is run here.
void CImageView::CloseProcessingPanels()
{
    for (CWnd* panel : {static_cast<CWnd*>(m_markerPanel.get()), static_cast<CWnd*>(m_markerPanel2.get()),
                        static_cast<CWnd*>(m_multiplexPanel1.get()), static_cast<CWnd*>(m_multiplexPanel2.get()),
                        static_cast<CWnd*>(m_multiplexPanel3.get()), static_cast<CWnd*>(m_backgroundPanel.get()),
                        static_cast<CWnd*>(m_artifactsPanel1.get()), static_cast<CWnd*>(m_artifactsPanel2.get())})
        if (IsPanelVisible(panel))
            panel->ShowWindow(SW_HIDE);
}

// Works as soon as the third multiplex panel has a window, even a hidden one. The zoom percentage
// is fetched only because the call needs it; the autofit flag it returns is what is copied to the
// images in the slots.
void CImageView::SyncMultiplexAutofit(CImagesDoc* doc)
{
    if (!oz::acqview::HasCurrentImage(doc) || !m_multiplexPanel3->GetSafeHwnd())
        return;
    int percent = 0;
    const bool autofit = doc->GetCurrentZoom(percent);
    for (int slot = 0; slot < 3; ++slot) {
        const int index = m_multiplexPanel3->GetImageIndex(slot);
        // Slots count from 0 and GetImage from 1, so slot index 0 is image 1. Empty slots and
        // indexes past the last image are skipped.
        if (index >= 0 && index < doc->GetImageCount())
            doc->GetImage(index + 1)->SetAutofit(autofit);
    }
}

// ---------------------------------------------------------------- grey-level pop-up

void CImageView::ToggleGreyLevelDialog()
{
    // An open pop-up is not destroyed here. The view sends itself a message, and SendMessage
    // returns only after the handler has run.
    if (m_pGreyLevelDlg) {
        SendMessage(WM_VIEW_DISPLAY_RANGE, 2, 0);
        return;
    }
    CImagesDoc* doc = GetImagesDoc();
    // In a numbered pane, the pane's own image becomes current first, so the pop-up works on the
    // image under it. Pane numbers count from 1; one beyond the image count changes nothing.
    if (m_paneNumber > 0 && doc && m_paneNumber <= doc->GetImageCount())
        doc->SetCurrentImage(m_paneNumber);
    if (!oz::acqview::HasCurrentImage(doc) || !doc->IsCurrentFrameComplete())
        return;
    // Set before the pop-up exists and taken back below if its creation fails.
    if (m_toolbarPanel->GetSafeHwnd())
        m_toolbarPanel->SetImageDisplayState(true);
    m_pGreyLevelDlg = MakeViewOwned<CDlgSelGreyLevel>();
    CDlgSelGreyLevel& dlg = *m_pGreyLevelDlg;
    dlg.SetView(this);
    dlg.SetToolbarWindow(m_toolbarPanel.get());
    dlg.SetDefaultPalette(doc->GetCurrentImageKind());
    dlg.SetDisplayChangedQuery([this] {
        const CImagesDoc* current = GetImagesDoc();
        return oz::acqview::HasCurrentImage(current) && current->HasDisplayChanged();
    });
    dlg.ShowInverseButton(false);
    // Read once and used twice, for the palette state now and for the display range after
    // creation, so both calls get the same values.
    const bool saturation = doc->GetCurrentSaturationMark();
    const bool inverse = doc->GetCurrentImage()->IsPaletteReversed();
    const bool clarity = doc->GetCurrentSharpenDisplay();
    dlg.SetPaletteState(doc->GetCurrentDisplayKind(), saturation, inverse, clarity);
    const int fullScale = doc->GetCurrentFullScale();
    if (EnsureDisplayRange(doc)) {
        // When EnsureDisplayRange reports true, the maximum is raised to a floor: 1023 for high
        // bit depth or 14-bit images, 255 otherwise. A 14-bit image with a maximum of 700 gets
        // 1023, one with 5000 keeps it, and an 8-bit image with 90 gets 255.
        const int floor = doc->IsCurrentHighBitDepth() || doc->IsCurrentImage14Bit() ? 1023 : 255;
        if (doc->GetCurrentMax() < floor)
            doc->SetCurrentMax(floor);
    }
    Redraw(true);
    dlg.SetFullScale(fullScale);
    if (!dlg.Create()) {
        // The pointer has to be cleared, because a set pointer alone makes the next call treat the
        // pop-up as open.
        m_pGreyLevelDlg.reset();
        if (m_toolbarPanel->GetSafeHwnd())
            m_toolbarPanel->SetImageDisplayState(false);
        return;
    }
    int low = 0, high = 0;
    doc->GetCurrentDisplayRange(low, high);
    dlg.SetDisplayRange(doc->GetCurrentMin(), doc->GetCurrentMax(), low, high, doc->GetCurrentGamma(), saturation,
                        inverse, clarity);
    if (m_imageControl->GetSafeHwnd())
        m_imageControl->SetImage(doc->GetCurrentPaletteDib(), true);
}

// Returns true only when an open pop-up was brought up to date; false means there is no such
// window or no current image.
bool CImageView::RefreshGreyLevelDialog(CImagesDoc* doc)
{
    if (!m_pGreyLevelDlg || !m_pGreyLevelDlg->GetSafeHwnd() || !oz::acqview::HasCurrentImage(doc))
        return false;
    CDlgSelGreyLevel& dlg = *m_pGreyLevelDlg;
    const bool saturation = doc->GetCurrentSaturationMark();
    const bool inverse = doc->GetCurrentImage()->IsPaletteReversed();
    const bool clarity = doc->GetCurrentSharpenDisplay();
    dlg.SetPaletteState(doc->GetCurrentDisplayKind(), saturation, inverse, clarity);
    dlg.SetFullScale(doc->GetCurrentFullScale());
    // The automatic range must be applied before the limits are read below, or the pop-up would
    // show the old ones.
    if (EnsureDisplayRange(doc))
        ApplyAutoDisplayRange(doc, true);
    int low = 0, high = 0;
    doc->GetCurrentDisplayRange(low, high);
    dlg.SetDisplayRange(doc->GetCurrentMin(), doc->GetCurrentMax(), low, high, doc->GetCurrentGamma(), saturation,
                        inverse, clarity);
    return true;
}

bool CImageView::ChosenRange(int& low, int& high, float& gamma) const
{
    // The open grey-level pop-up's range, else the image display bar's of
    // the frame's control form.
    if (m_pGreyLevelDlg && m_pGreyLevelDlg->GetSafeHwnd()) {
        m_pGreyLevelDlg->GetRange(low, high);
        gamma = m_pGreyLevelDlg->GetGamma();
        return true;
    }
    if (auto* frame = DYNAMIC_DOWNCAST(CImageFrame, GetParentFrame()))
        if (const CImageControlForm* form = frame->GetControlForm(); form && form->HasDisplayBar()) {
            form->GetDisplayRange(low, high, gamma);
            return true;
        }
    // No source was found, so low, high and gamma are left as the caller set them.
    return false;
}

void CImageView::CloseGreyLevelDialog()
{
    if (m_pGreyLevelDlg) {
        // The window is destroyed while the object is still whole; once an MFC destructor runs,
        // the derived class's message handlers can no longer be reached.
        DestroyPanel(m_pGreyLevelDlg.get());
        m_pGreyLevelDlg.reset();
    }
}

// ---------------------------------------------------------------- 3-D view, kinetics area, image list

void CImageView::Toggle3DView()
{
    if (m_p3DView) {
        // Puts the scroll bars back from the state saved at opening, inverted for this call: a
        // saved 1 and 0 gives false and true.
        if (m_imageControl->GetSafeHwnd())
            m_imageControl->ShowScrollBars(!m_hScrollWasVisible, !m_vScrollWasVisible);
        DestroyPanel(m_p3DView.get());
        m_p3DView.reset();
    } else {
        CImagesDoc* doc = GetImagesDoc();
        // A refusal leaves before the button update. The annotation mode test is the counterpart
        // of the 3-D test in ToggleTextEditorPanel.
        if (m_pKineticsAreaWnd || !oz::acqview::HasCurrentImage(doc) || doc->GetCurrentAnnotationMode())
            return;
        // With the auto-exposure area window open no view is made, but control still reaches the
        // button update, which then shows the closed state.
        if (!m_pAutoExpoAreaWnd) {
            m_p3DView = MakeViewOwned<CDlg3DView>(this, m_paneNumber > 0);
            CRect rect;
            GetThreeDViewRect(&rect, true);
            if (m_p3DView->CreateView(this, rect, doc->GetCurrentImage())) {
                m_p3DView->ShowWindow(SW_SHOW);
                m_p3DView->SetPosition(rect);
                if (m_imageControl->GetSafeHwnd()) {
                    // Saved before the next call changes the bars, since closing the view restores
                    // them from these two values.
                    m_hScrollWasVisible = m_imageControl->IsHScrollVisible() ? 1 : 0;
                    m_vScrollWasVisible = m_imageControl->IsVScrollVisible() ? 1 : 0;
                    m_imageControl->ShowScrollBars(true, true);
                }
            } else {
                // A pointer left set would make the 3-D view count as open everywhere else in this
                // class.
                m_p3DView.reset();
            }
        }
    }
    if (m_toolbarPanel->GetSafeHwnd())
        m_toolbarPanel->Set3DButtonState(m_p3DView != nullptr);
}

void CImageView::Show3DViewImage(CImagesDoc* doc)
{
    if (!m_p3DView || !oz::acqview::HasCurrentImage(doc))
        return;
    if (m_imageControl->GetSafeHwnd()) {
        m_hScrollWasVisible = m_imageControl->IsHScrollVisible() ? 1 : 0;
        m_vScrollWasVisible = m_imageControl->IsVScrollVisible() ? 1 : 0;
        m_imageControl->ShowScrollBars(true, true);
    }
    m_p3DView->ShowImage(doc->GetCurrentImage());
}

void CImageView::Place3DView()
{
    if (!m_p3DView || !m_p3DView->GetSafeHwnd())
        return;
    CRect rect;
    // In a numbered pane the view fills the client area down to 2 pixels above the tool bar: a bar
    // at 760 gives a bottom of 758. Otherwise it takes the same rectangle as at opening.
    if (m_paneNumber > 0) {
        GetClientRect(&rect);
        if (m_toolbarPanel->GetSafeHwnd()) {
            CRect bar;
            m_toolbarPanel->GetWindowRect(&bar);
            ScreenToClient(&bar);
            rect.bottom = bar.top - 2;
        }
    } else {
        GetThreeDViewRect(&rect, true);
    }
    m_p3DView->SetPosition(rect);
}

bool CImageView::Copy3DView()
{
    return m_p3DView && m_p3DView->OnCopy();
}

void CImageView::Redraw3DView()
{
    if (m_p3DView)
        m_p3DView->RedrawView();
}

// Does nothing unless the catalogue is visible. A wParam of 2 opens the area prompt, 3 ends it and
// loads the series; other values are ignored, as is 3 without an open prompt. The result is 0 in
// all cases.
LRESULT CImageView::OnKineticsArea(WPARAM wParam, LPARAM)
{
    if (!IsPanelVisible(m_cataloguePanel.get()))
        return 0;
    CImagesDoc* doc = GetImagesDoc();
    if (wParam == 2) {
        m_cataloguePanel->OpenSelected();
        // A prompt that is already open is used again, so repeating the request does not create a
        // second window.
        if (!m_pKineticsAreaWnd) {
            m_pKineticsAreaWnd = MakeViewOwned<CKineticsAreaDef>(this);
            if (!m_pKineticsAreaWnd->Create(this)) {
                m_pKineticsAreaWnd.reset();
                return 0;
            }
        }
        m_pKineticsAreaWnd->ShowWindow(SW_SHOW);
        if (oz::acqview::HasCurrentImage(doc))
            doc->CreateKineticsAreaTracker();
        RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    } else if (wParam == 3 && m_pKineticsAreaWnd) {
        // Copied before the tracker is deleted below. Without a tracker the rectangle stays empty,
        // and LoadSeries is given it in that form.
        CRect area;
        if (doc && doc->GetKineticsAreaTracker())
            area = doc->GetKineticsAreaTracker()->GetRect();
        DestroyPanel(m_pKineticsAreaWnd.get());
        m_pKineticsAreaWnd.reset();
        if (doc)
            doc->DeleteKineticsAreaTracker();
        m_cataloguePanel->LoadSeries(area);
        RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    }
    return 0;
}

void CImageView::OnImageList()
{
    CImagesDoc* doc = GetImagesDoc();
    if (!doc)
        return;
    CListImageView& list = *m_imageListPanel;
    // The list object is used again for each call, so its old window and entries go before it is
    // filled anew.
    DestroyPanel(&list);
    list.Clear();
    list.SetColours(AfxGetResourceColour(822), AfxGetResourceColour(823));
    for (int n = 1; n <= doc->GetImageCount(); ++n) {
        CImageDoc* image = doc->GetImage(n);
        CBaseDib* picture = nullptr;
        // A new image whose frame is not complete is listed by name with a null picture. Otherwise
        // a colour image gives its own bitmap and any other its display image.
        if (!(image->IsNewImage() && !image->IsFrameComplete()))
            picture = image->GetDib()->IsColor() ? image->GetDib()->GetImage() : image->GetDib()->GetDisplayImage();
        list.AddImage(picture, image->GetName());
    }
    // A document without images opens no window.
    if (list.GetCount() > 0)
        list.CreateList(this, 20, 50);
}

// Ends only the window; the entries stay in the object until the next OnImageList clears them.
void CImageView::CloseImageList()
{
    DestroyPanel(m_imageListPanel.get());
}

// ---------------------------------------------------------------- the store

void CImageView::OpenPlexaStudio()
{
    CDlgPlexaStudio store(this);
    store.SetFolder(oz::store::StoreFolder());
    // The image area (widened on a small screen), on a wide main window
    // reaching out to its right edge.
    CRect area;
    GetThreeDViewRect(&area, true);
    // The main window's rectangle below is in screen coordinates, so the area must be converted
    // before the two are combined.
    ClientToScreen(&area);
    if (CWnd* main = AfxGetMainWnd()) {
        CRect frame;
        main->GetWindowRect(&frame);
        // Both widths must pass: in a main window 1920 wide, an area of 1300 is stretched to the
        // window's right edge, while one of 1000 keeps its own.
        if (frame.Width() > 1200 && area.Width() > 1100)
            area.right = frame.right;
    }
    store.SetImageRect(area.left, area.top, area.right, area.bottom);
    // When the runStore hook is set it takes the place of the modal dialog. Either way the code
    // below runs after the store has returned.
    if (ViewEnv().runStore)
        ViewEnv().runStore(store);
    else
        store.DoModal();

    // The application the store made current (or the one in use before).
    bool loaded = true;
    if (CAppHome* home = oz::protocols::ProtocolHome(); home && home->m_pProtocol) {
        const QString file = home->m_userConfigs.GetConfigFile(home->m_nCurrentConfig);
        // An empty name is still passed to LoadFromFile. A name whose file is missing or empty is
        // skipped, which leaves loaded at true and the protocol as it was.
        if (file.isEmpty() || CUtil::FileExistsNotEmpty(file)) {
            if (!home->m_pProtocol->LoadFromFile(file)) {
                // A configuration that fails to load is removed from the user's list, and the
                // function panel is not sent its message further down.
                home->RemoveCurrentUserConfig();
                loaded = false;
            }
        }
    }
    ViewEnv().updateCurrentApplication();
    CFunctionDialog* pane = nullptr;
    if (CImageFrame* frame = ProcessingFrame())
        pane = frame->GetFunctionDialog();
    if (pane && pane->GetSafeHwnd()) {
        pane->RestoreCaptureMode();
        if (loaded)
            pane->SendMessage(WM_PANEL_FUNCTION, 0, 0);
    }
    if (!store.IsAutoExposureRequested())
        return;
    if (pane && pane->GetSafeHwnd()) {
        // SendMessage waits until the panel has switched. The pause of 200 ms and the immediate
        // repaint then come before the acquisition request.
        pane->SendMessage(WM_PANEL_FUNCTION, 4, 0);
        oz::ClockService().Sleep(200);
        pane->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
    // Posted, not sent, so this method returns and the store object is gone before the request is
    // handled.
    PostMessage(WM_VIEW_ACQUISITION, 4, 0);
}
