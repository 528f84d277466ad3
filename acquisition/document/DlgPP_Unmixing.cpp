/*
 * Lets the user mark an area in each of up to four source images and unmixes them into result
 * images shown in a second row. The dialog keeps the images in two documents, and the panes draw
 * them, handle the mouse and hold the areas. Unmix() hands the source buffers and areas to
 * UnmixImages() and rebuilds the result row from its planes. At most one pane is enlarged at a
 * time, and its zoom requests travel as a message to the dialog, which applies them to the pane
 * recorded in m_zoomSource or m_zoomResult. Source images have to be added before the dialog
 * opens, because the source row is filled only then.
 */
#include "acquisition/document/DlgPP_Unmixing.h"

#include "acquisition/document/ImageDoc.h"
#include "acquisition/image/Dib.h"
#include "acquisition/processing/Multiplex.h"
#include "acquisition/processing/SpectralUnmixing.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/ui/TransparentControls.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/resources/Resources.h"
#include "platform/services/Services.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/DialogDefs.h"
#include "platform/ui/WinMessages.h"
#include "platform/ui/WindowDC.h"

#include <QImage>

#include <algorithm>
#include <vector>

IMPLEMENT_DYNAMIC(CDlgPP_Unmixing, CBDialog)

namespace oz::acqview {

int UnmixZoomIn(int percent)
{
    // Steps to the next multiple of 25: 100 and 110 both give 125. A step that could pass 200 is
    // refused, so 175 goes to 200 but 180 stays 180.
    if (percent + 25 > 200)
        return percent;
    return (percent / 25 + 1) * 25;
}

int UnmixZoomOut(int percent)
{
    // 25 is the lowest step: 50 goes to 25, while 49 stays as it is. A value between two steps
    // drops to the lower one, so 110 gives 100.
    if (percent - 25 <= 24)
        return percent;
    return percent % 25 == 0 ? percent - 25 : percent / 25 * 25;
}

SCoveredPanes UnmixCoveredPanes(bool resultRow, int pane)
{
    // Panes 1 and 2 grow to the right, 3 and 4 to the left, over two
    // neighbours of their row and three panes of the other row.
    static constexpr unsigned kSameRow[4] = {0b0110, 0b1100, 0b0011, 0b0110};
    // Bit s stands for the pane with index s. Source pane 0 yields 0b0110 for its own row, panes 1
    // and 2, and 0b0111 for the results, panes 0 to 2.
    static constexpr unsigned kOtherRow[4] = {0b0111, 0b1110, 0b0111, 0b1110};
    if (pane < 0 || pane > 3)
        return {};
    SCoveredPanes c;
    (resultRow ? c.results : c.sources) = kSameRow[pane];
    (resultRow ? c.sources : c.results) = kOtherRow[pane];
    return c;
}

} // namespace oz::acqview

namespace {

// Colours by their numbers in the colour definitions.
constexpr uint32_t kTransparentKey = 147, kLightText = 459, kButtonText = 456, kBackgroundTop = 139,
                   kBackgroundBottom = 140;
constexpr UINT kButtonFace = 450, kZoomInPicture = 170, kZoomOutPicture = 171, kIconPicture = 1545;

// The dialog's icon, drawn without its key-coloured background.
class CUnmixIcon : public CStatic
{
protected:
    // Leaving the background alone keeps the dialog's pixels under the icon, which the
    // key-coloured parts let through.
    BOOL OnEraseBkgnd(CDC*) override { return FALSE; }
    void OnPaint() override
    {
        CPaintDC dc(this);
        QImage image = oz::res::LoadIconResource(kIconPicture);
        if (image.isNull())
            return;
        // The key colour, or pixels the loader made transparent, let the
        // dialog show through.
        const COLORREF key = oz::toolkit::SkinColour(kTransparentKey);
        // In this format each pixel holds its own alpha and colour, which the test and setPixel()
        // below rely on; the later change to RGB32 drops the alpha, so the key colour has to carry
        // the transparency.
        image = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) == 0)
                    image.setPixel(x, y, qRgb(GetRValue(key), GetGValue(key), GetBValue(key)));
        CBitmap picture(image.convertToFormat(QImage::Format_RGB32));
        CDC mem;
        mem.CreateCompatibleDC(&dc);
        CBitmap* old = mem.SelectObject(&picture);
        dc.TransparentBlt(0, 0, picture.Width(), picture.Height(), &mem, 0, 0, picture.Width(), picture.Height(), key);
        // The bitmap must be out of the memory DC before it is destroyed.
        mem.SelectObject(old);
    }
};

void TellUser(const QString& text, uint32_t id)
{
    oz::CMessageBoxRequest box;
    box.text = text;
    box.textId = UINT(id);
    box.type = MB_OK | MB_ICONEXCLAMATION;
    oz::ShowMessageBox(box);
}

} // namespace

// ---------------------------------------------------------------- pane

void CUnmixPane::SetImage(CImageDoc* image, bool withArea)
{
    // The pane keeps the pointer itself, so it has to be given another image or null before this
    // one is deleted, as Unmix() does with the results.
    m_image = image;
    m_withArea = withArea;
    m_scroll = CPoint(0, 0);
    if (image && withArea) {
        const CBaseDib* buffer = image->GetDib()->GetImage();
        // A 1000 x 800 image gets the area 15, 15 to 190, 190, and a 40 x 40 image 10, 10 to 40,
        // 40. Without a buffer the area is empty.
        const int w = buffer ? buffer->GetWidth() : 0, h = buffer ? buffer->GetHeight() : 0;
        // The first area, kept inside small images.
        m_area = RECT{std::min(15, w / 4), std::min(15, h / 4), std::min(190, w), std::min(190, h)};
    }
    RebuildDisplay();
}

void CUnmixPane::RebuildDisplay()
{
    // The old picture goes first, so a pane without an image or buffer ends up empty and is
    // painted black.
    m_display.Free();
    CDib* dib = m_image ? m_image->GetDib() : nullptr;
    const CBaseDib* buffer = dib ? dib->GetImage() : nullptr;
    if (buffer) {
        int low = dib->GetLow(), high = dib->GetHigh();
        // An empty or reversed window would show nothing useful, so the whole level range replaces
        // it: 4096 levels give 0 to 4095. The minimum of 2 levels keeps high above low.
        if (high <= low) {
            low = 0;
            high = std::max(2, buffer->GetNumLevels()) - 1;
        }
        oz::processing::MakeWindowDisplay(*buffer, low, high, m_display);
    }
    if (GetSafeHwnd())
        Invalidate();
}

void CUnmixPane::SetZoom(int percent, bool enlarged)
{
    m_percent = percent;
    m_enlarged = enlarged;
    // A fitted image starts at the pane's corner; a scroll offset left from the enlarged state
    // would shift it out of view.
    if (!enlarged)
        m_scroll = CPoint(0, 0);
    if (GetSafeHwnd())
        Invalidate();
}

// Fitted into the pane in its normal size, at the zoom while enlarged.
double CUnmixPane::Scale() const
{
    // With nothing to measure, 1.0 serves as a neutral factor, which PaneToImage() can divide by.
    if (m_display.IsEmpty() || !GetSafeHwnd())
        return 1.0;
    if (m_enlarged)
        return m_percent / 100.0;
    CRect client;
    GetClientRect(&client);
    // The smaller ratio keeps the proportions and shows the whole image: 1000 x 500 in a 200 x 200
    // pane gives 0.2, so it is drawn 200 x 100.
    return std::min(double(client.Width()) / m_display.GetWidth(), double(client.Height()) / m_display.GetHeight());
}

CPoint CUnmixPane::ImageToPane(CPoint p) const
{
    const double s = Scale();
    // The scroll offset is in pane pixels, so it is taken off after scaling. At 200 percent with
    // an offset of 30, image x = 50 lands at 70, and PaneToImage() leads back through (70 + 30) /
    // 2 = 50.
    return CPoint(int(p.x * s) - m_scroll.x, int(p.y * s) - m_scroll.y);
}

CPoint CUnmixPane::PaneToImage(CPoint p) const
{
    const double s = Scale();
    return CPoint(int((p.x + m_scroll.x) / s), int((p.y + m_scroll.y) / s));
}

void CUnmixPane::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // The black fill also covers the strip beside a fitted image whose shape differs from the
    // pane's.
    dc.FillSolidRect(&client, RGB(0, 0, 0));
    if (m_display.IsEmpty())
        return;
    const CPoint origin = ImageToPane(CPoint(0, 0));
    // Mapping both corners applies the same offset to each, so their difference is the drawn size
    // and the origin alone carries the scroll.
    const CPoint end = ImageToPane(CPoint(m_display.GetWidth(), m_display.GetHeight()));
    m_display.Paint(&dc, QRect(origin.x, origin.y, end.x - origin.x, end.y - origin.y), false);
    if (m_withArea) {
        const CPoint a = ImageToPane(CPoint(m_area.left, m_area.top));
        const CPoint b = ImageToPane(CPoint(m_area.right, m_area.bottom));
        CPen pen(PS_SOLID, 1, RGB(255, 0, 0));
        CPen* old = dc.SelectObject(&pen);
        CGdiObject* oldBrush = dc.SelectStockObject(NULL_BRUSH);
        dc.Rectangle(a.x, a.y, b.x, b.y);
        // The 6 x 6 handle is centred on the lower right corner, where OnLButtonDown() looks for a
        // resize.
        dc.FillSolidRect(b.x - 3, b.y - 3, 6, 6, RGB(255, 0, 0));
        dc.SelectObject(oldBrush);
        dc.SelectObject(old);
    }
}

void CUnmixPane::OnLButtonDown(UINT nFlags, CPoint point)
{
    // The order settles what a press means: the corner comes before the inside of the area, and
    // panning is left for presses that hit neither in an enlarged pane.
    m_drag = Drag::None;
    if (m_withArea) {
        const CPoint corner = ImageToPane(CPoint(m_area.right, m_area.bottom));
        const CPoint p = PaneToImage(point);
        // Compared in pane pixels, so the corner is equally easy to grab at every zoom.
        if (std::abs(point.x - corner.x) <= 4 && std::abs(point.y - corner.y) <= 4)
            m_drag = Drag::Resize;
        else if (p.x >= m_area.left && p.x < m_area.right && p.y >= m_area.top && p.y < m_area.bottom)
            m_drag = Drag::Move;
    }
    if (m_drag == Drag::None && m_enlarged)
        m_drag = Drag::Pan;
    if (m_drag == Drag::None) {
        CStatic::OnLButtonDown(nFlags, point);
        return;
    }
    m_anchor = point;
    // With the capture the pane goes on receiving moves and the button's release when the mouse
    // leaves it.
    SetCapture();
    if (m_drag == Drag::Pan)
        SetCursor(LoadStandardCursor(IDC_HAND));
}

void CUnmixPane::OnMouseMove(UINT nFlags, CPoint point)
{
    if (m_drag == Drag::None || m_display.IsEmpty()) {
        CStatic::OnMouseMove(nFlags, point);
        return;
    }
    const int w = m_display.GetWidth(), h = m_display.GetHeight();
    if (m_drag == Drag::Pan) {
        // Subtracting makes the image follow the hand: a move to the right lowers the offset and
        // shifts the picture right.
        m_scroll.x -= point.x - m_anchor.x;
        m_scroll.y -= point.y - m_anchor.y;
        LimitScroll();
    } else {
        // Both ends are converted before they are subtracted, so slow drags lose nothing to
        // rounding. At 200 percent, single steps from 100 to 103 map to 50, 50, 51, 51 and add up
        // to one image pixel, as one long step would.
        const CPoint from = PaneToImage(m_anchor), to = PaneToImage(point);
        const int dx = to.x - from.x, dy = to.y - from.y;
        if (m_drag == Drag::Move) {
            // The size is taken first and restored from the clamped corner, so an area pushed
            // against an edge stops there without shrinking.
            const int aw = m_area.right - m_area.left, ah = m_area.bottom - m_area.top;
            m_area.left = std::clamp(int(m_area.left + dx), 0, std::max(0, w - aw));
            m_area.top = std::clamp(int(m_area.top + dy), 0, std::max(0, h - ah));
            m_area.right = m_area.left + aw;
            m_area.bottom = m_area.top + ah;
        } else {
            // At least 3 x 3 pixels, so that the area has an inside.
            m_area.right = std::clamp(int(m_area.right + dx), int(m_area.left + 3), w);
            m_area.bottom = std::clamp(int(m_area.bottom + dy), int(m_area.top + 3), h);
        }
    }
    // The next event then adds only the distance moved since this one.
    m_anchor = point;
    Invalidate();
}

void CUnmixPane::LimitScroll()
{
    CRect client;
    GetClientRect(&client);
    const double s = Scale();
    // An image 800 pixels wide at the current scale in a pane of 500 can be scrolled from 0 to
    // 300. One smaller than the pane is held at 0.
    const int w = int(m_display.GetWidth() * s), h = int(m_display.GetHeight() * s);
    m_scroll.x = std::clamp(int(m_scroll.x), 0, std::max(0, w - client.Width()));
    m_scroll.y = std::clamp(int(m_scroll.y), 0, std::max(0, h - client.Height()));
}

BOOL CUnmixPane::OnMouseWheel(UINT nFlags, short zDelta, CPoint)
{
    if (!m_enlarged || m_display.IsEmpty() || zDelta == 0)
        return TRUE;
    // Must come before the zoom message: the callback records this pane as the target, and the
    // message itself names none.
    if (m_onWheelFocus)
        m_onWheelFocus();
    if (nFlags & MK_CONTROL) {
        // The pane does not change its own zoom. It asks the dialog, which also updates the zoom
        // box; at a limit the percentage is unchanged and no message is sent.
        const int percent =
            zDelta > 0 ? oz::acqview::UnmixZoomIn(m_percent) : oz::acqview::UnmixZoomOut(m_percent);
        if (CWnd* parent = GetParent(); parent && percent != m_percent)
            parent->SendMessage(WM_USER + 6, 7, percent);
        return TRUE;
    }
    // A notch scrolls a tenth of the pane, Shift sideways.
    CRect client;
    GetClientRect(&client);
    // In a pane 500 high a full notch of 120 scrolls 50 pixels and a fine wheel's 30 scrolls 12.
    // Turning the wheel forward gives a positive step, which lowers the offset and shows what lies
    // above.
    const int step = std::max(1, client.Height() / 10) * zDelta / 120;
    if (nFlags & MK_SHIFT)
        m_scroll.x -= step;
    else
        m_scroll.y -= step;
    LimitScroll();
    Invalidate();
    return TRUE;
}

void CUnmixPane::OnLButtonUp(UINT nFlags, CPoint point)
{
    // A press that started no drag went to the base class and took no capture, so its release goes
    // there too.
    if (m_drag == Drag::None) {
        CStatic::OnLButtonUp(nFlags, point);
        return;
    }
    m_drag = Drag::None;
    ReleaseCapture();
}

// ---------------------------------------------------------------- dialog

CDlgPP_Unmixing::CDlgPP_Unmixing(CWnd* pParent) : CBDialog(IDD, pParent, 220) {}

CDlgPP_Unmixing::~CDlgPP_Unmixing() = default;

void CDlgPP_Unmixing::SetImageRect(int left, int top, int right, int bottom)
{
    // Only stored here, so it has to be called before the dialog runs; OnInitDialog() ignores a
    // rectangle without a positive width and height.
    m_imageRect[0] = left;
    m_imageRect[1] = top;
    m_imageRect[2] = right;
    m_imageRect[3] = bottom;
}

void CDlgPP_Unmixing::AddImage(const CImageDoc& image)
{
    // A full document refuses it and says so; copies of unsaved images
    // share a name, so the document keeps each one.
    m_sources.AddImageCopy(image, false, false, false, true);
}

void CDlgPP_Unmixing::DoDataExchange(CDataExchange* pDX)
{
    CBDialog::DoDataExchange(pDX);
    for (size_t s = 0; s < 4; ++s) {
        DDX_Control(pDX, kSourcePanes[s], m_sourcePanes[s]);
        DDX_Control(pDX, kResultPanes[s], m_resultPanes[s]);
    }
}

BOOL CDlgPP_Unmixing::OnInitDialog()
{
    CBDialog::OnInitDialog();
    // Dark, so that the light texts read.
    SetBackgroundColors(oz::toolkit::SkinColour(kBackgroundTop), oz::toolkit::SkinColour(kBackgroundBottom), false);
    if (m_imageRect[2] > m_imageRect[0] && m_imageRect[3] > m_imageRect[1])
        MoveWindow(m_imageRect[0], m_imageRect[1], m_imageRect[2] - m_imageRect[0], m_imageRect[3] - m_imageRect[1]);
    StyleControls();
    // Fills m_side and m_corners, which ToggleEnlarged() needs for growing a pane and putting it
    // back.
    Layout();
    ShowRow(false);
    ShowRow(true);
    // Each pane's callback makes it the target of the next zoom message. Setting the other row's
    // index to -1 leaves one target at most, and OnWndMsg() depends on that.
    for (int row = 0; row < 2; ++row)
        for (size_t s = 0; s < 4; ++s)
            (row ? m_resultPanes : m_sourcePanes)[s].m_onWheelFocus = [this, row, s] {
                (row ? m_zoomResult : m_zoomSource) = int(s);
                (row ? m_zoomSource : m_zoomResult) = -1;
            };
    return TRUE;
}

// Light texts in their sizes, the action buttons on their face picture in a
// bold font, the zoom buttons as pictures, and the icon.
void CDlgPP_Unmixing::StyleControls()
{
    const COLORREF light = oz::toolkit::SkinColour(kLightText), buttonText = oz::toolkit::SkinColour(kButtonText),
                   key = oz::toolkit::SkinColour(kTransparentKey);
    size_t t = 0;
    auto text = [this, &t](int id, int pixels, bool bold, COLORREF colour) {
        auto label = std::make_unique<CTransparentStatic>();
        // A slot already filled is left alone, so a control is not subclassed twice. The object
        // moves into the member only if subclassing succeeded, and has to live there as long as
        // the control uses it.
        if (!m_texts[t] && SubclassDlgItem(UINT(id), label.get())) {
            label->SetFont(pixels, bold);
            label->SetTextColor(colour);
            m_texts[t] = std::move(label);
        }
        // Counts on even when a control was not found, so that each one keeps its fixed slot.
        ++t;
    };
    text(IDC_TITLE, 18, false, light);
    text(IDC_HELP_TEXT, 12, false, light);
    for (int id : kSourceLabels)
        text(id, 14, true, light);
    for (int id : kResultLabels)
        text(id, 14, true, light);
    size_t b = 0;
    auto button = [this, &b, key, buttonText](int id, UINT picture, bool face) {
        auto st = std::make_unique<CButtonST>();
        if (!m_buttons[b] && SubclassDlgItem(UINT(id), st.get())) {
            // The same picture serves for both states, so the button looks the same under the
            // mouse.
            st->SetBitmaps(picture, key, picture, key);
            if (face) {
                st->SetCaptionOverFace(true);
                st->SetNoBorder(true);
                st->SetOwnFont(13, true);
            }
            st->DrawTransparent();
            st->SetTransparentBackground(true);
            SetButtonTextColor(*st, buttonText);
            m_buttons[b] = std::move(st);
        }
        ++b;
    };
    for (int id : {IDC_UNMIX, IDC_CANCEL_BUTTON, IDC_CLOSE})
        button(id, kButtonFace, true);
    for (size_t s = 0; s < 4; ++s) {
        button(kSourceZoomIn[s], kZoomInPicture, false);
        button(kSourceZoomOut[s], kZoomOutPicture, false);
        button(kResultZoomIn[s], kZoomInPicture, false);
        button(kResultZoomOut[s], kZoomOutPicture, false);
    }
    if (!m_icon) {
        auto icon = std::make_unique<CUnmixIcon>();
        // If the control is missing, the object is freed at the end of this block and m_icon stays
        // empty.
        if (SubclassDlgItem(IDC_ICON, icon.get()))
            m_icon = std::move(icon);
    }
}

// Buttons along the bottom, then the two rows of panes.
void CDlgPP_Unmixing::Layout()
{
    CRect client;
    GetClientRect(&client);
    auto place = [this](int id, int x, int y, int w, int h) {
        if (CWnd* item = GetDlgItem(id))
            item->MoveWindow(x, y, w, h);
    };
    auto size = [this](int id) {
        // The rectangle is in screen coordinates and good only for its size; a missing control
        // counts as 0 x 0.
        CRect r(0, 0, 0, 0);
        if (CWnd* item = GetDlgItem(id))
            item->GetWindowRect(&r);
        return r;
    };
    const CRect button = size(IDC_CLOSE);
    const int bw = button.Width(), bh = button.Height();
    // Everything in the bottom line is placed from the right. With a client width of 1000 and
    // buttons 100 wide, Close stands at 870, Cancel at 760 and Unmix at 650, and the help text
    // ends at 630.
    const int closeX = client.right - 30 - bw, y = client.bottom - 50 - bh / 2;
    place(IDC_CLOSE, closeX, y, bw, bh);
    place(IDC_CANCEL_BUTTON, closeX - 10 - bw, y, bw, bh);
    place(IDC_UNMIX, closeX - 20 - 2 * bw, y, bw, bh);
    const int helpRight = closeX - 40 - 2 * bw;
    place(IDC_HELP_TEXT, 30, y - 20, std::max(40, helpRight - 30), 60);
    place(IDC_ICON, 30, 20, 20, 20);
    place(IDC_TITLE, 75, 20, 300, 24);

    // Two rows of four square panes with their headers above them.
    const int headerHeight = size(kSourceEnlarge[0]).Height() + 4;
    // The height left for panes runs from 60 below the top to 30 above the buttons' y, less the
    // headers of both rows.
    const int available = y - 30 - (client.top + 60) - 2 * (headerHeight + 5);
    // The 70 pixels are two margins of 20 and three gaps of 10. A width of 1070 allows 250 for
    // each pane; with 400 available in height the limit is 200, so the side becomes 200.
    m_side = std::max(20, std::min((client.Width() - 70) / 4, available / 2));
    for (int row = 0; row < 2; ++row) {
        const int top = client.top + 60 + row * (m_side + headerHeight + 15);
        for (size_t s = 0; s < 4; ++s) {
            const int x = 20 + int(s) * (m_side + 10);
            const auto& labels = row ? kResultLabels : kSourceLabels;
            const auto& enlarge = row ? kResultEnlarge : kSourceEnlarge;
            const auto& box = row ? kResultZoomBox : kSourceZoomBox;
            const auto& in = row ? kResultZoomIn : kSourceZoomIn;
            const auto& out = row ? kResultZoomOut : kSourceZoomOut;
            const int labelWidth = m_side / 2, small = headerHeight - 4;
            place(labels[s], x, top, labelWidth, small);
            // The enlarge button 20 pixels right of the label, the zoom box
            // 10 right of that, its two buttons stacked beside it.
            const int enlargeX = std::min(x + labelWidth + 20, x + m_side - 100);
            // From here to the right end of the zoom buttons takes 22 + 10 + 48 + 16 = 96 pixels,
            // so the limit of side - 100 keeps them within the pane's width. With a side of 200 it
            // gives x + 100 instead of x + 120.
            place(enlarge[s], enlargeX, top, 22, small);
            const int boxX = enlargeX + 22 + 10;
            place(box[s], boxX, top, 46, small);
            place(in[s], boxX + 48, top - 2, 16, small / 2 + 1);
            place(out[s], boxX + 48, top + small / 2, 16, small / 2 + 1);
            const int paneTop = top + small + 5;
            (row ? m_resultPanes : m_sourcePanes)[s].MoveWindow(x, paneTop, m_side, m_side);
            // Indices 0 to 3 hold the source panes' corners and 4 to 7 those of the results.
            m_corners[size_t(row * 4) + s] = CPoint(x, paneTop);
        }
    }
}

// A row shows a pane for each image of its document, at most four.
void CDlgPP_Unmixing::ShowRow(bool resultRow)
{
    CImagesDoc& doc = resultRow ? m_results : m_sources;
    auto& panes = resultRow ? m_resultPanes : m_sourcePanes;
    for (size_t s = 0; s < 4; ++s) {
        // The document counts its images from 1, the panes from 0.
        CImageDoc* image = int(s) < doc.GetImageCount() ? doc.GetImage(int(s) + 1) : nullptr;
        // Source panes are set afresh on each call, which puts their areas back to the first ones.
        // Unmix() refreshes only the result row, so the user's areas survive it.
        if (!resultRow || panes[s].GetImage() != image || !image)
            panes[s].SetImage(image, !resultRow);
        const int show = image ? SW_SHOW : SW_HIDE;
        panes[s].ShowWindow(show);
        for (const auto* ids : {resultRow ? &kResultLabels : &kSourceLabels, resultRow ? &kResultEnlarge : &kSourceEnlarge,
                                resultRow ? &kResultZoomBox : &kSourceZoomBox, resultRow ? &kResultZoomIn : &kSourceZoomIn,
                                resultRow ? &kResultZoomOut : &kSourceZoomOut})
            if (CWnd* item = GetDlgItem((*ids)[s]))
                item->ShowWindow(show);
        ShowZoom(resultRow, int(s));
    }
    EnableZoom();
}

void CDlgPP_Unmixing::ShowZoom(bool resultRow, int pane)
{
    const auto& box = resultRow ? kResultZoomBox : kSourceZoomBox;
    if (CWnd* item = GetDlgItem(box[size_t(pane)]))
        item->SetWindowText(QString::asprintf("%d %%", (resultRow ? m_resultPanes : m_sourcePanes)[size_t(pane)].GetZoom()));
}

// Only the enlarged pane's zoom controls act.
void CDlgPP_Unmixing::EnableZoom()
{
    for (int row = 0; row < 2; ++row)
        for (size_t s = 0; s < 4; ++s) {
            // With no pane enlarged the index is -1, matches none, and the row's zoom controls are
            // all disabled.
            const bool on = (row ? m_enlargedResult : m_enlargedSource) == int(s);
            for (const auto* ids : {row ? &kResultZoomBox : &kSourceZoomBox, row ? &kResultZoomIn : &kSourceZoomIn,
                                    row ? &kResultZoomOut : &kSourceZoomOut})
                if (CWnd* item = GetDlgItem((*ids)[s]))
                    item->EnableWindow(on);
        }
}

void CDlgPP_Unmixing::Collapse(bool resultRow)
{
    const int enlarged = resultRow ? m_enlargedResult : m_enlargedSource;
    // Toggling the enlarged pane itself takes the shrinking branch and skips the calls back to
    // here, so the two methods do not recurse further.
    if (enlarged >= 0)
        ToggleEnlarged(resultRow, enlarged);
}

void CDlgPP_Unmixing::ToggleEnlarged(bool resultRow, int pane)
{
    auto& panes = resultRow ? m_resultPanes : m_sourcePanes;
    int& enlarged = resultRow ? m_enlargedResult : m_enlargedSource;
    // Whatever is large shrinks first. Done after the growing, the shrinking would show panes
    // again that the new one has just covered.
    if (enlarged != pane)
        Collapse(!resultRow);
    if (enlarged >= 0 && enlarged != pane)
        Collapse(resultRow);
    CUnmixPane& p = panes[size_t(pane)];
    const CPoint corner = m_corners[size_t((resultRow ? 4 : 0) + pane)];
    const oz::acqview::SCoveredPanes covered = oz::acqview::UnmixCoveredPanes(resultRow, pane);
    const bool grow = enlarged != pane;
    if (grow) {
        // A side of 200 grows to 500, a shift of 300. Panes on the right move left by the shift so
        // that their right edge stays, and result panes move up so that their lower edge stays.
        const int big = m_side * 5 / 2, shift = big - m_side;
        const int x = pane < 2 ? corner.x : corner.x - shift, y = resultRow ? corner.y - shift : corner.y;
        // A source pane grows down to the instructions, never over them or
        // over the buttons.
        int height = big;
        if (CWnd* help = resultRow ? nullptr : GetDlgItem(IDC_HELP_TEXT)) {
            CRect r;
            help->GetWindowRect(&r);
            ScreenToClient(&r);
            // The pane may lose height to the instructions but does not get lower than its normal
            // side.
            height = std::clamp(int(r.top - 5 - y), m_side, big);
        }
        p.MoveWindow(x, y, big, height);
        p.SetZoom(p.GetZoom(), true);
        // The siblings overlap the grown pane, so it has to be brought above them.
        p.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        enlarged = pane;
    } else {
        p.MoveWindow(corner.x, corner.y, m_side, m_side);
        p.SetZoom(p.GetZoom(), false);
        enlarged = -1;
    }
    for (size_t s = 0; s < 4; ++s) {
        for (int row = 0; row < 2; ++row) {
            const unsigned mask = row ? covered.results : covered.sources;
            if (!(mask & (1u << s)))
                continue;
            CUnmixPane& other = (row ? m_resultPanes : m_sourcePanes)[s];
            // Growing hides the covered panes; shrinking brings back only those that hold an
            // image, so empty places stay hidden.
            other.ShowWindow(grow || !other.GetImage() ? SW_HIDE : SW_SHOW);
        }
    }
    EnableZoom();
}

void CDlgPP_Unmixing::ApplyZoom(bool resultRow, int pane, int percent)
{
    CUnmixPane& p = (resultRow ? m_resultPanes : m_sourcePanes)[size_t(pane)];
    if (percent == p.GetZoom())
        return;
    p.SetZoom(percent, p.IsEnlarged());
    ShowZoom(resultRow, pane);
    // Setting a timer that is already running restarts it, so a quick run of zoom steps ends in
    // one further repaint after the last.
    SetTimer(kZoomTimer, kZoomTimerMs);
}

void CDlgPP_Unmixing::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kZoomTimer) {
        // Windows timers repeat until they are killed; this one is meant to fire once.
        KillTimer(kZoomTimer);
        for (int row = 0; row < 2; ++row) {
            const int focus = row ? m_zoomResult : m_zoomSource;
            if (focus >= 0)
                (row ? m_resultPanes : m_sourcePanes)[size_t(focus)].Invalidate();
        }
        return;
    }
    CBDialog::OnTimer(nIDEvent);
}

bool CDlgPP_Unmixing::Unmix()
{
    // Both rows return to their normal size first, so that new results do not appear under an
    // enlarged pane.
    Collapse(false);
    Collapse(true);
    std::vector<const CBaseDib*> images;
    std::vector<RECT> areas;
    for (int n = 1; n <= std::min(4, m_sources.GetImageCount()); ++n) {
        // Image and area go in as pairs at the same index. The areas are in image pixels, so the
        // zoom has no influence on the result.
        images.push_back(m_sources.GetImage(n)->GetDib()->GetImage());
        areas.push_back(m_sourcePanes[size_t(n - 1)].GetArea());
    }
    oz::CWaitCursor wait;
    const CUnmixResult r = UnmixImages(images, areas);
    // A failure returns before the result row is touched, so earlier results stay visible.
    if (r.status != CUnmixResult::Unmixed) {
        if (r.status == CUnmixResult::RankTooLow)
            TellUser(oz::toolkit::LoadText(kTextUnmixRankTooLow), kTextUnmixRankTooLow);
        else if (r.status == CUnmixResult::IllConditioned)
            TellUser(FormatUnmixConditionText(oz::toolkit::LoadText(kTextUnmixIllConditioned), r.solve.condition),
                     kTextUnmixIllConditioned);
        return false;
    }
    // Every later Unmix replaces the results.
    for (size_t s = 0; s < 4; ++s)
        m_resultPanes[s].SetImage(nullptr, false);
    // The panes were emptied just above because they hold pointers to these images; deleting first
    // would leave them pointing at freed memory.
    m_results.DeleteAllImages();
    for (int j = 0; j < r.channels; ++j) {
        const CImageDoc* source = m_sources.GetImage(j + 1);
        CImageDoc result(source->GetName(), false);
        // Plane j belongs to source image j + 1. The result starts as a copy of that source and
        // only then receives the unmixed plane.
        result.CopyFrom(*source, false);
        StoreUnmixedPlane(*result.GetDib(), r.Plane(j), false);
        m_results.AddImageCopy(result, false, false, false, true);
    }
    // The panes hold null by now, so each new image differs from the pane's and is taken over.
    ShowRow(true);
    for (auto& pane : m_sourcePanes)
        pane.Invalidate();
    return true;
}

BOOL CDlgPP_Unmixing::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_USER + 6) {
        if (wParam == 7) {
            // Only one of the two indices can be set. With neither, the message has no target and
            // changes nothing.
            if (m_zoomSource >= 0)
                ApplyZoom(false, m_zoomSource, int(lParam));
            else if (m_zoomResult >= 0)
                ApplyZoom(true, m_zoomResult, int(lParam));
        }
        if (pResult)
            *pResult = 0;
        // Reported as handled for other values of wParam too, so the base class does not see this
        // message.
        return TRUE;
    }
    return CBDialog::OnWndMsg(message, wParam, lParam, pResult);
}

BOOL CDlgPP_Unmixing::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = int(LOWORD(wParam));
    for (int row = 0; row < 2; ++row)
        for (size_t s = 0; s < 4; ++s) {
            const bool result = row == 1;
            if (id == (result ? kResultEnlarge : kSourceEnlarge)[s]) {
                ToggleEnlarged(result, int(s));
                return TRUE;
            }
            const bool in = id == (result ? kResultZoomIn : kSourceZoomIn)[s];
            if (in || id == (result ? kResultZoomOut : kSourceZoomOut)[s]) {
                CUnmixPane& p = (result ? m_resultPanes : m_sourcePanes)[s];
                // The zoom applies to an enlarged pane only; for any other the click is swallowed.
                if (!p.IsEnlarged())
                    return TRUE;
                (result ? m_zoomResult : m_zoomSource) = int(s);
                (result ? m_zoomSource : m_zoomResult) = -1;
                const int percent = in ? oz::acqview::UnmixZoomIn(p.GetZoom()) : oz::acqview::UnmixZoomOut(p.GetZoom());
                // SendMessage() runs OnWndMsg() before it returns, so the target indices above
                // have to be set first.
                SendMessage(WM_USER + 6, 7, percent);
                return TRUE;
            }
        }
    switch (id) {
    // The dialog stays open after unmixing, so the areas can be changed and the images unmixed
    // again.
    case IDC_UNMIX: Unmix(); return TRUE;
    case IDC_CLOSE:
        KillTimer(kZoomTimer);
        EndDialog(IDOK);
        return TRUE;
    case IDC_CANCEL_BUTTON: EndDialog(IDCANCEL); return TRUE;
    default: break;
    }
    return CBDialog::OnCommand(wParam, lParam);
}
