/*
 * Runs the result pane of the analysis window: a grid, a drawn report, a noise page or a band
 * detection page as content, with an optional docked dialog below it and a toolbar at the bottom.
 * SetContent picks the content, ShowDocked the dialog, and Layout divides the client area and
 * leaves the content's share in m_layoutRect for the picture code. On screen OnDraw shows the grid
 * or has DrawPicture paint the report; printing goes from OnPreparePrinting through
 * OnBeginPrinting and OnPrint to OnEndPrinting, which share m_pageRect and the picture size. Many
 * other methods pass a call on to a child dialog that may not exist, and user actions go as
 * messages to the window found by GetAnalysisWindow.
 */
#include "analysis/workspace/FormResView.h"

#include "acquisition/image/BaseDib.h"
#include "analysis/app/SkinnedDialog.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/GridPrintPreview.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/shell/SplitterFrames.h"
#include "analysis/tools/AnalysisTexts.h"
#include "analysis/tools/GridModel.h"
#include "analysis/workspace/Analyse.h"
#include "analysis/workspace/DlgBandDetection.h"
#include "analysis/workspace/FormResViewCCResult.h"
#include "analysis/workspace/FormImageView.h"
#include "analysis/workspace/FormResViewDialog.h"
#include "analysis/workspace/FunctionsFormView.h"
#include "analysis/workspace/NoiseSubtractDlg.h"
#include "analysis/workspace/ResultExport.h"
#include "platform/gdi/Dc.h"
#include "platform/services/Services.h"
#include "platform/ui/Printing.h"
#include "platform/ui/WindowDC.h"

#include <algorithm>

namespace lanix {

// Lets the framework create the view from its runtime class, which needs the constructor without
// arguments.
IMPLEMENT_DYNCREATE(CFormResView, CKDFormView)

namespace {

// Ids handed to ResourceColour for the two ends of the pane's background gradient.
constexpr uint32_t DEF_FORM_START = 553, DEF_FORM_END = 554;
// Fixed height of the docked result list in Layout, whatever its template says.
constexpr int kResultListHeight = 150;
// Upper limit only: a colony dialog with a lower client area keeps its own height.
constexpr int kColonyMaxHeight = 60;
// Free space in pixels between the content and the docked dialog below it.
constexpr int kDockGap = 9;
// Counted in the printer's device pixels, so its size on paper shrinks as the printer resolution
// rises.
constexpr int kFooterSpace = 100;

int ClientHeight(CWnd& wnd)
{
    CRect r;
    wnd.GetClientRect(&r);
    return r.Height();
}

// The handle is tested first because a style can only be asked of an existing window. With several
// bits in style, one of them set is enough.
bool HasWindowStyle(const CWnd& wnd, DWORD style) { return wnd.GetSafeHwnd() && (wnd.GetStyle() & style) != 0; }

} // namespace

CFormResView::CFormResView() : CKDFormView(IDD) {}

CFormResView::~CFormResView()
{
    // The dialogs were given a pointer to this view, so they go here, while the view's other
    // members still exist.
    for (auto& d : m_docked)
        d.reset();
    m_pNoise.reset();
    m_pDetection.reset();
}

CImageDoc* CFormResView::GetDocument() const { return dynamic_cast<CImageDoc*>(m_pDocument); }

// Gives CAnalyse::None without a document or analysis, so callers can compare the type with no
// null test of their own.
int16_t CFormResView::AnalysisType() const
{
    CImageDoc* doc = GetDocument();
    const CAnalyse* analyse = doc ? doc->GetAnalyse() : nullptr;
    return analyse ? analyse->type : int16_t(CAnalyse::None);
}

// Finds the window that receives the pane's messages. An explicitly set m_pAnalysisWnd wins;
// otherwise it is the image view of the surrounding splitter frame. The result may be null, and
// callers also check the handle before they send.
CWnd* CFormResView::GetAnalysisWindow() const
{
    if (m_pAnalysisWnd)
        return m_pAnalysisWnd;
    auto* frame = dynamic_cast<CImageSplitter*>(GetParentFrame());
    return frame ? frame->GetImageView() : nullptr;
}

// The static cast relies on OnInitialUpdate putting exactly this class into slot kDendro; the two
// getters below depend on their slots in the same way. Before OnInitialUpdate the slot is empty.
CFormResViewDialogDendro* CFormResView::DendroDialog() const
{
    return static_cast<CFormResViewDialogDendro*>(Docked(kDendro));
}

CFormResViewDialogResults* CFormResView::ResultListDialog() const
{
    return static_cast<CFormResViewDialogResults*>(Docked(kResultList));
}

CFormResViewCCResult* CFormResView::ColonyDialog() const
{
    return static_cast<CFormResViewCCResult*>(Docked(kColonies));
}

// ================================================================ creation and layout

int CFormResView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    // Returning -1 makes the window creation fail, so the children are created only under a valid
    // parent.
    if (CKDFormView::OnCreate(lpCreateStruct) == -1)
        return -1;
    // Both children start hidden at a token 10 by 10 size; Layout gives them their real place
    // later.
    m_grid.Create(CRect(0, 0, 10, 10), this, IDC_GRID, WS_CHILD | WS_BORDER | WS_TABSTOP);
    m_picture.Create(QString(), WS_CHILD, CRect(0, 0, 10, 10), this, IDC_PICTURE);
    return 0;
}

void CFormResView::OnInitialUpdate()
{
    CKDFormView::OnInitialUpdate();
    SetGradient(ResourceColour(DEF_FORM_START), ResourceColour(DEF_FORM_END), 0);
    m_docked[kDendro] = std::make_unique<CFormResViewDialogDendro>(this);
    m_docked[kResultList] = std::make_unique<CFormResViewDialogResults>(this);
    m_docked[kColonies] = std::make_unique<CFormResViewCCResult>(this);
    // Slot 0 stands for no docked dialog. It has no template, and the loops over m_docked start at
    // 1.
    const UINT templates[4] = {0, CFormResViewDialogDendro::IDD, CFormResViewDialogResults::IDD,
                               CFormResViewCCResult::IDD};
    // If Create fails, the dialog object stays in its slot without a window. That is why the
    // methods below test the handle as well as the pointer.
    for (size_t i = 1; i < m_docked.size(); ++i)
        if (m_docked[i]->Create(templates[i], this))
            m_docked[i]->ShowWindow(i == m_nDocked ? SW_SHOW : SW_HIDE);
    m_toolbar.Attach(this);
    m_grid.EnableSelection(true);
    m_picture.CreateScrollBars();
    // Set only when all children have been created, since OnSize and OnDraw return early until
    // then. The Layout call after it makes up for the size messages ignored so far.
    m_bInitialised = true;
    Layout(true);
}

void CFormResView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    // A hint of -1 is dropped here and does not reach the base class.
    if (lHint == -1)
        return;
    CKDFormView::OnUpdate(pSender, lHint, pHint);
}

// Cuts the client area from the bottom up: toolbar, docked dialog, gap, then margins. With move
// false it only recomputes m_layoutRect and leaves the windows alone. Example: a client area of
// 400 by 500 with a 30 pixel toolbar and the result list docked ends at 470; the list takes 320 to
// 470, the content ends at 311, and the margins make it left 8, top 4, right 392, bottom 311.
CRect CFormResView::Layout(bool move)
{
    CRect r;
    GetClientRect(&r);
    if (m_toolbar.GetSafeHwnd()) {
        if (move)
            m_toolbar.Dock(this);
        CRect bar;
        m_toolbar.GetWindowRect(&bar);
        r.bottom -= bar.Height();
    }
    if (move) {
        // The noise and detection pages get the area above the toolbar before a docked dialog
        // takes its share, so they would overlap one. SetContent calls ShowNoDialog before it
        // brings up either page.
        for (CWnd* d : {static_cast<CWnd*>(m_pNoise.get()), static_cast<CWnd*>(m_pDetection.get())})
            if (d && d->GetSafeHwnd()) {
                d->MoveWindow(&r);
                d->ShowWindow(SW_SHOW);
            }
    }
    for (size_t i = 1; i < m_docked.size(); ++i) {
        CFormResViewDialog* d = Docked(i);
        if (!d || !d->GetSafeHwnd())
            continue;
        // Dialogs that are not the current one take no space, and r stays as it was for them.
        if (i != m_nDocked) {
            if (move)
                d->ShowWindow(SW_HIDE);
            continue;
        }
        // The dendrogram dialog keeps its own client height; the other two are overridden below.
        int height = ClientHeight(*d);
        if (i == kResultList)
            height = kResultListHeight;
        else if (i == kColonies)
            height = std::min(height, kColonyMaxHeight);
        const int top = r.bottom - height;
        if (move)
            d->PlaceWindow(r.left, top, r.right, r.bottom, true);
        r.bottom = top - kDockGap;
    }
    // Margins are taken only from a rectangle with an area, and the left one only if some width
    // remains, so a tiny pane does not get its left and right edges swapped.
    if (!r.IsRectEmpty()) {
        if (r.right > 8)
            r.right -= 8;
        if (r.left + 8 < r.right)
            r.left += 8;
        r.top += 4;
    }
    // Stored even when nothing moves, because GetPictureCanvas, DrawPicture and ForwardMouse read
    // it later.
    m_layoutRect = r;
    if (move) {
        if (m_grid.GetSafeHwnd())
            m_grid.MoveWindow(&r);
        if (m_picture.GetSafeHwnd()) {
            m_picture.MoveWindow(&r);
            m_picture.ShowWindow(m_nContent == kPicture ? SW_SHOW : SW_HIDE);
            Invalidate(TRUE);
            LayoutPicture(r);
        }
    }
    return r;
}

// Builds the control's canvas anew, so the picture on it is lost and has to be drawn again.
// m_bFitting is tested first, then the large size, and otherwise the canvas matches the pane.
// DrawPicture sets these fields and calls back here when the report does not suit the canvas.
void CFormResView::LayoutPicture(const CRect& rect)
{
    // Placed as an image control; the report then answers the mouse through
    // the analysis's profile handling (marker values, calibration points).
    m_picture.SetProfileMode(false, 0, 0, 0, 0);
    m_picture.DeleteImage();
    if (m_bFitting) {
        // The canvas takes the wanted report size, at least 1 by 1, while the control itself stays
        // as big as the pane and scales the picture into it.
        m_picture.CreateCanvasForRect(0, 0, std::max(1, m_nFitWidth), std::max(1, m_nFitHeight), false);
        m_picture.SetFitToWindow(true);
        m_picture.MoveWindow(&rect);
    } else if (m_nLargeWidth > 0 && m_nLargeHeight > 0) {
        // A report larger than the pane: drawn one to one on a canvas of its
        // size, the control filling the pane and scrolling over it (scaled
        // down, its one-pixel lines would fade or vanish).
        m_picture.SetFitToWindow(false);
        m_picture.CreateCanvasForRect(0, 0, m_nLargeWidth, m_nLargeHeight, false);
        m_picture.MoveWindow(&rect);
        m_picture.UpdateClientSize();
        m_picture.UpdateScrollBars(m_nLargeWidth, m_nLargeHeight, true);
    } else {
        // The 16 and 8 pixels taken off here are the same that DrawPicture subtracts for its pane
        // size. Both places must change together, or reports near the limit are judged against the
        // wrong size.
        m_picture.SetFitToWindow(false);
        // The control with its scroll bars placed inside the rectangle.
        m_picture.CreateCanvasForRect(rect.left, rect.top, std::max(rect.left + 1, rect.right - 16),
                                      std::max(rect.top + 1, rect.bottom - 8), true);
    }
    m_picture.UpdateClientSize();
    // Switched on again only now that the new canvas exists, with the rectangle the picture
    // occupies in the pane.
    m_picture.SetProfileMode(true, rect.left, rect.top, rect.right, rect.bottom);
    // The fresh canvas is filled with the control's background, so the area the report leaves free
    // has a defined colour.
    if (CDC* canvas = m_picture.GetCanvas()) {
        int w = 0, h = 0;
        m_picture.GetImageSize(w, h);
        canvas->FillSolidRect(0, 0, w, h, m_picture.GetBackgroundColour());
    }
    if (m_nContent == kPicture)
        m_picture.ShowWindow(SW_SHOW);
    m_picture.Invalidate(FALSE);
}

void CFormResView::OnSize(UINT nType, int cx, int cy)
{
    CKDFormView::OnSize(nType, cx, cy);
    // Size messages can arrive while the window is still being created, before the children that
    // Layout moves are there.
    if (!m_bInitialised)
        return;
    Layout(true);
    // After each resize the keyboard focus goes to the functions panel next to the pane, if there
    // is one.
    if (auto* frame = dynamic_cast<CImageSplitter*>(GetParentFrame()))
        if (CWnd* panel = frame->GetFunctionsView(); panel && panel->GetSafeHwnd())
            panel->SetFocus();
}

// ================================================================ display control

void CFormResView::SetContent(uint8_t content, uint8_t flag)
{
    // Asking again for the current content is ignored only up to kPicture. For a higher value the
    // case runs again, which for kNoise means a new page built with the new flag.
    if (content == m_nContent && content <= kPicture)
        return;
    m_nContent = content;
    switch (content) {
    // The grid is not shown here: OnDraw shows it once it has rows.
    case kGrid:
        DestroyNoiseDialog();
        DestroyDetectionDialog();
        m_picture.DeleteImage();
        m_picture.ShowWindow(SW_HIDE);
        break;
    case kPicture:
        DestroyNoiseDialog();
        DestroyDetectionDialog();
        // The canvas has to exist at the pane's size before the control becomes visible.
        Layout(true);
        m_picture.ShowWindow(SW_SHOW);
        break;
    case kNoise:
        DestroyDetectionDialog();
        ShowNoDialog();
        m_picture.DeleteImage();
        m_picture.ShowWindow(SW_HIDE);
        Layout(true);
        // An existing noise page is always replaced, because the analysis type and the flag are
        // handed over only in the constructor.
        DestroyNoiseDialog();
        m_pNoise = std::make_unique<CNoiseSubtractDlg>(AnalysisType(), 0, flag == 0 ? 1 : 0, 2, this);
        m_pNoise->CreatePage(this);
        // The second Layout call places the page just created; the one before ran without it.
        Layout(true);
        break;
    case kDetection:
        DestroyNoiseDialog();
        ShowNoDialog();
        m_picture.DeleteImage();
        m_picture.ShowWindow(SW_HIDE);
        Layout(true);
        // Unlike the noise page, an existing detection page is kept, and with it the choices made
        // on it.
        if (!m_pDetection) {
            m_pDetection = std::make_unique<CDlgBandDetection>(GetDocument(), this);
            m_pDetection->CreatePage(this);
            Layout(true);
        }
        break;
    default: break;
    }
    if (m_grid.GetSafeHwnd() && content != kGrid)
        m_grid.ShowWindow(SW_HIDE);
}

// Passing 0 hides all docked dialogs, as no dialog sits in that slot. The layout follows at once,
// since the height left for the content depends on the dialog shown.
void CFormResView::ShowDocked(uint8_t number)
{
    if (number == m_nDocked)
        return;
    m_nDocked = number;
    for (size_t i = 1; i < m_docked.size(); ++i)
        if (CFormResViewDialog* d = Docked(i); d && d->GetSafeHwnd())
            d->ShowWindow(i == number ? SW_SHOW : SW_HIDE);
    if (m_bInitialised)
        Layout(true);
}

// Cell 1,1 is the first one behind a header row and a header column, so a table with headers alone
// counts as empty.
bool CFormResView::GridHasFirstCell() const { return m_grid.GetSafeHwnd() && m_grid.IsValid(1, 1); }

// The spreadsheet button needs a visible grid with data. The print buttons also appear for every
// other content, whether or not it has anything drawn yet.
void CFormResView::UpdateToolbarButtons()
{
    const bool gridShown = HasWindowStyle(m_grid, WS_VISIBLE) && GridHasFirstCell();
    m_toolbar.ShowSpreadsheetButton(m_nContent == kGrid && gridShown);
    m_toolbar.ShowPrintButtons(m_nContent != kGrid || gridShown);
}

// Only records the wish; the canvas changes at the next LayoutPicture. With flag 0 the earlier
// width and height stay stored but are not used.
void CFormResView::SetPictureFitting(uint8_t flag, int width, int height)
{
    m_bFitting = flag;
    if (flag) {
        m_nFitWidth = width;
        m_nFitHeight = height;
    }
    if (m_picture.GetSafeHwnd())
        m_picture.Invalidate(FALSE);
}

// Creates the canvas on demand, because SetContent deletes the picture whenever it leaves the
// report. Null means the control has no window or the canvas could not be made.
CDC* CFormResView::GetPictureCanvas()
{
    if (!m_picture.GetSafeHwnd())
        return nullptr;
    if (!m_picture.GetCanvas())
        LayoutPicture(m_layoutRect);
    return m_picture.GetCanvas();
}

void CFormResView::RelayoutPicture()
{
    if (m_nContent == kPicture)
        Layout(true);
}

// Asks the window itself and not m_nDocked, so a list whose window could not be created counts as
// hidden.
bool CFormResView::IsResultListVisible() const
{
    const CFormResViewDialogResults* d = ResultListDialog();
    return d && HasWindowStyle(*d, WS_VISIBLE);
}

// Draws the report, compares the size it reports with the canvas, and if they do not suit each
// other changes the canvas through LayoutPicture and draws again. Three passes are the limit, so a
// report whose size changes with its canvas cannot keep the loop going.
void CFormResView::DrawPicture()
{
    CImageDoc* doc = GetDocument();
    m_picture.SetDocument(doc);
    CAnalyse* analyse = doc ? doc->GetAnalyse() : nullptr;
    const bool keepScale = analyse && analyse->ReportKeepsScale();
    for (int attempt = 0; attempt < 3; ++attempt) {
        CDC* canvas = GetPictureCanvas();
        if (!canvas)
            return;
        int cw = 0, ch = 0;
        m_picture.GetImageSize(cw, ch);
        // On the control's own background (white is the printed page's).
        canvas->FillSolidRect(0, 0, cw, ch, m_picture.GetBackgroundColour());
        int w = 0, h = 0;
        // Despite its name the call also paints the report on the canvas; nothing else here draws
        // it. The turned image is passed as a function, so it is fetched only if the report asks
        // for it.
        if (analyse)
            analyse->GetReportSize(canvas, 1.0, w, h, doc->GetImage(), [doc] { return doc->GetTurnedImage(); });
        // Kept for OnBeginPrinting, which scales the page from these numbers. Without a report
        // size the canvas size takes its place.
        m_nPictureWidth = w > 0 ? w : cw;
        m_nPictureHeight = h > 0 ? h : ch;
        if (!keepScale) {
            // A report larger than the canvas is drawn once more on a canvas
            // of its size fitted into the pane.
            if (m_nLargeWidth > 0) {
                // A large canvas left over from a report kept to scale is given up first, and the
                // report is then measured again on the pane's own canvas.
                m_nLargeWidth = m_nLargeHeight = 0;
                LayoutPicture(m_layoutRect);
                continue;
            }
            // Example: a 900 by 300 report on a 600 by 400 canvas sets a fitting size of 900 by
            // 400. On the next pass the canvas is large enough and the loop ends. m_bFitting stays
            // set afterwards.
            if (w <= cw && h <= ch)
                break;
            m_bFitting = 1;
            m_nFitWidth = std::max(w, cw);
            m_nFitHeight = std::max(h, ch);
            LayoutPicture(m_layoutRect);
            continue;
        }
        // One kept to scale: larger than the pane, drawn once more on a
        // canvas of its size that the pane scrolls over; one that fits takes
        // the pane's canvas back.
        const int paneWidth = std::max(1, m_layoutRect.Width() - 16), paneHeight = std::max(1, m_layoutRect.Height() - 8);
        // Example: a pane of 584 by 400 and a report of 900 by 300 want a canvas of 900 by 400. A
        // report of 500 by 300 wants 0 by 0, which LayoutPicture reads as the pane's own canvas.
        // The loop ends when the wanted size equals the one already in use.
        const bool larger = w > paneWidth || h > paneHeight;
        const int wantWidth = larger ? std::max(w, paneWidth) : 0, wantHeight = larger ? std::max(h, paneHeight) : 0;
        if (!m_bFitting && wantWidth == m_nLargeWidth && wantHeight == m_nLargeHeight)
            break;
        // LayoutPicture tests the fitting flag before the large size, so a flag left on would
        // scale the report down after all.
        m_bFitting = 0;
        m_nLargeWidth = wantWidth;
        m_nLargeHeight = wantHeight;
        LayoutPicture(m_layoutRect);
    }
    m_picture.Invalidate(FALSE);
}

// Takes the image from whatever the pane's content is and writes it only if that worked, so a
// missing page or canvas gives false without touching the path.
bool CFormResView::SavePicture(const QString& path)
{
    CBaseDib image;
    bool ok = false;
    if (m_nContent == kNoise)
        ok = m_pNoise && m_pNoise->RenderProfile(image);
    else if (m_nContent == kDetection)
        ok = m_pDetection && m_pDetection->CopyReportImage(image);
    else if (CDC* canvas = GetPictureCanvas())
        ok = image.CreateFromDC(canvas) != nullptr;
    return ok && WriteBitmapFile(image, path);
}

void CFormResView::ApplyFontToDialogs()
{
    for (size_t i = 1; i < m_docked.size(); ++i)
        if (CFormResViewDialog* d = Docked(i); d && d->GetSafeHwnd())
            d->ApplyDialogFont();
    CGelmoraApp* app = GetGelmoraApp();
    // Without an application font the toolbar buttons keep the font they have.
    CFont* font = app ? app->GetDialogFont() : nullptr;
    if (!font || !m_toolbar.GetSafeHwnd())
        return;
    for (UINT id : {CDlgToolBarRes::IDC_PRINT, CDlgToolBarRes::IDC_SAVE, CDlgToolBarRes::IDC_COPY,
                    CDlgToolBarRes::IDC_SEND})
        if (m_toolbar.Button(id).GetSafeHwnd())
            m_toolbar.Button(id).SetFont(font);
}

// Shows one lane's profile on the noise page, then tells the analysis window about it with the
// message that belongs to the analysis type. Without a noise page nothing is sent either.
void CFormResView::UpdateBackgroundProfile(CImageDoc* doc, const CBaseDib* image, const RECT& lane, int orientation,
                                           uint8_t last)
{
    if (!m_pNoise)
        return;
    // 255 asks the pane to decide: 1 if the page already holds a profile image, otherwise 0.
    if (last == 255)
        last = m_pNoise->HasProfileImage() ? 1 : 0;
    m_pNoise->ShowLane(doc, image, lane, orientation, last);
    m_pNoise->RefreshImage();
    // Refreshes m_layoutRect only; the page stays where it is.
    Layout(false);
    CWnd* target = GetAnalysisWindow();
    if (!target || !target->GetSafeHwnd())
        return;
    const int16_t type = AnalysisType();
    if (type == CAnalyse::MolecularWeight)
        target->SendMessage(WM_USER + 20, 0x30000, 0x100006);
    else if (type == CAnalyse::OpticalDensity)
        target->SendMessage(WM_USER + 30, 0x10000, 0x100006);
}

void CFormResView::LoadGrid(const CGridModel& model)
{
    if (!m_grid.GetSafeHwnd())
        return;
    // The old table's fixed rows and columns are cleared before the size changes, as it may have
    // had more of them than the new table has rows. The new ones are set once the cells they cover
    // exist.
    m_grid.SetFixedRowCount(0);
    m_grid.SetFixedColumnCount(0);
    m_grid.SetRowCount(model.Rows());
    m_grid.SetColumnCount(model.Columns());
    m_grid.SetFixedRowCount(model.FixedRows());
    m_grid.SetFixedColumnCount(model.FixedColumns());
    for (int r = 0; r < model.Rows(); ++r)
        for (int c = 0; c < model.Columns(); ++c) {
            const CGridModel::Cell& cell = model.At(r, c);
            m_grid.SetItemText(r, c, cell.text);
            // Every cell takes the table's colours: a cell without any gets
            // the window's, not what an earlier table left in its place.
            m_grid.SetItemBkColour(r, c, cell.background ? ResourceColour(*cell.background) : CGridCtrl::kDefaultColour);
            m_grid.SetItemFgColour(r, c, cell.textColour ? COLORREF(*cell.textColour) : CGridCtrl::kDefaultColour);
        }
    if (!model.columnFits.empty()) {
        // Text widths depend on the font and the device, so they are measured on a device context
        // of the grid itself.
        CClientDC dc(&m_grid);
        // Measures with the cell's font, or with the font already in the device context if the
        // cell has none. The old font is selected back before the local one is destroyed, since a
        // GDI font must not be deleted while it is selected.
        const auto extent = [&dc](const QString& text, const LOGFONT* logFont) {
            CFont font;
            if (logFont)
                font.CreateFontIndirect(logFont);
            CFont* old = logFont ? dc.SelectObject(&font) : nullptr;
            const int cx = dc.GetTextExtent(text).cx;
            if (old)
                dc.SelectObject(old);
            return cx;
        };
        for (const CGridModel::ColumnFit& fit : model.columnFits) {
            // A fit for a column this table does not have is skipped.
            if (fit.column < 0 || fit.column >= model.Columns())
                continue;
            int widest = 0;
            // A given text sets the width alone, measured in the font of the column's top cell.
            // Without one the widest cell of the column counts, header included: with the widest
            // at 42 pixels and a margin of 10, the column becomes 52 wide.
            if (!fit.text.isEmpty())
                widest = extent(fit.text, m_grid.GetItemFont(0, fit.column));
            else
                for (int r = 0; r < model.Rows(); ++r)
                    widest = std::max(widest, extent(model.At(r, fit.column).text, m_grid.GetItemFont(r, fit.column)));
            m_grid.SetColumnWidth(fit.column, widest + fit.margin);
        }
    }
    m_grid.Invalidate(TRUE);
}

// The reverse of LoadGrid for the texts, which picks up edits made in the grid. Colours and column
// fits are not read back; fixed cells come out centred and the others right aligned. Without a
// grid window the table has no rows or columns.
void CFormResView::ReadGrid(CGridModel& model) const
{
    const int rows = m_grid.GetSafeHwnd() ? m_grid.GetRowCount() : 0;
    const int columns = m_grid.GetSafeHwnd() ? m_grid.GetColumnCount() : 0;
    model.Clear();
    model.SetShape(rows, columns, m_grid.GetFixedRowCount(), m_grid.GetFixedColumnCount());
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            model.SetText(r, c, m_grid.GetItemText(r, c),
                          m_grid.IsCellFixed(r, c) ? CGridModel::Align::Centre : CGridModel::Align::Right);
}

// ================================================================ forwarding

uint8_t CFormResView::GetDendroDisplay() const
{
    const CFormResViewDialogDendro* d = DendroDialog();
    // 255 means that no answer is possible: the dialog has no window or no button is checked.
    // Otherwise the result is the button's distance from IDC_DENDRO, so the control ids from there
    // to IDC_MATRIX must stay consecutive.
    if (!d || !d->GetSafeHwnd())
        return 255;
    const int checked = d->GetCheckedRadioButton(CFormResViewDialogDendro::IDC_DENDRO, CFormResViewDialogDendro::IDC_MATRIX);
    return checked ? uint8_t(checked - CFormResViewDialogDendro::IDC_DENDRO) : uint8_t(255);
}

// Takes 0 to 2. The 255 that the getter returns for no answer is ignored, so a value read earlier
// can be handed back unchanged.
void CFormResView::SetDendroDisplay(uint8_t choice)
{
    CFormResViewDialogDendro* d = DendroDialog();
    if (d && d->GetSafeHwnd() && choice <= 2)
        d->CheckRadioButton(CFormResViewDialogDendro::IDC_DENDRO, CFormResViewDialogDendro::IDC_MATRIX,
                            int(CFormResViewDialogDendro::IDC_DENDRO + choice));
}

// Works like GetDendroDisplay for the second button group, with 0 for IDC_HOMOLOGY and 255 for no
// answer.
uint8_t CFormResView::GetDendroValueKind() const
{
    const CFormResViewDialogDendro* d = DendroDialog();
    if (!d || !d->GetSafeHwnd())
        return 255;
    const int checked =
        d->GetCheckedRadioButton(CFormResViewDialogDendro::IDC_HOMOLOGY, CFormResViewDialogDendro::IDC_DISTANCE);
    return checked ? uint8_t(checked - CFormResViewDialogDendro::IDC_HOMOLOGY) : uint8_t(255);
}

// Takes 0 or 1 and ignores anything else, including the 255 from its getter.
void CFormResView::SetDendroValueKind(uint8_t kind)
{
    CFormResViewDialogDendro* d = DendroDialog();
    if (d && d->GetSafeHwnd() && kind <= 1)
        d->CheckRadioButton(CFormResViewDialogDendro::IDC_HOMOLOGY, CFormResViewDialogDendro::IDC_DISTANCE,
                            int(CFormResViewDialogDendro::IDC_HOMOLOGY + kind));
}

void CFormResView::SetResultColumns(bool concentration, bool volume, bool height, bool area, bool mw)
{
    CFormResViewDialogResults* d = ResultListDialog();
    if (!d || !d->GetSafeHwnd())
        return;
    // An optical density analysis has no molecular weight column, so its check is hidden and
    // forced off even if the caller asked for it.
    if (AnalysisType() == CAnalyse::OpticalDensity) {
        d->HideMolecularWeightValue();
        mw = false;
    }
    d->SetValueChecks(concentration, volume, height, area, mw);
}

// Without a dialog window the arguments keep the values they came with, so callers should
// initialise them.
void CFormResView::GetResultColumns(bool& concentration, bool& volume, bool& height, bool& area, bool& mw) const
{
    if (const CFormResViewDialogResults* d = ResultListDialog(); d && d->GetSafeHwnd())
        d->GetValueChecks(concentration, volume, height, area, mw);
}

void CFormResView::ClearResultLanes()
{
    if (CFormResViewDialogResults* d = ResultListDialog(); d && d->GetSafeHwnd())
        d->LaneList().ResetContent();
}

// The lane number is not used. The entry's place is decided by the list box when the text is
// added, and the selection methods below work with that index.
void CFormResView::AddResultLane(int, const QString& text)
{
    if (CFormResViewDialogResults* d = ResultListDialog(); d && d->GetSafeHwnd())
        d->LaneList().AddString(text);
}

// Setting a selection from code makes a list box send no change notification, so the action is
// sent explicitly to have the display follow.
void CFormResView::SelectResultLane(int index, bool selected)
{
    CFormResViewDialogResults* d = ResultListDialog();
    if (!d || !d->GetSafeHwnd())
        return;
    d->LaneList().SetSel(index, selected ? TRUE : FALSE);
    d->SendAction(0x33, d->GetPageNumber());
}

// GetSel gives a negative error value for a wrong index, which would count as true; hence the
// comparison with 0.
bool CFormResView::IsResultLaneSelected(int index) const
{
    CFormResViewDialogResults* d = ResultListDialog();
    return d && d->GetSafeHwnd() && d->LaneList().GetSel(index) > 0;
}

int CFormResView::GetResultLaneCount() const
{
    CFormResViewDialogResults* d = ResultListDialog();
    return d && d->GetSafeHwnd() ? d->LaneList().GetCount() : 0;
}

void CFormResView::SetShowImageState(bool on)
{
    if (CFormResViewDialogResults* d = ResultListDialog(); d && d->GetSafeHwnd())
        d->SetShowImage(on);
}

void CFormResView::ShowImageButton(bool show)
{
    if (CFormResViewDialogResults* d = ResultListDialog())
        d->AllowShowImage(show);
}

// Reads switches 0 to 6 of the colony dialog. Without its window the flags stay untouched, so the
// caller's initial values act as defaults.
void CFormResView::GetColonyOptions(bool (&flags)[7]) const
{
    if (const CFormResViewCCResult* d = ColonyDialog(); d && d->GetSafeHwnd())
        for (int i = 0; i < 7; ++i)
            flags[i] = d->IsShow(i);
}

// The colour switches follow the seven others in the same numbering: flags 0, 1 and 2 are dialog
// switches 7, 8 and 9.
void CFormResView::GetColonyColourOptions(bool (&flags)[3]) const
{
    if (const CFormResViewCCResult* d = ColonyDialog(); d && d->GetSafeHwnd())
        for (int i = 0; i < 3; ++i)
            flags[i] = d->IsShow(7 + i);
}

void CFormResView::SetColonyOptions(const bool (&flags)[7])
{
    if (CFormResViewCCResult* d = ColonyDialog(); d && d->GetSafeHwnd())
        for (int i = 0; i < 7; ++i)
            d->SetShow(i, flags[i]);
}

void CFormResView::SetColonyColourOptions(const bool (&flags)[3])
{
    if (CFormResViewCCResult* d = ColonyDialog(); d && d->GetSafeHwnd())
        for (int i = 0; i < 3; ++i)
            d->SetShow(7 + i, flags[i]);
}

void CFormResView::SetNoiseOrientation(int orientation)
{
    if (m_pNoise)
        m_pNoise->SetLaneOrientation(orientation);
}

// 0 is also the answer when there is no noise page, so it does not prove that a lane is selected.
int CFormResView::GetNoiseLane() const { return m_pNoise ? m_pNoise->GetSelectedLane() : 0; }

void CFormResView::SelectNoiseLane(int n)
{
    if (m_pNoise)
        m_pNoise->SelectLane(n);
}

// On false the caller should not rely on start and end: without a page they are not written at
// all.
bool CFormResView::GetNoiseProfileSelection(int& start, int& end) const
{
    return m_pNoise && m_pNoise->GetProfileSelection(start, end);
}

bool CFormResView::GetNoiseProfileRange(int& start, int& end) const
{
    return m_pNoise && m_pNoise->GetProfileRange(start, end);
}

// The page is also told whether it already holds a profile image, the same state
// UpdateBackgroundProfile looks up for 255.
void CFormResView::SetNoiseProfileRange(int start, int end)
{
    if (m_pNoise)
        m_pNoise->SetProfileRange(start, end, m_pNoise->HasProfileImage());
}

void CFormResView::AddNoisePoint(int position, int value)
{
    if (m_pNoise)
        m_pNoise->AddPoint(position, value);
}

int CFormResView::GetNoiseComboSelection() const { return m_pNoise ? m_pNoise->GetComboSelection() : 0; }

int CFormResView::IsNoiseAverageProfile() const { return m_pNoise && m_pNoise->IsAverageProfile() ? 1 : 0; }

int CFormResView::GetNoiseFlag() const { return m_pNoise ? m_pNoise->GetStateFlag() : 0; }

// The flag is stored even while the page has no window; only the repaint needs one.
void CFormResView::InvalidateNoiseDialog(bool flag)
{
    if (!m_pNoise)
        return;
    m_pNoise->SetRedrawFlag(flag);
    if (m_pNoise->GetSafeHwnd())
        m_pNoise->Invalidate(TRUE);
}

void CFormResView::RefreshNoiseImage()
{
    if (m_pNoise)
        m_pNoise->RefreshImage();
}

// This and the following detection methods do nothing, or answer false or 0, while no detection
// page exists. Settings made before SetContent(kDetection) has created the page are therefore
// lost.
void CFormResView::ClearDetectionLanes()
{
    if (m_pDetection)
        m_pDetection->ClearLanes();
}

void CFormResView::AddDetectionLane(int lane, const QString& name)
{
    if (m_pDetection)
        m_pDetection->AddLaneEntry(lane, name);
}

void CFormResView::SelectDetectionLane(int index, bool on)
{
    if (m_pDetection)
        m_pDetection->SelectLane(index, on);
}

void CFormResView::SelectAllDetectionLanes(bool on)
{
    if (m_pDetection)
        m_pDetection->SelectAllLanes(on);
}

bool CFormResView::IsDetectionLaneSelected(int index) const
{
    return m_pDetection && m_pDetection->IsLaneSelected(index);
}

int CFormResView::GetDetectionLaneCount() const { return m_pDetection ? m_pDetection->GetLaneCount() : 0; }

void CFormResView::SetDetectionHorizontal(bool on)
{
    if (m_pDetection)
        m_pDetection->SetLaneDirection(on);
}

void CFormResView::SetDetectionProfile(bool on)
{
    if (m_pDetection)
        m_pDetection->SetShowProfile(on);
}

bool CFormResView::IsDetectionProfile() const { return m_pDetection && m_pDetection->IsShowProfile(); }

void CFormResView::SetDetectionStacked(bool on)
{
    if (m_pDetection)
        m_pDetection->SetStacked(on);
}

bool CFormResView::IsDetectionStacked() const { return m_pDetection && m_pDetection->IsStacked(); }

void CFormResView::SetDetectionImage(bool on)
{
    if (m_pDetection)
        m_pDetection->SetShowImage(on);
}

bool CFormResView::IsDetectionImage() const { return m_pDetection && m_pDetection->IsShowImage(); }

void CFormResView::RedrawDetection()
{
    if (m_pDetection)
        m_pDetection->RefreshReport();
}

// The window is destroyed before the object is released, so the page's own handlers still run for
// the closing messages. Afterwards the null pointer tells the forwarding methods that the page is
// gone.
void CFormResView::DestroyNoiseDialog()
{
    if (!m_pNoise)
        return;
    if (m_pNoise->GetSafeHwnd()) {
        m_pNoise->ShowWindow(SW_HIDE);
        m_pNoise->DestroyWindow();
    }
    m_pNoise.reset();
}

void CFormResView::DestroyDetectionDialog()
{
    if (!m_pDetection)
        return;
    if (m_pDetection->GetSafeHwnd()) {
        m_pDetection->ShowWindow(SW_HIDE);
        m_pDetection->DestroyWindow();
    }
    m_pDetection.reset();
}

// ================================================================ messages

LRESULT CFormResView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages from the children arrive here and are passed to the analysis window or handled by
    // the pane. Handled ones return 0 and do not reach the base class, even if there is no target.
    switch (message) {
    case WM_RESULT_ACTION: OnResultAction(wParam); return 0;
    case WM_USER + 20:
    case WM_USER + 30:
    case WM_USER + 40:
        if (CWnd* target = GetAnalysisWindow(); target && target->GetSafeHwnd())
            target->SendMessage(message, wParam, lParam);
        return 0;
    case WM_PROFILE_NOTICE: {
        CWnd* target = GetAnalysisWindow();
        if (!target || !target->GetSafeHwnd())
            return 0;
        // The page's notice does not name the analysis, so it is translated into the message for
        // the current type. lParam goes along unchanged, and for other types the notice is
        // dropped.
        const int16_t type = AnalysisType();
        if (type == CAnalyse::MolecularWeight)
            target->SendMessage(WM_USER + 20, 0x30000, lParam);
        else if (type == CAnalyse::OpticalDensity)
            target->SendMessage(WM_USER + 30, 0x10000, lParam);
        return 0;
    }
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr && hdr->idFrom == IDC_GRID && hdr->code == GVN_SELCHANGED) {
            const CCellID cell = m_grid.GetFocusCell();
            // Column and row travel in one value, the column in the upper 16 bits: column 2, row 5
            // becomes 0x20005. An invalid focus cell sends nothing.
            if (CWnd* target = GetAnalysisWindow(); target && target->GetSafeHwnd() && cell.IsValid())
                target->SendMessage(WM_RESULT_SELECTION, WPARAM(uint32_t(cell.col) << 16 | (uint32_t(cell.row) & 0xFFFF)),
                                    0);
            return 0;
        }
        break;
    }
    default: break;
    }
    return CKDFormView::WindowProc(message, wParam, lParam);
}

// Carries out the toolbar's actions. Printing, preview and copying happen here; actions 2 and 4
// are posted to the analysis window, so this call returns before they are handled there.
void CFormResView::OnResultAction(WPARAM action)
{
    CWnd* target = GetAnalysisWindow();
    switch (action) {
    case 0: FilePrint(); break;
    case 1:
        // With the flag set, OnBeginPrinting stores the grid's print zoom from this run and does
        // not apply an earlier one.
        if (CImageDoc* doc = GetDocument())
            doc->m_bZoomCapture = 1;
        FilePreview();
        break;
    case 2:
        if (target && target->GetSafeHwnd())
            target->PostMessage(WM_RESULT_ACTION, 254, 0);
        break;
    case 3: CopyToClipboard(); break;
    case 4:
        if (target && target->GetSafeHwnd())
            target->PostMessage(WM_RESULT_ACTION, 253, 0);
        break;
    default: break;
    }
}

void CFormResView::CopyToClipboard()
{
    switch (m_nContent) {
    case kGrid: {
        if (!GridHasFirstCell())
            return;
        // Copying works on a selection, so a grid with selection turned off gets it for the
        // duration of the copy and then returns to its former state.
        const bool switched = !m_grid.IsSelectable();
        if (switched)
            m_grid.EnableSelection(true);
        // Starts at 1,1, so row 0 and column 0 are left out of the range. GridHasFirstCell has
        // made sure that this cell exists.
        m_grid.SetSelectedRange(1, 1, m_grid.GetRowCount() - 1, m_grid.GetColumnCount() - 1);
        m_grid.OnEditCopy();
        m_grid.ClearSelection();
        if (switched)
            m_grid.EnableSelection(false);
        break;
    }
    case kPicture:
        // Drawn again first, because the canvas may have been rebuilt empty since the last paint.
        DrawPicture();
        m_picture.CopyCanvasToClipboard(this);
        Invalidate(TRUE);
        break;
    case kNoise:
        if (m_pNoise)
            m_pNoise->CopyProfileToClipboard();
        break;
    case kDetection:
        if (m_pDetection)
            m_pDetection->CopyReportToClipboard();
        break;
    default: break;
    }
}

BOOL CFormResView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // With pHandlerInfo set the framework only asks whether somebody handles the command, and
    // nothing may be run yet. The actual command comes with a null pHandlerInfo and is handled
    // below.
    if (nCode == CN_COMMAND && pHandlerInfo && (nID == ID_FILE_PRINT || nID == ID_FILE_PRINT_PREVIEW)) {
        pHandlerInfo->pTarget = this;   // the pane takes them: their menu items are enabled
        return TRUE;
    }
    if (nCode == CN_COMMAND && !pHandlerInfo) {
        if (nID == ID_FILE_PRINT) {
            FilePrint();
            return TRUE;
        }
        if (nID == ID_FILE_PRINT_PREVIEW) {
            FilePreview();
            return TRUE;
        }
    }
    return CKDFormView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CFormResView::FilePrint()
{
    OnFilePrint();
}

void CFormResView::FilePreview()
{
    // The grid has its own preview (tool bar 389 and its page count); the
    // other contents the framework's preview.
    if (m_nContent == kGrid)
        CGridPrintPreview::Open(this);
    else
        OnFilePrintPreview();
}

// Null if the analysis window is of another class, so callers skip their page handling in that
// case.
CFormImageView* CFormResView::GetImageView() const { return dynamic_cast<CFormImageView*>(GetAnalysisWindow()); }

// Passes a mouse message that reached the pane on to the picture control. The control's inner
// rectangle is converted through screen coordinates into the pane's, and the point is sent
// relative to it: with the area starting at x 10, a click at 60 arrives as 50. False means the
// picture is hidden or the point lies outside.
bool CFormResView::ForwardMouse(UINT message, UINT nFlags, CPoint point)
{
    if (!m_layoutRect.PtInRect(point) || !HasWindowStyle(m_picture, WS_VISIBLE))
        return false;
    RECT inner;
    m_picture.GetInnerRect(inner);
    CRect area(inner);
    m_picture.ClientToScreen(&area);
    ScreenToClient(&area);
    if (!area.PtInRect(point))
        return false;
    m_picture.SendMessage(message, nFlags, MAKELPARAM(point.x - area.left, point.y - area.top));
    return true;
}

void CFormResView::OnMouseMove(UINT nFlags, CPoint point)
{
    // The result is ignored on purpose of both handlers: the base class gets the event whether or
    // not the picture took it.
    ForwardMouse(WM_MOUSEMOVE, nFlags, point);
    CKDFormView::OnMouseMove(nFlags, point);
}

void CFormResView::OnLButtonDown(UINT nFlags, CPoint point)
{
    ForwardMouse(WM_LBUTTONDOWN, nFlags, point);
    CKDFormView::OnLButtonDown(nFlags, point);
}

// ================================================================ drawing and printing

void CFormResView::OnDraw(CDC* pDC)
{
    if (!m_bInitialised)
        return;
    switch (m_nContent) {
    case kGrid:
        // While printing, the window on screen is left as it is. An empty grid is hidden so that
        // no bare frame shows.
        if (!pDC->IsPrinting() && m_grid.GetSafeHwnd())
            m_grid.ShowWindow(m_grid.GetRowCount() > 0 ? SW_SHOW : SW_HIDE);
        break;
    case kPicture:
        if (m_grid.GetSafeHwnd())
            m_grid.ShowWindow(SW_HIDE);
        if (!pDC->IsPrinting())
            DrawPicture();
        break;
    default:
        if (m_grid.GetSafeHwnd())
            m_grid.ShowWindow(SW_HIDE);
        break;
    }
    // The toolbar offers what the pane now shows: the spreadsheet only for a
    // table, printing only for something to print.
    if (!pDC->IsPrinting())
        UpdateToolbarButtons();
}

// Chooses the block layout of the printed report header from the analysis group and step; 0 means
// no header. In molecular weight group 2, steps 1, 2 and 3 give 3, 4 and 5, and any other step
// gives 0.
int CFormResView::ReportHeaderKind() const
{
    CImageDoc* doc = GetDocument();
    const CAnalyse* analyse = doc ? doc->GetAnalyse() : nullptr;
    if (!analyse)
        return 0;
    if (analyse->type == CAnalyse::MolecularWeight && analyse->mw) {
        switch (analyse->mw->group) {
        case 1: return 2;
        case 2: return analyse->mw->step == 1 ? 3 : analyse->mw->step == 2 ? 4 : analyse->mw->step == 3 ? 5 : 0;
        case 3: return 6;
        default: return 0;
        }
    }
    if (analyse->type == CAnalyse::OpticalDensity && analyse->od && analyse->od->group == 2)
        return 6;
    return 0;
}

BOOL CFormResView::OnPreparePrinting(CPrintInfo* pInfo)
{
    CImageDoc* doc = GetDocument();
    m_strPrintTitle = LoadText(320);
    m_strPrintTitle.replace(QStringLiteral("%s"), doc ? doc->GetFileTitle() : QString());
    // Checked before anything is changed, so this early return has nothing to undo.
    if (!oz::PrinterService().HasDefaultPrinter()) {
        AfxMessageBox(LoadText(377), MB_OK | MB_ICONSTOP);
        return FALSE;
    }
    pInfo->m_strTitle = m_strPrintTitle;
    // The analysis window hides its step pages while the pane prints.
    if (CFormImageView* window = GetImageView())
        window->ShowMwPages(true);
    // On success the pages stay hidden until OnEndPrinting brings them back. If preparing fails or
    // is cancelled, OnEndPrinting does not follow, so the branch below has to do it.
    const BOOL ok = DoPreparePrinting(pInfo);
    if (!ok) {
        if (doc)
            doc->m_bPrintCancelled = 1;
        if (CFormImageView* window = GetImageView())
            window->ShowMwPages(false);
    }
    return ok;
}

void CFormResView::OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo)
{
    if (m_nContent == kGrid) {
        // A preview takes the zoom of the last real print; a print captures it.
        CImageDoc* doc = GetDocument();
        if (doc && !doc->m_bZoomCapture && doc->m_nGridPrintZoom > 0)
            m_grid.SetPrintZoom(doc->m_nGridPrintZoom);
        // The grid works out its pages here, so a stored zoom has to be set before this call and
        // the resulting zoom can only be read after it.
        m_grid.OnBeginPrinting(pDC, pInfo);
        if (doc && doc->m_bZoomCapture)
            doc->m_nGridPrintZoom = m_grid.GetPrintZoomX();
        // The preview's page field then shows the pages this layout gives,
        // not a count typed earlier for another table.
        if (doc && pInfo && pInfo->m_bPreview && doc->m_bGridKeepPageCount && pInfo->GetMaxPage() >= 1)
            doc->m_nGridPageCount = int(pInfo->GetMaxPage());
        return;
    }
    const int dx = std::max(1, pDC->GetDeviceCaps(LOGPIXELSX)), dy = std::max(1, pDC->GetDeviceCaps(LOGPIXELSY));
    const int64_t W = pDC->GetDeviceCaps(HORZRES), H = pDC->GetDeviceCaps(VERTRES);
    // Raised to at least one inch of printer pixels per side, which also keeps the divisions below
    // from dividing by zero. A report 100 wide on a 600 dpi printer counts as 600 wide, and
    // OnPrint makes its bitmap that size.
    m_nPictureWidth = std::max(m_nPictureWidth, dx);
    m_nPictureHeight = std::max(m_nPictureHeight, dy);
    const int64_t w = m_nPictureWidth, h = m_nPictureHeight;
    // 64 bits are needed for the products: 600 * 7000 * 600 already exceeds the range of a 32-bit
    // int.
    int64_t pw, ph;
    // Fills the shorter side of the page first and goes over to the other one if the result is too
    // long. Example with equal resolutions: on a 3000 by 2000 page a 600 by 300 report would be
    // 4000 wide at full height, so it becomes 3000 by 1500.
    if (W < H) {
        pw = W;
        ph = W * h / w;
        if (ph > H) {
            ph = H;
            pw = w * H * dx / (h * dy);
        }
    } else {
        ph = H;
        pw = w * H * dx / (h * dy);
        if (pw > W) {
            pw = W;
            ph = W * h * dy / (w * dx);
        }
    }
    m_pageRect = RECT{0, 0, int(pw), int(ph)};
    m_nPrintWidth = int(pw);
    m_nPrintHeight = int(ph);
    m_nPrintPages = 1;
    // Contents other than the grid always go on a single page.
    pInfo->SetMaxPage(1);
}

void CFormResView::OnPrint(CDC* pDC, CPrintInfo* pInfo)
{
    CImageDoc* doc = GetDocument();
    if (m_nContent == kGrid) {
        // The report header across the page; the table below it, 100 pixels
        // clear of the page bottom.
        const int kind = ReportHeaderKind();
        if (doc && kind) {
            // The header starts at the top of the drawing area. region.y is read back after both
            // draws, and the table starts there if that is lower. On a page 3300 high the table
            // ends at 3200 at the latest.
            const int width = pDC->GetDeviceCaps(HORZRES), height = pDC->GetDeviceCaps(VERTRES);
            SPageRegion region{0, std::max<int32_t>(0, pInfo->m_rectDraw.top), width, height};
            doc->m_reportHeader.DrawTitle(pDC, region);
            doc->m_reportHeader.DrawBlocks(pDC, region, uint8_t(kind));
            pInfo->m_rectDraw.top = std::max<int32_t>(pInfo->m_rectDraw.top, region.y);
            pInfo->m_rectDraw.bottom = pInfo->m_rectDraw.bottom > 0
                                           ? std::min<int32_t>(pInfo->m_rectDraw.bottom, height - kFooterSpace)
                                           : height - kFooterSpace;
        }
        m_grid.OnPrint(pDC, pInfo);
        return;
    }
    m_nPrintPage = int(pInfo->m_nCurPage);
    if (m_nContent == kNoise) {
        if (m_pNoise)
            m_pNoise->PrintProfile(pDC, m_pageRect);
        return;
    }
    if (m_nContent == kDetection) {
        if (m_pDetection)
            m_pDetection->PrintReport(pDC, m_pageRect);
        return;
    }
    // The report on a white bitmap of the picture's size, stretched onto the page.
    CBaseDib picture;
    picture.Create(8, 0, m_nPictureWidth, m_nPictureHeight);
    CDC* mem = picture.CreateMemDC(m_nPictureWidth, m_nPictureHeight);
    // Without a memory bitmap the page stays empty.
    if (!mem)
        return;
    mem->FillSolidRect(0, 0, m_nPictureWidth, m_nPictureHeight, RGB(255, 255, 255));
    if (CAnalyse* analyse = doc ? doc->GetAnalyse() : nullptr) {
        int w = 0, h = 0;
        // Called for its drawing; the size it returns is not used here, as the page was already
        // laid out in OnBeginPrinting.
        analyse->GetReportSize(mem, 1.0, w, h, doc->GetImage(), [doc] { return doc->GetTurnedImage(); });
    }
    // In this mode, pixels merged while shrinking are combined so that black wins, which keeps
    // thin dark lines on the white page.
    pDC->SetStretchBltMode(BLACKONWHITE);
    pDC->StretchBlt(m_pageRect.left, m_pageRect.top, m_pageRect.right - m_pageRect.left,
                    m_pageRect.bottom - m_pageRect.top, mem, 0, 0, m_nPictureWidth, m_nPictureHeight, SRCCOPY);
}

void CFormResView::OnEndPrinting(CDC* pDC, CPrintInfo* pInfo)
{
    if (m_nContent == kGrid)
        m_grid.OnEndPrinting(pDC, pInfo);
    CImageDoc* doc = GetDocument();
    // A preview requested meanwhile is posted, not called, so this print run can finish first. The
    // flag is cleared beforehand so that the preview's own end does not start another one.
    if (doc && doc->m_bPreviewPending) {
        doc->m_bPreviewPending = 0;
        PostMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW, 0);
    } else {
        Layout(true);
    }
    // After a real print the next run is allowed to store its zoom again.
    if (doc && pInfo && !pInfo->m_bPreview)
        doc->m_bZoomCapture = 1;
    // Brings back the step pages hidden in OnPreparePrinting.
    if (CFormImageView* window = GetImageView())
        window->ShowMwPages(false);
}

} // namespace lanix
