// The image view's core: creation and destruction, the layout of the image
// control on every change, drawing and printing of the image, background
// erasing, the tracking tooltip, the information overlay's gauge and the
// accessors that other windows call.
#include "acquisition/document/ImageView.h"

#include "acquisition/document/AcquisitionModesEnv.h"
#include "acquisition/document/ImageButtonStrip.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageFrameHost.h"
#include "acquisition/document/ImageDocEnv.h"
#include "acquisition/document/ImageViewEnv.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/document/Info.h"
#include "acquisition/document/StaticImgView.h"
#include "acquisition/document/ImageViewAcquisitionUtil.h"
#include "acquisition/hardware/AnimationDlg.h"
#include "acquisition/hardware/Carte.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/processing/DlgSelGreyLevel.h"
#include "acquisition/workflow/Dlg3DView.h"
#include "acquisition/workflow/KineticsAreaDef.h"
#include "acquisition/records/ImageRecord.h"
#include "acquisition/workflow/DlgToolbarView.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/SystemTables.h"
#include "platform/resources/ResourceScript.h"
#include "platform/resources/Resources.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/FrameWnd.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(CImageView, CKDFormView)

using oz::document::ViewEnv;

namespace {

// Edge of the control's window around its client area.
int EdgeX() { return GetSystemMetrics(SM_CXEDGE); }
int EdgeY() { return GetSystemMetrics(SM_CYEDGE); }

// The current image's size; false without a current image.
bool CurrentImageSize(CImagesDoc* doc, CSize& size)
{
    size = CSize(0, 0);
    if (!doc || doc->GetCurrentImageNumber() < 1 || doc->GetCurrentImageNumber() > doc->GetImageCount())
        return false;
    int w = 0, h = 0;
    doc->GetCurrentImageSize(w, h);
    size = CSize(w, h);
    return true;
}

} // namespace

CImageView::CImageView() : CKDFormView(kTemplateId)
{
    m_trackTipInfo.cbSize = 48;
    m_trackTipInfo.uFlags = TTF_TRACK;
    m_trackTipInfo.hwnd = nullptr;
    m_trackTipInfo.uId = 0;
    m_trackTipInfo.rect = RECT{0, 0, 0, 0};
    if (ViewEnv().makeProtocol)
        m_metaStepProtocol = ViewEnv().makeProtocol();
    m_info = MakeViewOwned<CInfo>();
    m_imageControl = MakeViewOwned<CStaticImgView>();
    m_buttonStrip = MakeViewOwned<CImageButtonStrip>();
    m_toolbarPanel = MakeViewOwned<CDlgToolbarView>();
    CreatePanels();
    m_animationDlg = MakeViewOwned<CAnimationDlg>();
    m_imageIndexList.clear();
}

CImageView::~CImageView()
{
    // Windows made on demand go first, then the members in reverse order.
    m_p3DView.reset();
    m_pAutoExpoAreaWnd.reset();
    m_pKineticsAreaWnd.reset();
    CloseGreyLevelDialog();
    m_pWaitAcqDlg.reset();
    m_trackTipWnd.reset();
}

CImagesDoc* CImageView::GetImagesDoc() const
{
    return DYNAMIC_DOWNCAST(CImagesDoc, GetDocument());
}

// ---------------------------------------------------------------- creation

int CImageView::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CKDFormView::OnCreate(lpcs) == -1)
        return -1;
    CreateImageControl();
    return 0;
}

void CImageView::CreateImageControl()
{
    // The form's one control, at its place in the template.
    CRect rect(2, 28, 392, 269);
    DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER;
    oz::res::DialogTemplate form;
    if (oz::res::LoadDialogTemplate(kTemplateId, form)) {
        const CSize units = oz::ui::DialogBaseUnits(oz::ui::TemplateFont(form));
        for (const auto& control : form.controls)
            if (control.id == int32_t(kImageControlId)) {
                rect = oz::ui::DialogUnitsToPixels(control.x, control.y, control.cx, control.cy, units);
                style = control.style | WS_CHILD | WS_VISIBLE;
            }
    }
    m_imageControl->Create(QString(), style, rect, this, kImageControlId);
    // What the control asks of the view that holds it.
    CStaticImgView::SOwnerHooks& hooks = m_imageControl->m_hooks;
    hooks.autoExpoAreaOpen = [this] { return m_pAutoExpoAreaWnd != nullptr; };
    hooks.kineticsAreaOpen = [this] { return m_pKineticsAreaWnd != nullptr; };
    hooks.binnedPreview = [this](int& index) {
        index = m_binningIndex;
        return m_binnedDisplay != 0;
    };
    hooks.drawRotationGuide = [this](CDC* dc) {
        double zx = 1.0, zy = 1.0;
        m_imageControl->GetZoomFactors(zx, zy);
        DrawRotationTracker(dc, zx, zy, 0, 0);
    };
}

void CImageView::OnInitialUpdate()
{
    CKDFormView::OnInitialUpdate();
    SetMinWidth(1049);
    const int32_t bitmaps[7] = {353, 354, 355, 356, 357, 358, 359};
    std::copy(std::begin(bitmaps), std::end(bitmaps), std::begin(m_infoBitmaps));
    m_infoBitmapIndex = 0;
    m_buttonStrip->Attach(this, 1, 1);
    SetBackgroundMode(6);
    SetBackgroundBitmaps(350, 351);

    CImagesDoc* doc = GetImagesDoc();
    int percent = 100;
    bool fitted = true;
    if (oz::acqview::HasCurrentImage(doc))
        fitted = doc->GetCurrentZoom(percent);
    m_imageControl->m_document = doc;
    if (fitted)
        m_imageControl->SetFitToWindow(true);
    m_imageControl->CreateScrollBars();
    if (!m_toolbarPanel->GetSafeHwnd()) {
        m_toolbarPanel->SetAuditModeQuery([] { return oz::document::Env().auditMode && oz::document::Env().auditMode(); });
        m_toolbarPanel->CreateBar(this, false);
    }
    m_toolbarPanel->SetZoom(!fitted, percent);
    LayoutImageControl(true);

    if (m_paneNumber == 0) {
        FillImageButtons();
        if (oz::acqview::HasCurrentImage(doc))
            m_buttonStrip->SelectImageButton(doc->GetCurrentImageNumber(), true);
        if (doc && doc->GetImageCount() > 0)
            SelectImage(doc, -1, false);
    } else if (doc && m_paneNumber <= doc->GetImageCount()) {
        doc->SetCurrentImage(m_paneNumber);
        doc->RebuildCurrentDisplay(doc->GetCurrentSharpenDisplay());
        m_imageControl->SetImage(doc->GetCurrentPaletteDib(), true);
        Redraw(true);
        m_toolbarPanel->SetZoom(true, doc->GetCurrentImagePercent());
    }
    m_imageControl->m_document = doc;
    InitialUpdateAcquisition();
    if (m_quitAfterSetupUpgrade)
        if (CWnd* main = AfxGetMainWnd())
            main->PostMessage(WM_CLOSE, 0, 0);
}

// ---------------------------------------------------------------- accessors

void CImageView::KillThreeDViewTimer()
{
    if (m_p3DView)
        m_p3DView->StopRotation();
}

HWND CImageView::GetDisplayWindow()
{
    return m_imageControl ? m_imageControl->GetSafeHwnd() : nullptr;
}

void CImageView::StartTimer1450(uint32_t periodMs)
{
    if (m_noResponseShown)
        return;   // the watchdog waits while its message is open
    if (m_timer1450)
        KillTimer(kTimer1450);
    m_timer1450 = SetTimer(kTimer1450, periodMs);
}

void CImageView::KillTimer1450()
{
    if (m_timer1450)
        KillTimer(kTimer1450);
    m_timer1450 = 0;
}

void CImageView::FillImageButtons()
{
    CImagesDoc* doc = GetImagesDoc();
    if (!doc || !m_buttonStrip)
        return;
    for (int n = m_buttonStrip->GetImageCount() + 1; n <= doc->GetImageCount(); ++n)
        m_buttonStrip->AddImageButtons(doc->GetImage(n)->GetName(), false);
}

void CImageView::RefreshAfterImageChange()
{
    CImagesDoc* doc = GetImagesDoc();
    if (oz::acqview::HasCurrentImage(doc)) {
        const bool complete = doc->GetCurrentPanel() != 4;
        if (!m_p3DView && !IsAnyAreaWindowOpen() && !IsAnyPostPanelVisible()) {
            const int current = doc->GetCurrentImageNumber();
            if (current != 1)
                doc->SetCurrentImage(1);
            doc->SetCurrentFrameComplete(complete);
            if (current != 1)
                doc->SetCurrentImage(current);
            doc->SetCurrentFrameComplete(complete);
        }
        if (m_exposureAfterAutofocus)
            RefreshFramePanels(doc, true, false, true);
    }
    if (m_info->GetSafeHwnd())
        m_info->DestroyWindow();
}

void CImageView::MoveMetaProtocolInfo()
{
    // The main frame's multiple-imaging panel stands on the tool bar's
    // top-left corner.
    CDlgToolbarView* bar = m_toolbarPanel.get();
    if (!bar || !bar->GetSafeHwnd())
        return;
    CRect rc;
    bar->GetWindowRect(&rc);
    ScreenToClient(&rc);
    oz::document::ModesEnv().metaPanelPlace(this, rc.left, rc.top);
}

// ---------------------------------------------------------------- layout

void CImageView::LimitLiveDisplaySize(CSize& size)
{
    CCarte* carte = ViewEnv().carte ? ViewEnv().carte() : nullptr;
    if (!carte || carte->GetCameraType() != 1 || !m_imageControl)
        return;
    if (m_imageControl->IsFitToWindow()) {
        m_imageControl->SetReducedDisplay(false);
        return;
    }
    if (m_imageControl->GetZoom() != 1.0)
        return;
    m_imageControl->SetReducedDisplay(!carte->IsReducedSensorArea() && IsAcquisitionRunning());
    size.cx = std::min<LONG>(size.cx, 1200);
    size.cy = std::min<LONG>(size.cy, 904);
}

void CImageView::LayoutImageControl(bool repaint)
{
    CStaticImgView* control = m_imageControl.get();
    if (!control || !control->GetSafeHwnd())
        return;
    CImagesDoc* doc = GetImagesDoc();
    if (m_paneNumber > 0 && doc && m_paneNumber <= doc->GetImageCount()) {
        doc->SetCurrentImage(m_paneNumber);
        if (m_toolbarPanel->GetSafeHwnd())
            m_toolbarPanel->SetCompactMode();
    }
    CSize s;
    const bool hasImage = CurrentImageSize(doc, s);
    int sensorW = 0, sensorH = 0;
    if (m_binnedDisplay && ViewEnv().sensorSizeForBinning &&
        ViewEnv().sensorSizeForBinning(m_binningIndex, sensorW, sensorH)) {
        s = CSize(sensorW, sensorH);
        if (m_binningIndex == 1 || m_binningIndex == 2)
            s = CSize(s.cx / 2, s.cy / 2);
    }
    if (m_enlargedDisplay) {
        const double f = control->GetEnlargeFactor();
        s = CSize(int(2.0 * s.cx * f), int(2.0 * s.cy * f));
    }
    LimitLiveDisplaySize(s);

    // Panels along the bottom, then the tool bar above them.
    const CRect panels = DockBottomPanels();
    const bool toolbar = m_toolbarPanel->GetSafeHwnd() != nullptr;
    if (toolbar)
        m_toolbarPanel->PlaceInView(this, panels.IsRectEmpty() ? nullptr : &panels);

    CRect v;
    GetWindowRect(&v);
    if (toolbar) {
        CRect bar;
        m_toolbarPanel->GetWindowRect(&bar);
        v.bottom = bar.top - 5;
    }
    const int W = v.Width(), H = v.Height();
    if (W <= 0 || H <= 0)
        return;
    const bool fit = control->IsFitToWindow();
    const double a = s.cy ? double(s.cx) / double(s.cy) : 1.0;
    const double rx = double(s.cx) / W, ry = double(s.cy) / H;
    if (!fit)
        s = CSize(int(s.cx * control->GetZoom()), int(s.cy * control->GetZoom()));

    const CSize bars = control->GetScrollBarSizes();   // vertical bar's width, horizontal bar's height
    CSize c;
    int x = 8, y = 4;
    if (s.cx <= W - 16 && s.cy <= H - 8) {
        c = s;
        x = (W - c.cx) / 2;
        y = (H - c.cy) / 2;
    } else if (!fit && s.cx <= W - 16) {
        // Only the height is too large: a vertical bar beside the image.
        c.cx = s.cx + bars.cx;
        x = std::max((W - c.cx) / 2, 5);
        c.cy = H - 8;
        y = 4;
        if (x == 5) {
            c.cx -= 10;
            c.cy -= 8;
            y = (H - c.cy) / 2;
            x = (W - c.cx) / 2;
        }
    } else if (!fit) {
        c = CSize(W - 16, H - 8);
        x = 8;
        y = 4;
        if (s.cy <= H - 8) {
            c.cy = s.cy + bars.cy;
            y = (H - c.cy) / 2;
        }
    } else if (ry < rx) {
        c.cx = W - 16;
        c.cy = int(c.cx / a);
        y = (H - c.cy) / 2;
    } else {
        c.cy = H - 8;
        c.cx = int(c.cy * a);
        x = (W - c.cx) / 2;
    }
    if (y < 34) {
        y = 34;
        if (c.cy + 34 > H) {
            c.cy = std::min<LONG>(c.cy, H - 34);
            if (c.cx == s.cx && control->IsVScrollVisible()) {
                x = std::max(x - bars.cx / 2, 5);
                c.cx += bars.cx;
            }
        }
    }
    // The control's window: its client area and the edges around it.
    c.cx += 2 * EdgeX();
    c.cy += 2 * EdgeY();

    CCarte* carte = ViewEnv().carte ? ViewEnv().carte() : nullptr;
    const int cameraType = carte ? carte->GetCameraType() : 0;
    if (cameraType == 1 && IsAcquisitionRunning() && fit) {
        if (c.cx > 1200) {
            x += (c.cx - 1200) / 2;
            c.cx = 1200;
        }
        if (c.cy > 904) {
            y += (c.cy - 904) / 2;
            c.cy = 904;
        }
    }
    if (repaint && cameraType == 13 && hasImage && fit) {
        int w = 0, h = 0;
        doc->GetCurrentImageSize(w, h);
        CBaseDib* shown = doc->GetCurrentPaletteDib();
        if (w == h && shown && !shown->IsUnscaled())
            c.cx = std::min(c.cx, c.cy);
    }

    const CRect fresh(CPoint(x, y), c);
    if (repaint) {
        control->MoveWindow(&fresh, TRUE);
    } else {
        CRect old;
        control->GetWindowRect(&old);
        ScreenToClient(&old);
        control->MoveWindow(&fresh, FALSE);
        CRect both;
        both.UnionRect(old, fresh);
        both.InflateRect(EdgeX(), EdgeY());
        if (fresh.Width() >= old.Width() && fresh.Height() >= old.Height()) {
            InvalidateRect(&both, FALSE);
        } else {
            const CRect strips[4] = {CRect(both.left, both.top, both.right, fresh.top),
                                     CRect(both.left, fresh.top, fresh.left, fresh.bottom),
                                     CRect(fresh.right, fresh.top, both.right, fresh.bottom),
                                     CRect(both.left, fresh.bottom, both.right, both.bottom)};
            for (const CRect& strip : strips)
                if (!strip.IsRectEmpty())
                    InvalidateRect(&strip, TRUE);
        }
    }

    CSize shownSize;
    CurrentImageSize(doc, shownSize);
    if (hasImage && doc->GetCurrentImagePercent() == 100 && ViewEnv().sensorSizeForBinning &&
        ViewEnv().sensorSizeForBinning(m_binningIndex, sensorW, sensorH)) {
        shownSize = CSize(sensorW, sensorH);
        if (m_binningIndex == 1 || m_binningIndex == 2)
            shownSize = CSize(shownSize.cx / 2, shownSize.cy / 2);
    }
    LimitLiveDisplaySize(shownSize);
    control->RecalcClientSize();
    control->LayoutScrollBars(shownSize.cx, shownSize.cy, false);
    if (!fit && hasImage) {
        int sx = 0, sy = 0;
        doc->GetCurrentScrollPos(sx, sy);
        control->SetScrollPositions(sx, sy);
    }
    if (repaint)
        Invalidate(FALSE);

    const CRect inner = ControlInnerRect();
    CRect area = inner;
    if (toolbar && m_toolbarPanel->IsWindowVisible()) {
        CRect bar;
        m_toolbarPanel->GetWindowRect(&bar);
        ScreenToClient(&bar);
        area.bottom = bar.top - 2;
    }
    if (m_imageArea.IsRectEmpty())
        m_imageArea = area;
    else
        m_imageArea.UnionRect(CRect(m_imageArea), area);
    if (m_pGreyLevelDlg && m_pGreyLevelDlg->GetSafeHwnd())
        m_pGreyLevelDlg->Layout(0);
    Place3DView();
}

CRect CImageView::ControlInnerRect() const
{
    CRect inner;
    if (!m_imageControl || !m_imageControl->GetSafeHwnd())
        return inner;
    RECT r{};
    m_imageControl->GetInnerRect(r);
    inner = r;
    ScreenToClient(&inner);
    return inner;
}

CRect CImageView::GetThreeDViewRect(CRect* out, bool widen) const
{
    CRect rect = m_imageArea;
    if (GetSystemMetrics(SM_CXSCREEN) <= 1280 && widen) {
        CRect view;
        GetWindowRect(&view);
        ScreenToClient(&view);
        rect.left = std::min<LONG>(rect.left, view.left + 50);
        rect.right = std::max<LONG>(rect.right, view.right - 50);
        rect.top -= 2;
        if (m_toolbarPanel->GetSafeHwnd()) {
            CRect bar;
            m_toolbarPanel->GetWindowRect(&bar);
            ScreenToClient(&bar);
            rect.bottom = bar.top - 2;
        }
    }
    if (out)
        *out = rect;
    return rect;
}

void CImageView::OnSize(UINT nType, int cx, int cy)
{
    CKDFormView::OnSize(nType, cx, cy);
    if (!m_imageControl || !m_imageControl->GetSafeHwnd())
        return;
    const CPoint centre = m_imageControl->GetCenterPoint();
    LayoutImageControl(true);
    CImagesDoc* doc = GetImagesDoc();
    CSize size;
    if (!m_imageControl->IsFitToWindow() && doc && doc->GetImageCount() > 0 && CurrentImageSize(doc, size))
        m_imageControl->LayoutScrollBars(size.cx, size.cy, true);
    m_imageControl->KeepCentreOnResize(centre);
    m_buttonStrip->ShiftButtons(0, 0);
    MoveMetaProtocolInfo();
}

// ---------------------------------------------------------------- drawing and printing

CRect CImageView::PrintRect(int w, int h, int pageWidth, int pageHeight, bool landscape)
{
    if (w <= 0 || h <= 0 || pageWidth <= 0 || pageHeight <= 0)
        return CRect();
    const double X = pageWidth, Y = pageHeight;
    // The first side given to the page: the width for a wide image (the
    // height in landscape), else the height (the width in landscape).
    const bool widthFirst = (w > h) != landscape;
    int width = 0, height = 0;
    if (widthFirst) {
        width = pageWidth;
        height = int(X / w * h);
        if (height > pageHeight) {
            width = int(X * Y / height);
            height = pageHeight;
        }
    } else {
        height = pageHeight;
        width = int(double(w) * Y / h);
        if (width > pageWidth) {
            height = int(X * Y / width);
            width = pageWidth;
        }
    }
    return CRect(0, 0, width, height);
}

void CImageView::OnDraw(CDC* pDC)
{
    CImagesDoc* doc = GetImagesDoc();
    if (pDC->IsPrinting()) {
        if (m_p3DView) {
            m_p3DView->DrawToDC(pDC);
            return;
        }
        if (!oz::acqview::HasCurrentImage(doc))
            return;
        CSize size;
        CurrentImageSize(doc, size);
        const CRect r = PrintRect(size.cx, size.cy, pDC->GetDeviceCaps(HORZRES), pDC->GetDeviceCaps(VERTRES),
                                  m_printLandscape != 0);
        m_imageControl->DrawToDC(pDC, r.left, r.top, r.right, r.bottom);
        return;
    }
    if (m_relayoutOnDraw) {
        LayoutImageControl(true);
        m_relayoutOnDraw = 0;
        return;
    }
    if (m_paneNumber > 0 && doc && m_paneNumber <= doc->GetImageCount()) {
        doc->SetCurrentImage(m_paneNumber);
        pDC->SetBkMode(TRANSPARENT);
        pDC->TextOut(10, 5, doc->GetCurrentImage()->GetName());
    }
    if (!m_p3DView && oz::acqview::HasCurrentImage(doc))
        m_imageControl->SetImage(doc->GetCurrentPaletteDib(), true);
}

BOOL CImageView::OnEraseBkgnd(CDC* pDC)
{
    if (!CKDFormView::OnEraseBkgnd(pDC))
        return FALSE;
    m_buttonStrip->PrepareBackgrounds(pDC);
    return TRUE;
}

void CImageView::Redraw(bool imageOnly)
{
    if (m_p3DView) {
        Redraw3DView();
        return;
    }
    if (!m_imageControl->GetSafeHwnd())
        return;
    m_imageControl->RebuildZoomedImage();
    if (!imageOnly)
        ValidateRect(nullptr);
    m_imageControl->Invalidate(TRUE);
    if (imageOnly)
        m_imageControl->RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    else
        RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
}

// ---------------------------------------------------------------- tooltip and overlay

void CImageView::ShowTrackTip(int x, int y, const QString& text)
{
    if (text.isEmpty())
        return;
    m_trackTipInfo.lpszText = text;
    if (m_trackTipWnd && m_trackTipWnd->GetSafeHwnd()) {
        CRect r;
        m_trackTipWnd->GetWindowRect(&r);
        ScreenToClient(&r);
        m_trackTipRect = r;
        m_trackTipWnd->SendMessage(TTM_UPDATETIPTEXT, 0, LPARAM(&m_trackTipInfo));
    } else {
        m_trackTipWnd = std::make_unique<CToolTipCtrl>();
        if (!m_trackTipWnd->Create(this, TTS_ALWAYSTIP | TTS_NOPREFIX)) {
            m_trackTipWnd.reset();
            return;
        }
        m_hTrackTip = m_trackTipWnd->GetSafeHwnd();
        m_trackTipWnd->SendMessage(TTM_ADDTOOL, 0, LPARAM(&m_trackTipInfo));
    }
    m_trackTipWnd->SendMessage(TTM_TRACKPOSITION, 0, MAKELPARAM(x, y));
    m_trackTipWnd->SendMessage(TTM_TRACKACTIVATE, TRUE, LPARAM(&m_trackTipInfo));
}

void CImageView::DestroyTrackTip()
{
    if (m_trackTipWnd) {
        if (m_trackTipWnd->GetSafeHwnd())
            m_trackTipWnd->DestroyWindow();
        m_trackTipWnd.reset();
    }
    m_hTrackTip = nullptr;
}

UINT CImageView::GaugeBitmapFor(int highLevel)
{
    if (highLevel < 81)
        return 362;
    if (highLevel < 151)
        return 363;
    if (highLevel < 221)
        return 364;
    if (highLevel < 255)
        return 365;
    return 366;
}

void CImageView::UpdateInfoGauge()
{
    if (!m_info->GetSafeHwnd() || !m_imageControl->GetSafeHwnd())
        return;
    const CRect inner = ControlInnerRect();
    const CPoint place = inner.TopLeft() + CPoint(20, 20);
    CRect at;
    m_info->GetWindowRect(&at);
    ScreenToClient(&at);
    if (at.TopLeft() != place)
        m_info->SetWindowPos(nullptr, place.x, place.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_infoBitmapIndex < 0) {
        CImagesDoc* doc = GetImagesDoc();
        CBaseDib* shown = oz::acqview::HasCurrentImage(doc) ? doc->GetCurrentPaletteDib() : nullptr;
        m_info->SetSecondBitmap(GaugeBitmapFor(shown ? shown->GetHighLevel() : 0));
    } else {
        m_info->SetBitmap(UINT(m_infoBitmaps[m_infoBitmapIndex % 7]));
        m_infoBitmapIndex = (m_infoBitmapIndex + 1) % 7;
    }
}

// ---------------------------------------------------------------- treatment records

void CImageView::RecordBackgroundRemoval(CImagesDoc* doc, int value)
{
    doc->GetCurrentImageRecord().AddOtherTreatment(6, QStringList{QString::asprintf("%d", value)});
    doc->AddCurrentAuditAction(QString(), QString::asprintf("(%d)", value), 82);
}

void CImageView::RecordArtefactCorrection(CImagesDoc* doc, int a, int b, bool bright)
{
    const QString text =
        QStringLiteral("%1 %2 %3").arg(a).arg(b).arg(ImageFrameHost().LoadText(bright ? 639 : 640));
    doc->GetCurrentImageRecord().AddOtherTreatment(8, QStringList{text});
    doc->AddCurrentAuditAction(QString(), text, 134);
}

void CImageView::RecordBandRemoval(CImagesDoc* doc, int a, bool white)
{
    const QString text = QStringLiteral("%1 %2").arg(a).arg(ImageFrameHost().LoadText(white ? 646 : 647));
    doc->GetCurrentImageRecord().AddOtherTreatment(9, QStringList{text});
    doc->AddCurrentAuditAction(QString(), text, 135);
}

// ---------------------------------------------------------------- destruction

void CImageView::OnDestroy()
{
    m_buttonStrip->RemoveAll();
    m_focusValues.clear();
    SwitchOffLights();
    // The darkroom stays dark behind an open door.
    if (CCarte* carte = ViewEnv().carte ? ViewEnv().carte() : nullptr) {
        if (!carte->IsDoorClosed(true, 1)) {
            carte->SwitchLighting(false, 0);
            bool on = false, a = false, b = false, high = false;
            if (carte->GetEpiLightState(on, a, b, high))
                carte->SetEpiLight(true, false, false, true, 0);
        }
        // The camera board sends no more frames to a view that is going.
        carte->DetachView(this);
    }
    for (UINT_PTR* timer : {&m_timer1050, &m_timer1049, &m_liveGuardTimer, &m_magnifierResumeTimer}) {
        if (*timer)
            KillTimer(*timer);
        *timer = 0;
    }
    KillTimer(kTimerAnnotationBlink);
    m_annotationBlinkTimer = 0;
    if (m_timer1450)
        KillTimer(kTimer1450);
    m_timer1450 = 0;
    CloseCoolingWindow();
    if (DYNAMIC_DOWNCAST(CImageFrame, GetParentFrame()))
        UpdateProtocolPanelButtons();
    if (m_pMessageWnd) {
        if (m_pMessageWnd->GetSafeHwnd())
            m_pMessageWnd->DestroyWindow();
        m_pMessageWnd.reset();
    }
    DestroyTrackTip();
    CKDFormView::OnDestroy();
}

void CImageView::OnTimer(UINT_PTR id)
{
    if (id == kTimerMagnifierResume) {
        KillTimer(kTimerMagnifierResume);
        m_magnifierResumeTimer = 0;
        if (m_imageControl->GetSafeHwnd()) {
            m_imageControl->SetMagnifierMode(true);
            Redraw(true);
        }
        return;
    }
    OnAcquisitionTimer(id);
}
