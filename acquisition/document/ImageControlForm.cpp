/*
 * Runs the control form of an image window: workflow buttons on the left, tool buttons, a log-in
 * link and a recent-file combo on the right, and two child bars for the image's values and display
 * settings. OnCreate builds the controls from the dialog template, OnInitialUpdate gives them
 * pictures and places, and OnSize lays out the right side again. Panel clicks are checked against
 * the active view and sent to the parent frame as messages, while log-in and settings go to the
 * host. Showing or hiding the combo ends in UpdateLoginButtonVisibility, which settles what must
 * give way to it.
 */
#include "acquisition/document/ImageControlForm.h"

#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageFrameHost.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/image/Dib.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/processing/DlgImageDisplay.h"
#include "acquisition/processing/DlgImageInfo.h"
#include "acquisition/ui/ButtonST.h"
#include "acquisition/ui/TextFit.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/ui/TransparentControls.h"
#include "platform/resources/ResourceScript.h"
#include "platform/resources/Resources.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/SystemTables.h"
#include "platform/services/Services.h"
#include "platform/settings/SettingsStore.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/WindowDC.h"

#include <QFileInfo>
#include <QPainter>

#include <algorithm>

namespace {

// The file and help buttons carry a small picture from the icon resources
// (magenta is their transparent key) beside their caption.
class CIconButtonST : public CButtonST
{
public:
    // Leaves the old picture in place when the new one cannot be read. RGB32 drops any alpha, so
    // transparency rests on the key colour.
    bool SetIconResource(UINT id)
    {
        QImage picture(oz::res::FindResourceFile(QStringLiteral("icons"), id, QStringLiteral("png")));
        if (picture.isNull())
            return false;
        m_bitmapIn.DeleteObject();
        m_bitmapOut.DeleteObject();
        m_bitmapIn.Attach(picture.convertToFormat(QImage::Format_RGB32));
        m_keyIn = RGB(255, 0, 255);
        return true;
    }
};

// The workflow buttons stand side by side at the width of EXPOSURE's
// pictures (the template's 72 dialog units). The pictures the three others
// share with the image strip's captions are wider (the strip's names need
// the room): they are drawn narrowed to that width, their rounded ends kept
// and the plain middle shortened.
class CWorkflowButtonST : public CButtonST
{
public:
    DWORD SetFittedBitmaps(UINT hover, UINT normal, COLORREF key, int width)
    {
        const DWORD result = SetBitmaps(hover, key, normal, key);
        // A width of 0, which WorkflowButtonWidth returns when its picture does not load, leaves
        // the pictures at their own size.
        if (result != BTNST_OK || width <= 0)
            return result;
        for (CBitmap* picture : {&m_bitmapIn, &m_bitmapOut})
            if (!picture->IsNull() && picture->Width() > width) {
                const QImage whole = picture->m_image;
                QImage fitted(width, whole.height(), whole.format());
                // A picture of 150 narrowed to 111 takes columns 0 to 54 from the left and the
                // last 56, 94 to 149, from the right; 39 columns of the middle are lost. Taking
                // right as width - left fills an odd width without a gap.
                const int left = width / 2, right = width - left;
                QPainter painter(&fitted);
                painter.drawImage(0, 0, whole, 0, 0, left, whole.height());
                painter.drawImage(left, 0, whole, whole.width() - right, 0, right, whole.height());
                painter.end();
                picture->DeleteObject();
                picture->Attach(fitted);
            }
        if (GetSafeHwnd())
            Invalidate();
        return result;
    }
};

// Room the caption of a workflow button keeps from each end of its picture
// (the rounded ends of the tab).
constexpr int kWorkflowCaptionMargin = 7;

// The workflow caption in bold Arial of 15 pixels, smaller where the
// caption would reach the ends of its picture ("PROCESSING").
void FitWorkflowCaption(CButtonST& button)
{
    LOGFONT lf;
    if (CFont* font = button.GetFont())
        lf = font->GetLogFont();
    lf.SetFaceName(QStringLiteral("Arial"));
    lf.lfHeight = -15;
    lf.lfWeight = FW_BOLD;
    lf.lfItalic = 0;
    CRect rc;
    // The button must have its final size by now: a client width of 111 leaves 111 - 2 * 7 = 97
    // pixels for the text.
    button.GetClientRect(&rc);
    button.SetOwnFont(oz::toolkit::FitFontToWidth(button, lf, button.GetWindowText(),
                                                  rc.Width() - 2 * kWorkflowCaptionMargin, 9));
}

// The width every workflow button takes: that of EXPOSURE's picture.
int WorkflowButtonWidth()
{
    CBitmap exposure;
    return exposure.LoadBitmap(450) ? exposure.Width() : 0;
}

// The log-in control: its text drawn over the form's background, in its
// text colour and font, like a link.
class CLoginControl : public CTransparentButton
{
public:
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override
    {
        CDC* dc = lpDrawItemStruct->hDC;
        const CRect item = lpDrawItemStruct->rcItem;
        DrawParentBackground(*this, *dc, item);
        CFont* old = GetFont() ? dc->SelectObject(GetFont()) : nullptr;
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(GetTextColor().value_or(GetSysColor(COLOR_BTNTEXT)));
        CRect rc = item;
        dc->DrawText(GetWindowText(), &rc, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        if (old)
            dc->SelectObject(old);
    }
};

// Gives the parent's client coordinates, those MoveWindow expects for a child. Without a parent
// the rectangle stays in screen coordinates.
CRect ChildRect(CWnd* child)
{
    CRect rc;
    child->GetWindowRect(&rc);
    if (CWnd* parent = child->GetParent())
        parent->ScreenToClient(&rc);
    return rc;
}

// What the display bar reads of a document's current image.
SDisplayBarImage ReadDisplayBarImage(CImagesDoc* doc)
{
    // Without a current image the structure goes back as it was made, and valid is not set here,
    // so look at valid before the other fields.
    SDisplayBarImage image;
    if (!doc || doc->GetImageCount() == 0 || !doc->GetCurrentImage())
        return image;
    image.valid = true;
    image.adjustable = !doc->IsCurrentColorImage();
    doc->GetCurrentDisplayRange(image.low, image.high);
    image.fullScale = doc->GetCurrentFullScale();
    image.gamma = doc->GetCurrentGamma();
    image.saturation = doc->GetCurrentSaturationMark();
    image.inverse = doc->GetCurrentImage()->IsPaletteReversed();
    image.clarity = doc->GetCurrentSharpenDisplay();
    image.palette = doc->GetCurrentImageKind();
    image.currentPalette = doc->GetCurrentDisplayKind();
    image.displayChanged = doc->HasDisplayChanged();
    return image;
}

// The current image's histogram over the whole image, one count per grey level.
std::vector<uint32_t> ReadDisplayBarHistogram(CImagesDoc* doc)
{
    if (!doc || doc->GetImageCount() == 0 || !doc->GetCurrentImage() || doc->IsCurrentColorImage())
        return {};
    CDib* dib = doc->GetCurrentDib();
    if (!dib || dib->GetWidth() == 0 || dib->GetHeight() == 0)
        return {};
    // The document keeps the counts, so they must be computed before the maximum and the values
    // are read. A maximum of 255 gives 256 bins, since level 0 counts too; a negative one gives an
    // empty result.
    doc->ComputeCurrentHistogram(0, 0, dib->GetWidth(), dib->GetHeight());
    const int last = doc->GetCurrentHistogramMax();
    if (last < 0)
        return {};
    std::vector<uint32_t> bins(size_t(last) + 1);
    for (int n = 0; n <= last; ++n)
        bins[size_t(n)] = doc->GetCurrentHistogramValue(n);
    return bins;
}

} // namespace

IMPLEMENT_DYNCREATE(CImageControlForm, CKDFormView)

CImageControlForm::CImageControlForm() : CKDFormView(IDD) {}

CImageControlForm::~CImageControlForm()
{
    // The bars and controls go before the form's window.
    if (m_pDlgDisplay)
        m_pDlgDisplay->Close();
    if (m_pDlgInfo && m_pDlgInfo->GetSafeHwnd())
        m_pDlgInfo->DestroyWindow();
}

// m_buttons runs parallel to kButtonIds. Null comes back for an id outside that list and for a
// button not created yet, so callers test the result.
CButtonST* CImageControlForm::GetButton(UINT id) const
{
    for (size_t i = 0; i < kButtonIds.size(); ++i)
        if (kButtonIds[i] == id)
            return m_buttons[i].get();
    return nullptr;
}

int CImageControlForm::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CKDFormView::OnCreate(lpCreateStruct) == -1)
        return -1;
    CreateControls();
    return 0;
}

// Leaves m_pCombo null when the template cannot be loaded, by which OnInitialUpdate knows to try
// again. Controls with an unknown id, or whose window cannot be created, are passed over.
void CImageControlForm::CreateControls()
{
    oz::res::DialogTemplate form;
    if (!oz::res::LoadDialogTemplate(IDD, form))
        return;
    const LOGFONT lf = oz::ui::TemplateFont(form);
    // Held in a member, because the controls go on using the font after this method has returned.
    m_pFormFont = std::make_unique<CFont>();
    m_pFormFont->CreateFontIndirect(&lf);
    const CSize units = oz::ui::DialogBaseUnits(lf);
    for (const auto& control : form.controls) {
        const UINT id = UINT(uint16_t(control.id));
        const CRect rc = oz::ui::DialogUnitsToPixels(control.x, control.y, control.cx, control.cy, units);
        // Created without WS_VISIBLE and shown at the end of the loop, so a control does not
        // appear before it has the form's font.
        const DWORD style = (control.style | WS_CHILD) & ~WS_VISIBLE;
        CWnd* made = nullptr;
        if (id == IDC_RECENT) {
            m_pCombo = std::make_unique<CComboBox>();
            if (m_pCombo->CreateEx(control.exStyle, control.className, control.text, style, rc, this, id))
                made = m_pCombo.get();
        } else if (id == IDC_LOGIN) {
            m_pLogin = std::make_unique<CLoginControl>();
            // The style is set here rather than taken from the template: BS_OWNERDRAW is what
            // makes the button ask DrawItem for its look.
            if (m_pLogin->CreateEx(control.exStyle, QStringLiteral("Button"), control.text,
                                   WS_CHILD | BS_OWNERDRAW | BS_NOTIFY, rc, this, id))
                made = m_pLogin.get();
        } else {
            for (size_t i = 0; i < kButtonIds.size(); ++i) {
                if (kButtonIds[i] != id)
                    continue;
                // The first four entries of kButtonIds must be the workflow buttons and the rest
                // the tool buttons: StyleWorkflowButton, SetWorkflowButtonState and
                // StyleToolButton cast to these classes without a check.
                if (i >= 4)
                    m_buttons[i] = std::make_unique<CIconButtonST>();
                else
                    m_buttons[i] = std::make_unique<CWorkflowButtonST>();
                if (m_buttons[i]->CreateEx(control.exStyle, control.className, control.text, style, rc, this, id))
                    made = m_buttons[i].get();
            }
        }
        if (!made)
            continue;
        made->SetFont(m_pFormFont.get(), FALSE);
        if (control.style & WS_VISIBLE)
            made->ShowWindow(SW_SHOWNA);
    }
}

// The order matters: the pictures come first, SizeToContent sizes the button to them, and only
// then can FitWorkflowCaption measure the room for the text.
void CImageControlForm::StyleWorkflowButton(CButtonST& button, UINT hover, UINT normal)
{
    const COLORREF key = oz::toolkit::SkinColour(147);
    static_cast<CWorkflowButtonST&>(button).SetFittedBitmaps(hover, normal, key, WorkflowButtonWidth());
    button.SizeToContent();
    button.SetColor(CButtonST::BTNST_COLOR_FG_IN, oz::toolkit::SkinColour(462), FALSE);
    button.SetColor(CButtonST::BTNST_COLOR_FG_OUT, oz::toolkit::SkinColour(460), FALSE);
    button.SetColor(CButtonST::BTNST_COLOR_FG_FOCUS, oz::toolkit::SkinColour(461), FALSE);
    button.SetCaptionOverFace(true);
    FitWorkflowCaption(button);
    button.SetCaptionOffset(-2);
    button.DrawTransparent();
}

void CImageControlForm::StyleToolButton(CButtonST& button, UINT icon)
{
    static_cast<CIconButtonST&>(button).SetIconResource(icon);
    button.SetFlat(TRUE, FALSE);
    button.DrawTransparent();
    // 450 is a skin colour number here, while LoadBitmap(450) means a picture; the two are looked
    // up separately.
    const COLORREF text = oz::toolkit::SkinColour(450);
    for (int index : {CButtonST::BTNST_COLOR_FG_IN, CButtonST::BTNST_COLOR_FG_OUT, CButtonST::BTNST_COLOR_FG_FOCUS})
        button.SetColor(index, text, FALSE);
    button.SetLeftAlignedCaption(true);
    button.SetCaptionIndent(7);
    button.SetCaptionOffset(1);
    button.SetOwnFont(12, false, false, QStringLiteral("Arial"));
}

void CImageControlForm::OnInitialUpdate()
{
    CKDFormView::OnInitialUpdate();
    if (!m_pCombo)
        CreateControls();
    SetMinWidth(1280 - 2 * GetSystemMetrics(SM_CXEDGE));
    SetBackgroundBitmaps(185, 379);
    SetBackgroundMode(7);
    SetReferenceWidth(1280);
    if (CButtonST* b = GetButton(IDC_EXPOSURE))
        StyleWorkflowButton(*b, 450, 451);
    for (UINT id : {IDC_EDIT_PANEL, IDC_ANALYSIS, IDC_PROCESSING})
        if (CButtonST* b = GetButton(id))
            StyleWorkflowButton(*b, 142, 143);
    const std::pair<UINT, UINT> icons[] = {
        {IDC_OPEN, 187}, {IDC_SAVE, 189}, {IDC_PRINT, 188}, {IDC_SETTINGS, 378}, {IDC_HELP_BUTTON, 134}};
    for (const auto& [id, icon] : icons)
        if (CButtonST* b = GetButton(id))
            StyleToolButton(*b, icon);
    if (m_pLogin)
        m_pLogin->SetTextColor(oz::toolkit::SkinColour(450));
    // The workflow buttons from x = 100, side by side at their own sizes.
    int x = 100;
    // The styling above has given the buttons their widths, so they can be set in a row. Four of
    // 111 pixels start at 100, 211, 322 and 433, and m_nWorkflowEnd becomes 544, the limit that
    // LayoutRightButtons keeps.
    for (UINT id : {IDC_EXPOSURE, IDC_ANALYSIS, IDC_EDIT_PANEL, IDC_PROCESSING}) {
        if (CWnd* b = Button(id)) {
            const CRect rc = ChildRect(b);
            b->MoveWindow(x, 0, rc.Width(), rc.Height());
            x += rc.Width();
        }
    }
    m_nWorkflowEnd = x;
    CRect client;
    GetClientRect(&client);
    LayoutRightButtons(client.Width(), false);
    CreateBars();
    UpdateLoginButton();
}

// Can be called again: objects and windows are made only where they are missing, while the three
// callbacks are set anew each time.
void CImageControlForm::CreateBars()
{
    if (!m_pDlgInfo)
        m_pDlgInfo = std::make_unique<CDlgImageInfo>(this);
    if (!m_pDlgInfo->GetSafeHwnd() && m_pDlgInfo->CreateBar(this)) {
        m_pDlgInfo->SetWindowPos(nullptr, 222, 36, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        m_pDlgInfo->ShowWindow(SW_SHOWNA);
    }
    if (!m_pDlgDisplay)
        m_pDlgDisplay = std::make_unique<CDlgImageDisplay>(this);
    // The callbacks capture this, so the display bar must not call them once the form is gone; the
    // destructor closes the bar first.
    m_pDlgDisplay->SetImageReader([this](CImagesDoc* doc) {
        SDisplayBarImage image = ReadDisplayBarImage(doc);
        // Nothing is painted while image 1 is current and the view acquires.
        if (image.valid && doc->GetCurrentImageNumber() == 1)
            if (auto* frame = GetParentFrame())
                if (auto* view = dynamic_cast<CImageView*>(frame->GetActiveView()))
                    image.busy = view->IsAcquisitionRunning();
        return image;
    });
    m_pDlgDisplay->SetHistogramReader(&ReadDisplayBarHistogram);
    m_pDlgDisplay->SetRowHeightRequest([this](bool expanded) {
        if (auto* frame = dynamic_cast<CImageFrame*>(GetParentFrame()))
            frame->SetControlRowHeight(expanded);
    });
    if (!m_pDlgDisplay->GetSafeHwnd() && m_pDlgDisplay->CreateBar(this)) {
        // Only the width is used, so screen coordinates do no harm. An info bar of 300 pixels puts
        // the display bar at x = 510; without one the rectangle is empty and x is 210.
        CRect info;
        if (m_pDlgInfo->GetSafeHwnd())
            m_pDlgInfo->GetWindowRect(&info);
        m_pDlgDisplay->SetWindowPos(nullptr, info.Width() + 210, 36, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        m_pDlgDisplay->ShowWindow(SW_SHOWNA);
    }
}

// The info bar gets values only when they are asked for and there is a current image. The display
// bar, if it has a window, is told in any case, even of a null document.
void CImageControlForm::SetDisplayImage(CImagesDoc* pDoc, bool withValues, bool redraw, bool placeMarkers)
{
    if (withValues && pDoc && pDoc->GetImageCount() > 0 && pDoc->GetCurrentImage() && m_pDlgInfo) {
        int low = 0, high = 0;
        pDoc->GetCurrentDisplayRange(low, high);
        m_pDlgInfo->SetValues(low, high, pDoc->GetCurrentFullScale());
    }
    if (m_pDlgDisplay && m_pDlgDisplay->GetSafeHwnd())
        m_pDlgDisplay->SetImage(pDoc, withValues, redraw, placeMarkers);
    if (withValues) {
        ShowWindow(SW_HIDE);
        ShowWindow(SW_SHOW);
    }
}

void CImageControlForm::ResetDisplayBar()
{
    if (m_pDlgDisplay && m_pDlgDisplay->GetSafeHwnd())
        m_pDlgDisplay->ResetFromImage();
}

void CImageControlForm::CloseDisplayBar()
{
    if (m_pDlgDisplay && m_pDlgDisplay->GetSafeHwnd())
        m_pDlgDisplay->Close();
}

void CImageControlForm::SetDisplayMode(int palette, bool clarity, bool saturation, bool inverse)
{
    if (m_pDlgDisplay && m_pDlgDisplay->GetSafeHwnd())
        m_pDlgDisplay->SetDisplayMode(palette, clarity, saturation, inverse);
}

bool CImageControlForm::HasDisplayBar() const { return m_pDlgDisplay && m_pDlgDisplay->GetSafeHwnd(); }

// Leaves all three arguments untouched when the bar has no window, so callers must set them
// beforehand.
void CImageControlForm::GetDisplayRange(int& minimum, int& maximum, float& gamma) const
{
    if (m_pDlgDisplay && m_pDlgDisplay->GetSafeHwnd())
        m_pDlgDisplay->GetRange(minimum, maximum, gamma);
}

void CImageControlForm::RedrawDisplayBar()
{
    if (m_pDlgDisplay && m_pDlgDisplay->GetSafeHwnd()) {
        m_pDlgDisplay->UpdateWindow();
        m_pDlgDisplay->RedrawWindow(nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
    }
}

// Places the buttons from right to left, starting 30 pixels from the right edge with 10 between
// them. At width 1280 and 60 pixels a button, Help starts at 1190 and Settings at 1120. The cursor
// moves on past a hidden button too, so once one does not fit, those after it in the list are
// hidden as well.
void CImageControlForm::LayoutRightButtons(int width, bool later)
{
    int cursor = width - 30;
    for (UINT id : {IDC_HELP_BUTTON, IDC_SETTINGS, IDC_PRINT, IDC_SAVE, IDC_OPEN}) {
        CWnd* b = Button(id);
        if (!b)
            continue;
        const CRect rc = ChildRect(b);
        const int left = cursor - rc.Width();
        if (left > m_nWorkflowEnd) {
            // The first layout, from OnInitialUpdate, takes 2 pixels off the height. Later calls
            // keep the height, or the buttons would shrink with each resize.
            b->MoveWindow(left, 2, rc.Width(), later ? rc.Height() : rc.Height() - 2);
            b->ShowWindow(SW_SHOW);
        } else {
            b->ShowWindow(SW_HIDE);
        }
        cursor -= rc.Width() + 10;
    }
    if (m_pLogin && m_pLogin->GetSafeHwnd()) {
        // The underlined copy of the control's font, made once.
        CFont* current = m_pLogin->GetFont();
        if (!m_pLoginFont && current && !current->GetLogFont().lfUnderline) {
            LOGFONT lf = current->GetLogFont();
            lf.lfUnderline = 1;
            m_pLoginFont = std::make_unique<CFont>();
            m_pLoginFont->CreateFontIndirect(&lf);
            m_pLogin->SetFont(m_pLoginFont.get(), FALSE);
        }
        // Left of the recent-file combo's place (its right edge 8 pixels
        // left of Open): the combo opens wherever the mouse passes over that
        // place, so a control under it could never be clicked.
        int right = cursor;
        // With Open at 900 and a combo of 200 pixels this gives 900 - 8 - 200 - 8 = 684. The
        // smaller value is taken because a hidden Open button is not moved and may still stand
        // right of the cursor.
        if (CWnd* open = Button(IDC_OPEN); open && m_pCombo && m_pCombo->GetSafeHwnd())
            right = std::min<int>(right, ChildRect(open).left - 8 - ChildRect(m_pCombo.get()).Width() - 8);
        const CRect rc = ChildRect(m_pLogin.get());
        m_pLogin->MoveWindow(right - rc.Width(), 8, rc.Width(), rc.Height());
    }
}

// Below a window width of 800 pixels nothing is laid out and the base class is not called, so the
// controls keep their last places.
void CImageControlForm::OnSize(UINT nType, int cx, int cy)
{
    CRect wr;
    GetWindowRect(&wr);
    if (wr.Width() < 800)
        return;
    CKDFormView::OnSize(nType, cx, cy);
    LayoutRightButtons(cx, true);
    CWnd* open = Button(IDC_OPEN);
    if (open && m_pCombo && m_pCombo->GetSafeHwnd()) {
        const CRect ro = ChildRect(open);
        const CRect own = ChildRect(m_pCombo.get());
        const int top = ro.top + (ro.Height() - own.Height()) / 2;
        m_pCombo->MoveWindow(ro.left - 8 - own.Width(), top, own.Width(), own.Height());
        CRect client;
        GetClientRect(&client);
        // The zone in which a shown combo may stay: from its left edge to 8 pixels into Open, and
        // down to the form's bottom. PreTranslateMessage reads it, so it must follow each move of
        // the two controls.
        m_rcComboHot = CRect(ro.left - 8 - own.Width(), ro.top, ro.left + 8, client.bottom);
        ShowRecentCombo(false);
    }
}

BOOL CImageControlForm::OnEraseBkgnd(CDC* pDC)
{
    const BOOL painted = CKDFormView::OnEraseBkgnd(pDC);
    if (painted) {
        // The buttons draw the form's fresh background behind them.
        ResetButtonStates();
        if (CButtonST* open = GetButton(IDC_OPEN))
            open->Invalidate(FALSE);
        // So does the log-in control, drawn over the form like a link.
        if (m_pLogin && m_pLogin->GetSafeHwnd())
            m_pLogin->Invalidate(FALSE);
        if (m_pDlgInfo && m_pDlgInfo->GetSafeHwnd())
            m_pDlgInfo->Invalidate(FALSE);
    }
    return painted;
}

// Leaves out Open, which OnEraseBkgnd and PreTranslateMessage mark by themselves.
void CImageControlForm::ResetButtonStates()
{
    // The kit's buttons read the form's background whenever they paint:
    // marking them for their next paint is all that is needed.
    for (UINT id : kButtonIds)
        if (id != IDC_OPEN)
            if (CButtonST* b = GetButton(id); b && b->GetSafeHwnd())
                b->Invalidate(FALSE);
}

void CImageControlForm::RecaptureButton(UINT id)
{
    if (CButtonST* b = GetButton(id); b && b->GetSafeHwnd())
        b->Invalidate(FALSE);
}

// Hover and rest get the same picture here, so the picture tells the state and not the mouse. The
// selected picture is the one StyleWorkflowButton uses at rest: 451 for EXPOSURE, 143 for the
// others.
void CImageControlForm::SetWorkflowButtonState(CButtonST& button, bool selected)
{
    const bool exposure = button.GetDlgCtrlID() == int(IDC_EXPOSURE);
    const UINT picture = exposure ? (selected ? 451 : 450) : (selected ? 143 : 142);
    const COLORREF key = oz::toolkit::SkinColour(147);
    static_cast<CWorkflowButtonST&>(button).SetFittedBitmaps(picture, picture, key, WorkflowButtonWidth());
    button.SetCheck(selected ? BST_CHECKED : BST_UNCHECKED);
    button.SetColor(CButtonST::BTNST_COLOR_FG_IN, oz::toolkit::SkinColour(462), FALSE);
    button.SetColor(CButtonST::BTNST_COLOR_FG_OUT, oz::toolkit::SkinColour(460), FALSE);
    button.SetColor(CButtonST::BTNST_COLOR_FG_FOCUS, oz::toolkit::SkinColour(460), FALSE);
    button.SizeToContent();
    button.SetCaptionOffset(selected ? -2 : 1);
    button.Invalidate();
}

// The numbers are the panel numbers that Navigate sends. Panel 2 has no button in the table, so it
// leaves all four unselected and m_nHighlighted at 0, as an unknown number does.
void CImageControlForm::ShowButtonGroup(int panel)
{
    const std::pair<int, UINT> buttons[] = {{0, IDC_EXPOSURE}, {1, IDC_EDIT_PANEL}, {3, IDC_ANALYSIS}, {4, IDC_PROCESSING}};
    m_nHighlighted = 0;
    for (const auto& [number, id] : buttons) {
        const bool selected = number == panel;
        if (selected)
            m_nHighlighted = id;
        if (CButtonST* b = GetButton(id); b && b->GetSafeHwnd())
            SetWorkflowButtonState(*b, selected);
    }
}

void CImageControlForm::UpdateLoginButton()
{
    CWnd* login = Button(IDC_LOGIN);
    if (!login)
        return;
    CImageFrameHost& host = ImageFrameHost();
    if (host.IsCfr21Active()) {
        // Hiding and showing makes the control draw its new text; whether it stays visible is
        // settled by the call at the end, which also looks at the combo.
        login->SetWindowText(host.LoadText(host.IsUserLoggedIn() ? 546 : 545));
        login->ShowWindow(SW_HIDE);
        login->ShowWindow(SW_SHOW);
    } else {
        login->ShowWindow(SW_HIDE);
    }
    UpdateLoginButtonVisibility();
}

// Must run after each change of the combo's visibility. PROCESSING gives way only to an overlap:
// standing from 433 to 544, it is hidden by a combo that starts at 500 in the same row, but not by
// one at 600. The log-in control gives way to a shown combo wherever it stands.
void CImageControlForm::UpdateLoginButtonVisibility()
{
    const bool comboShown = IsRecentComboVisible();
    if (CWnd* processing = Button(IDC_PROCESSING)) {
        bool overlaps = false;
        if (comboShown) {
            CRect overlap;
            overlaps = overlap.IntersectRect(ChildRect(processing), ChildRect(m_pCombo.get()));
        }
        processing->ShowWindow(overlaps ? SW_HIDE : SW_SHOW);
    }
    if (CWnd* login = Button(IDC_LOGIN))
        login->ShowWindow(ImageFrameHost().IsCfr21Active() && !comboShown ? SW_SHOW : SW_HIDE);
}

QStringList CImageControlForm::RecentComboItems() const
{
    QStringList items;
    if (m_pCombo)
        for (int i = 0; i < m_pCombo->GetCount(); ++i)
            items << m_pCombo->GetLBText(i);
    return items;
}

bool CImageControlForm::IsRecentComboVisible() const
{
    // Reads the combo's own style bit, so the answer does not depend on whether the form itself is
    // shown.
    return m_pCombo && m_pCombo->GetSafeHwnd() && (m_pCombo->GetStyle() & WS_VISIBLE) != 0;
}

void CImageControlForm::ShowRecentCombo(bool show)
{
    if (m_pCombo && m_pCombo->GetSafeHwnd()) {
        // An open list is closed before its combo is hidden. A combo about to be shown is raised
        // above its siblings instead, as it may lie over PROCESSING.
        if (!show && m_pCombo->GetDroppedState())
            m_pCombo->ShowDropDown(FALSE);
        if (show)
            m_pCombo->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        m_pCombo->ShowWindow(show ? SW_SHOW : SW_HIDE);
    }
    UpdateLoginButtonVisibility();
}

void CImageControlForm::OnRecentDropDown()
{
    // A loaded list means the combo is already filled. OnRecentCloseUp, or the next appearance of
    // the combo, drops the list so that the settings are read again.
    if (m_pRecentList || !m_pCombo)
        return;
    for (UINT id : {IDC_OPEN, IDC_SAVE, IDC_PRINT})
        RecaptureButton(id);
    m_pRecentList = std::make_unique<CRecentFileList>(0, QStringLiteral("Recent File List"), QStringLiteral("File%d"), 10, 30);
    if (CWinApp* app = AfxGetApp())
        if (CSettingsStore* store = app->GetSettingsStore())
            m_pRecentList->ReadList(*store);
    m_pCombo->ResetContent();
    // Empty entries are skipped here and in OnRecentSelChange. The two loops must agree, as the
    // item number is the only link from the combo back to the path.
    for (int i = 0; i < m_pRecentList->GetSize(); ++i) {
        if ((*m_pRecentList)[i].isEmpty())
            continue;
        m_pCombo->AddString(m_pRecentList->GetDisplayName(i));
    }
}

void CImageControlForm::OnRecentCloseUp()
{
    if (!m_pCombo)
        return;
    if (m_pCombo->GetCurSel() != CB_ERR && m_pRecentList)
        return;   // the selection change does the work
    // Closed without a choice: the combo goes back to a single line, text 581, and the list is
    // dropped so that the next opening loads it afresh.
    m_pCombo->ResetContent();
    m_pCombo->SetCurSel(m_pCombo->AddString(ImageFrameHost().LoadText(581)));
    m_pRecentList.reset();
}

void CImageControlForm::OnRecentSelChangeNotify()
{
    if (m_pCombo)
        OnRecentSelChange(m_pCombo->GetCurSel());
}

void CImageControlForm::OnRecentSelChange(int index)
{
    CImageFrameHost& host = ImageFrameHost();
    // Nothing is changed until the user's right, the view's running work and the loaded list have
    // been checked; a refusal leaves the combo as it stands.
    if (!host.CheckUserRight(3, true))
        return;
    CImageView* view = host.GetActiveImageView();
    if (view && (view->IsAcquisitionRunning() || view->IsPostProcessingPanelOpen(true) || view->IsToolWindowOpen(true)))
        return;
    if (!m_pRecentList)
        return;
    // The entries shown skip empty ones: find the entry behind the item.
    QString path;
    // With the entries a, empty, c, item 1 is matched at i = 2. An index of -1 matches nothing, so
    // path stays empty and the message below is shown.
    for (int i = 0, shown = 0; i < m_pRecentList->GetSize(); ++i) {
        if ((*m_pRecentList)[i].isEmpty())
            continue;
        if (shown++ == index) {
            path = (*m_pRecentList)[i];
            break;
        }
    }
    // With the item selected and the list still loaded, OnRecentCloseUp returns early should
    // hiding the combo close its list.
    if (m_pCombo && m_pCombo->GetCurSel() != index)
        m_pCombo->SetCurSel(index);
    ShowRecentCombo(false);
    if (m_pCombo)
        m_pCombo->ResetContent();
    const QFileInfo info(path);
    // A missing file, a folder or a file of 0 bytes takes the message branch.
    if (!path.isEmpty() && info.isFile() && info.size() > 0) {
        host.SetOpenPolarity(0, 0.1f);
        if (CImagesDoc* doc = host.GetActiveImageDocument())
            doc->OpenImageFile(path, 0);
    } else {
        oz::CMessageBoxRequest box;
        box.text = host.LoadText(600);
        box.caption = host.GetCabinetName();
        box.type = MB_OK;
        box.textId = 600;
        oz::MessageBoxService().Show(box);
    }
}

// Messages for the child windows pass here before they are dispatched, which lets the form follow
// the mouse over its buttons. A hidden combo still has its rectangle, so pointing at its empty
// place brings it up just as pointing at Open does.
BOOL CImageControlForm::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_MOUSEMOVE && m_pCombo && m_pCombo->GetSafeHwnd()) {
        POINT pt = pMsg->pt;
        ScreenToClient(&pt);
        CRect ro;
        if (CWnd* open = Button(IDC_OPEN))
            ro = ChildRect(open);
        const CRect rc = ChildRect(m_pCombo.get());
        const bool overOpenOrCombo = ro.PtInRect(pt) || rc.PtInRect(pt);
        const bool shown = IsRecentComboVisible();
        if (overOpenOrCombo && !shown) {
            m_pCombo->ResetContent();
            m_pRecentList.reset();
            ShowRecentCombo(true);
            m_pCombo->SetCurSel(m_pCombo->AddString(ImageFrameHost().LoadText(581)));
        } else if (!overOpenOrCombo && shown) {
            // Leaving both controls does not always hide the combo: over the form's own surface
            // within m_rcComboHot it stays, for instance on the gap of 8 pixels between combo and
            // Open. A move that belongs to another window hides it.
            const bool overForm = CWnd::FromHandle(pMsg->hwnd) == this;
            if (!(overForm && m_rcComboHot.PtInRect(pt)))
                ShowRecentCombo(false);
        }
    }
    RecaptureButton(IDC_OPEN);
    return CKDFormView::PreTranslateMessage(pMsg);
}

void CImageControlForm::Navigate(int panel, LPARAM lParam)
{
    if (CFrameWnd* frame = GetParentFrame())
        frame->SendMessage(WM_NAVIGATE, WPARAM(panel), lParam);
}

// An open post-processing panel or tool window stops the change; without an active view nothing
// does. Of the panel handlers, this one alone sends 1 as lParam.
void CImageControlForm::OnExposure()
{
    CImageView* view = ImageFrameHost().GetActiveImageView();
    if (view && (view->IsPostProcessingPanelOpen(true) || view->IsToolWindowOpen(true)))
        return;
    Navigate(0, 1);
}

// Asks only about the post-processing panel, so a tool window does not stop the change.
void CImageControlForm::OnEditPanel()
{
    CImageView* view = ImageFrameHost().GetActiveImageView();
    if (view && view->IsPostProcessingPanelOpen(true))
        return;
    Navigate(1, 0);
}

void CImageControlForm::OnPanel2()
{
    CImageView* view = ImageFrameHost().GetActiveImageView();
    if (view && (view->IsPostProcessingPanelOpen(true) || view->IsToolWindowOpen(true)))
        return;
    Navigate(2, 0);
}

void CImageControlForm::OnAnalysis()
{
    CImageView* view = ImageFrameHost().GetActiveImageView();
    if (view && (view->IsPostProcessingPanelOpen(true) || view->IsToolWindowOpen(true)))
        return;
    Navigate(3, 0);
}

// The opposite of OnEditPanel: only the tool window is asked about.
void CImageControlForm::OnProcessing()
{
    CImageView* view = ImageFrameHost().GetActiveImageView();
    if (view && view->IsToolWindowOpen(true))
        return;
    Navigate(4, 0);
}

// Posted, not sent, so the click is finished before the frame acts, while OnSave and OnPrint wait
// for the frame's answer. The numbers 0, 1 and 2 tell the three requests apart.
void CImageControlForm::OnOpen()
{
    ShowRecentCombo(false);
    if (CFrameWnd* frame = GetParentFrame())
        frame->PostMessage(WM_VIEW_FUNCTION, 0, 0);
}

void CImageControlForm::OnSave()
{
    if (CFrameWnd* frame = GetParentFrame())
        frame->SendMessage(WM_VIEW_FUNCTION, 1, 0);
}

void CImageControlForm::OnPrint()
{
    if (CFrameWnd* frame = GetParentFrame())
        frame->SendMessage(WM_VIEW_FUNCTION, 2, 0);
}

void CImageControlForm::OnSettings()
{
    ImageFrameHost().OpenSettingsWindow(false);
}

// Posts the command to the main window in the form a menu choice has, with a high word of 0.
void CImageControlForm::OnHelp()
{
    if (CWnd* main = AfxGetMainWnd())
        main->PostMessage(WM_COMMAND, MAKEWPARAM(int(ID_CONTEXT_HELP), 0), 0);
}

void CImageControlForm::OnFileSaveAs()
{
    if (CImageView* view = ImageFrameHost().GetActiveImageView())
        view->OnFileSaveAs();
}

// The host is asked for the state again afterwards, so a log-in that did not succeed leaves the
// former text.
void CImageControlForm::OnLogin()
{
    CImageFrameHost& host = ImageFrameHost();
    if (!host.IsUserLoggedIn())
        host.Login();
    else
        host.LogoutUser();
    UpdateLoginButton();
}

// Passes two messages on to the active view and keeps them from the base class. The sender gets 0
// whatever the view answers, also when there is no view.
LRESULT CImageControlForm::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_IMAGE_DISPLAY_UPDATE || message == WM_IMAGE_PROCESS_COMMAND) {
        if (CImageView* view = ImageFrameHost().GetActiveImageView())
            view->SendMessage(message, wParam, lParam);
        return 0;
    }
    return CKDFormView::WindowProc(message, wParam, lParam);
}

const CCommandMap* CImageControlForm::GetCommandMap() const
{
    using M = CCommandMapOf<CImageControlForm>;
    // Built once, on the first call. The base class's map is handed in as well, so its commands
    // stay linked to this one. Save and Save As share one handler.
    static const CCommandMap map({
        M::Command(IDC_EXPOSURE, &CImageControlForm::OnExposure),
        M::Command(IDC_EDIT_PANEL, &CImageControlForm::OnEditPanel),
        M::Command(IDC_PANEL_2, &CImageControlForm::OnPanel2),
        M::Command(IDC_ANALYSIS, &CImageControlForm::OnAnalysis),
        M::Command(IDC_PROCESSING, &CImageControlForm::OnProcessing),
        M::Command(IDC_OPEN, &CImageControlForm::OnOpen),
        M::Command(IDC_SAVE, &CImageControlForm::OnSave),
        M::Command(IDC_PRINT, &CImageControlForm::OnPrint),
        M::Command(IDC_SETTINGS, &CImageControlForm::OnSettings),
        M::Command(IDC_HELP_BUTTON, &CImageControlForm::OnHelp),
        M::Control(BN_CLICKED, IDC_LOGIN, &CImageControlForm::OnLogin),
        M::Control(CBN_DROPDOWN, IDC_RECENT, &CImageControlForm::OnRecentDropDown),
        M::Control(CBN_CLOSEUP, IDC_RECENT, &CImageControlForm::OnRecentCloseUp),
        M::Control(CBN_SELCHANGE, IDC_RECENT, &CImageControlForm::OnRecentSelChangeNotify),
        M::Command(ID_FILE_SAVE, &CImageControlForm::OnFileSaveAs),
        M::Command(ID_FILE_SAVE_AS, &CImageControlForm::OnFileSaveAs),
    }, CKDFormView::GetCommandMap());
    return &map;
}
