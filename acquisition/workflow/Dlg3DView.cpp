#include "acquisition/workflow/Dlg3DView.h"

#include "acquisition/document/ImageDoc.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/processing/Dlg_PseudoColor.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/workflow/KDOpenGlView.h"
#include "platform/core/File.h"
#include "platform/gdi/Dc.h"
#include "platform/services/CommonDialogs.h"
#include "platform/services/Services.h"
#include "platform/ui/WindowDC.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QSaveFile>

#include <cstring>

IMPLEMENT_DYNAMIC(CDlg3DView, CBDialog)

namespace {

constexpr COLORREF kTransparent = RGB(255, 0, 255);    // DEF_TRANSPARENT
constexpr COLORREF kCurveColour = RGB(255, 128, 0);    // DEF_COUL_CURVE
constexpr COLORREF kButtonText = RGB(253, 255, 253);   // IDR_TBVW_TXT
constexpr COLORREF kLabelText = RGB(250, 250, 250);    // IDR_TEXTSTATIC4
constexpr COLORREF kInfoText = RGB(189, 190, 188);     // IDR_TEXTSTATIC_INFO
constexpr COLORREF kBlack = RGB(0, 1, 2);              // IDR_TEXTSTATIC_BLACK

enum : int {
    IDC_TITLE = 1270, IDC_ICON = 1545, IDC_BAR = 1546, IDC_ZOOM_LABEL = 1547, IDC_ZOOM_VALUE = 1548,
    IDC_SCALE_LABEL = 1549, IDC_DEFAULT = 1544, IDC_PLAY = 1552, IDC_SAVE = 1108, IDC_COPY = 1554,
    IDC_PRINT = 1106, IDC_PALETTE = 1556, IDC_GRID = 1215, IDC_ZOOM = 1126, IDC_SCALE = 1127,
};
constexpr int kButtons[] = {IDC_DEFAULT, IDC_PLAY, IDC_SAVE, IDC_COPY, IDC_PRINT, IDC_PALETTE, IDC_GRID};
constexpr int kReducedHidden[] = {IDC_PLAY, IDC_SAVE, IDC_COPY, IDC_PRINT, IDC_GRID};

bool HiddenWhenReduced(int id)
{
    return std::find(std::begin(kReducedHidden), std::end(kReducedHidden), id) != std::end(kReducedHidden);
}

} // namespace

CDlg3DView::Environment& CDlg3DView::Env()
{
    static Environment env;
    return env;
}

QByteArray CDlg3DView::WritePaletteFile(const PaletteFile& file)
{
    QByteArray bytes(773, '\0');
    std::memcpy(bytes.data(), file.table.data(), 768);
    bytes[768] = char(file.defaultShown ? 1 : 0);
    const uint32_t index = uint32_t(file.presetIndex);
    for (int i = 0; i < 4; ++i)
        bytes[769 + i] = char((index >> (8 * i)) & 0xFF);
    return bytes;
}

std::optional<CDlg3DView::PaletteFile> CDlg3DView::ReadPaletteFile(const QByteArray& bytes)
{
    if (bytes.size() < 769)
        return std::nullopt;
    PaletteFile file;
    std::memcpy(file.table.data(), bytes.constData(), 768);
    file.defaultShown = bytes[768] != 0;
    file.presetIndex = 0;
    if (bytes.size() >= 773) {
        uint32_t index = 0;
        for (int i = 0; i < 4; ++i)
            index |= uint32_t(uint8_t(bytes[769 + i])) << (8 * i);
        file.presetIndex = int32_t(index);
    }
    return file;
}

int CDlg3DView::ColourBarFullScale(bool fromAcquisition, int bitDepthCode, int maxPixelValue)
{
    if (!fromAcquisition)
        return maxPixelValue + 1;
    switch (bitDepthCode) {
    case 0: return 65536;
    case 1: return 16384;
    case 2: return 4096;
    case 3: return 1024;
    default: return 256;
    }
}

QImage CDlg3DView::BuildColourBar(const oz::view3d::ColourTable& table, int fullScale)
{
    QImage picture(kBarWidth + 50, kBarHeight, QImage::Format_RGB32);
    picture.fill(QColor(GetRValue(kBlack), GetGValue(kBlack), GetBValue(kBlack)));
    QPainter painter(&picture);
    for (int y = 0; y < 256; ++y) {
        const uint8_t* e = &table[size_t(255 - y) * 3];
        painter.setPen(QPen(QColor(e[2], e[1], e[0]), 2));
        painter.drawLine(0, y, kBarWidth, y);
    }
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(9);
    painter.setFont(font);
    const int step = fullScale / 8;
    const int textHeight = painter.fontMetrics().height();
    const QColor info(GetRValue(kInfoText), GetGValue(kInfoText), GetBValue(kInfoText));
    for (int k = 0; k < 8; ++k) {
        const int y = 257 - 32 * k;
        painter.setPen(QPen(info, 1));
        painter.drawLine(kBarWidth + 2, y, kBarWidth + 7, y);
        const QString text = QString::asprintf("%5d  ", k * step);
        painter.drawText(QRect(kBarWidth + 9, y - textHeight / 2, 50, textHeight), Qt::AlignLeft | Qt::AlignTop,
                         text.trimmed());
    }
    return picture;
}

CDlg3DView::CDlg3DView(CWnd* pParent, bool reduced)
    : CBDialog(IDD, pParent, 220), m_reduced(reduced), m_initialZoomPosition(reduced ? 1 : 2)
{
    SetBackgroundColors(kBlack, kBlack, true);
}

CDlg3DView::~CDlg3DView()
{
    delete m_pPalette;
    m_pPalette = nullptr;
    if (GetSafeHwnd())
        DestroyWindow();
    DropView();
}

void CDlg3DView::DropView()
{
    // A view with a window deletes itself when the window goes.
    CKDOpenGlView* view = m_pView;
    m_pView = nullptr;
    if (view && view->GetSafeHwnd())
        view->DestroyWindow();
    else
        delete view;
}

void CDlg3DView::DoDataExchange(CDataExchange* pDX)
{
    CBDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TITLE, m_title);
    DDX_Control(pDX, IDC_ZOOM_LABEL, m_zoomLabel);
    DDX_Control(pDX, IDC_ZOOM_VALUE, m_zoomValue);
    DDX_Control(pDX, IDC_SCALE_LABEL, m_scaleLabel);
    DDX_Control(pDX, IDC_DEFAULT, m_default);
    DDX_Control(pDX, IDC_PLAY, m_play);
    DDX_Control(pDX, IDC_SAVE, m_save);
    DDX_Control(pDX, IDC_COPY, m_copy);
    DDX_Control(pDX, IDC_PRINT, m_print);
    DDX_Control(pDX, IDC_PALETTE, m_palette);
    DDX_Control(pDX, IDC_GRID, m_grid);
    DDX_Control(pDX, IDC_ZOOM, m_zoomSlider);
    DDX_Control(pDX, IDC_SCALE, m_scaleSlider);
    DDX_Control(pDX, IDC_BAR, m_barPlace);
    if (pDX->m_bSaveAndValidate)
        StopRotation();
}

BOOL CDlg3DView::CreateView(CWnd* pView, const CRect& rect, CImageDoc* pImage)
{
    if (!pImage || !pImage->GetDib() || pImage->GetDib()->IsColor())
        return FALSE;
    if (!GetSafeHwnd()) {
        m_pParentWnd = pView;
        if (!CDialog::Create(IDD, pView))
            return FALSE;
    }
    m_pImage = pImage;
    MoveWindow(rect.left, rect.top, rect.Width(), rect.Height());
    m_title.SetTextColor(kLabelText);
    m_title.SetFont(18, false);
    CRect client;
    GetClientRect(&client);
    if (CWnd* icon = GetDlgItem(IDC_ICON)) {
        CRect place;
        icon->GetWindowRect(&place);
        ScreenToClient(&place);
        icon->MoveWindow(client.left + 30, client.top + 20, place.Width(), place.Height());
        CRect title;
        m_title.GetWindowRect(&title);
        ScreenToClient(&title);
        m_title.MoveWindow(client.left + place.Width() + 45, client.top + 22, std::max<int>(title.Width(), 200),
                           title.Height() + 10);
    }
    for (CButtonST* b : {&m_default, &m_play, &m_save, &m_copy, &m_print, &m_palette, &m_grid}) {
        b->SetBitmaps(154, kTransparent, 154, kTransparent);
        // The bitmap is the button's face: its caption is written over it.
        b->SetCaptionOverFace(true);
        b->SizeToContent();
        b->SetOwnFont(13, false, false, QStringLiteral("Arial"));
        for (int index : {CButtonST::BTNST_COLOR_FG_IN, CButtonST::BTNST_COLOR_FG_OUT, CButtonST::BTNST_COLOR_FG_FOCUS})
            b->SetColor(index, kButtonText);
    }
    LayoutControls();
    if (rect.Width() > 200 && rect.Height() > 200) {
        m_pView = new CKDOpenGlView;
        if (!m_pView->CreateChild(this, SurfaceRect(client)) ||
            !m_pView->SetImage(pImage)) {
            DropView();
            return FALSE;
        }
        LoadPaletteFile();
        if (m_defaultShown)
            ApplyDefaultPalette(false);
        DrawColourBar(pImage->IsNewImage() != 0);
    }
    SetupSliders();
    UpdateZoom();
    UpdateScaleMode();
    ShowButtons(true);
    return TRUE;
}

void CDlg3DView::SetupSliders()
{
    for (CBitmapSlider* s : {&m_zoomSlider, &m_scaleSlider}) {
        s->SetBitmapChannel(438, 439, TRUE, kTransparent);
        s->SetBitmapThumb(440, 441, TRUE);
        s->SetMargin(2, 0, 2, 0);
    }
    m_zoomSlider.SetRange(0, 5);
    m_zoomSlider.SetPos(m_initialZoomPosition);
    m_scaleSlider.SetRange(0, 2);
    if (m_lastScaleMode < 0)
        m_scaleSlider.SetPos(2);
    for (CTransparentStatic* label : {&m_zoomLabel, &m_zoomValue, &m_scaleLabel}) {
        label->SetTextColor(kLabelText);
        label->SetFont(18, false);
    }
}

void CDlg3DView::SetPosition(int left, int top, int right, int bottom)
{
    if (!GetSafeHwnd())
        return;
    MoveWindow(left, top, right - left, bottom - top);
    CRect client;
    GetClientRect(&client);
    if (m_pView && m_pView->GetSafeHwnd()) {
        const CRect surface = SurfaceRect(client);
        m_pView->MoveWindow(&surface);
    }
    LayoutControls();
}

void CDlg3DView::LayoutControls()
{
    if (!GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    const int y = client.bottom - 50;
    int x = client.left + 30;
    for (int id : kButtons) {
        CWnd* button = GetDlgItem(id);
        if (!button || (m_reduced && HiddenWhenReduced(id)))
            continue;
        CRect r;
        button->GetWindowRect(&r);
        button->MoveWindow(x, y, r.Width(), r.Height());
        x += r.Width() + 10;
    }
    auto place = [](CWnd& w, int left, int top) {
        CRect r;
        w.GetWindowRect(&r);
        w.MoveWindow(left, top, r.Width(), r.Height());
        return r;
    };
    auto centreUnder = [](CWnd& w, const CRect& slider, int top) {
        CRect r;
        w.GetWindowRect(&r);
        w.MoveWindow(slider.left + (slider.Width() - r.Width()) / 2, top, r.Width(), r.Height());
        return r;
    };
    // The labels are as wide as their texts in the 18-pixel font; the scale
    // slider keeps clear of the zoom labels.
    auto fit = [](CWnd& w, int minimum) {
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(18);
        const int width = std::max(minimum, QFontMetrics(font).horizontalAdvance(w.GetWindowText()) + 6);
        CRect r;
        w.GetWindowRect(&r);
        w.MoveWindow(r.left, r.top, width, 22);
    };
    fit(m_zoomLabel, 0);
    fit(m_zoomValue, QFontMetrics(QFont(QStringLiteral("Arial"))).horizontalAdvance(QStringLiteral("350 %")) * 18 / 12);
    fit(m_scaleLabel, 0);
    CRect zoom = place(m_zoomSlider, x, y);
    zoom = CRect(x, y, x + zoom.Width(), y + zoom.Height());
    // "Zoom" and the value side by side, centred under the slider.
    CRect label, value;
    m_zoomLabel.GetWindowRect(&label);
    m_zoomValue.GetWindowRect(&value);
    const int both = label.Width() + 5 + value.Width();
    const int left = zoom.left + (zoom.Width() - both) / 2;
    m_zoomLabel.MoveWindow(left, zoom.bottom + 2, label.Width(), label.Height());
    m_zoomValue.MoveWindow(left + label.Width() + 5, zoom.bottom + 4, value.Width(), value.Height());
    CRect scaleSize, scaleText;
    m_scaleSlider.GetWindowRect(&scaleSize);
    m_scaleLabel.GetWindowRect(&scaleText);
    x = std::max<int>(zoom.right + 10, left + both + 10 + (scaleText.Width() - scaleSize.Width()) / 2);
    CRect scale = place(m_scaleSlider, x, y);
    scale = CRect(x, y, x + scale.Width(), y + scale.Height());
    centreUnder(m_scaleLabel, scale, scale.bottom + 2);
    const CRect barPlace = BarRect();
    m_barPlace.MoveWindow(&barPlace);
}

CRect CDlg3DView::BarRect() const
{
    // The bar and its value scale lie whole inside the window, at its right edge.
    CRect client;
    GetClientRect(&client);
    const int top = (client.Height() - kBarHeight) / 2;
    return CRect(client.right - kBarWidth - 50, top, client.right, top + kBarHeight);
}

CRect CDlg3DView::SurfaceRect(const CRect& client)
{
    // 50 pixels in from each side, and clear of the colour bar on the right.
    return CRect(50, 50, std::max<int>(51, std::min<int>(client.Width() - 50, client.right - kBarWidth - 52)),
                 std::max<int>(51, client.Height() - 50));
}

void CDlg3DView::UpdateZoom()
{
    const int percent = ZoomPercent(m_zoomSlider.GetPos(), m_reduced);
    const QString text = QString::asprintf("%d %%", percent);
    if (m_zoomValue.GetSafeHwnd() && m_zoomValue.GetWindowText() == text)
        return;
    if (m_zoomValue.GetSafeHwnd()) {
        m_zoomValue.SetWindowText(text);
        LayoutControls();
        m_zoomValue.ShowWindow(SW_HIDE);
        m_zoomValue.ShowWindow(SW_SHOW);
    }
    if (m_pView) {
        m_pView->SetZoom(float(percent) * 0.01f);
        m_pView->SceneChanged();
    }
}

void CDlg3DView::UpdateScaleMode()
{
    const int mode = m_scaleSlider.GetPos();
    if (mode == m_lastScaleMode)
        return;
    m_lastScaleMode = mode;
    static constexpr uint32_t kTexts[] = {767, 769, 768};
    if (m_scaleLabel.GetSafeHwnd()) {
        m_scaleLabel.SetWindowText(oz::toolkit::LoadText(kTexts[std::clamp(mode, 0, 2)]));
        LayoutControls();
        m_scaleLabel.ShowWindow(SW_HIDE);
        m_scaleLabel.ShowWindow(SW_SHOW);
    }
    if (m_pView)
        m_pView->SetScaleMode(mode);
}

void CDlg3DView::DrawColourBar(bool fromAcquisition)
{
    if (!m_pView)
        return;
    m_barPlace.ShowWindow(SW_HIDE);
    CDib* dib = m_pImage ? m_pImage->GetDib() : nullptr;
    const int bitDepth = Env().bitDepthCode ? Env().bitDepthCode() : 1;
    const int maxValue = dib ? dib->GetNumLevels() - 1 : 255;
    m_barPicture = BuildColourBar(m_pView->ColourTable(), ColourBarFullScale(fromAcquisition, bitDepth, maxValue));
    if (GetSafeHwnd())
        InvalidateRect(BarRect(), FALSE);
}

void CDlg3DView::OnPaint()
{
    CPaintDC dc(this);
    if (m_barPicture.isNull())
        return;
    const CRect bar = BarRect();
    CDC memory;
    memory.CreateCompatibleDC(&dc);
    CBitmap bitmap;
    bitmap.Attach(QImage(m_barPicture));
    CBitmap* old = memory.SelectObject(&bitmap);
    dc.BitBlt(bar.left, bar.top, bar.Width(), bar.Height(), &memory, 0, 0, SRCCOPY);
    memory.SelectObject(old);
}

int CDlg3DView::PegLevel() const
{
    if (!m_pView)
        return 11;
    if (m_pView->IsLiveMode())
        return 16;
    CDib* dib = m_pImage ? m_pImage->GetDib() : nullptr;
    const int divisor = dib ? dib->GetNumLevels() / 255 : 1;   // (highest value + 1) / 255
    return 11 + m_pView->GetImageMinimum() / std::max(divisor, 1);
}

QString CDlg3DView::PaletteFilePath() const
{
    const QString name = QStringLiteral("3DViewData/") + (m_pImage ? m_pImage->GetName() : QString()) +
                         QStringLiteral("_3DViewPalette.tmp");
    return Env().workingPath ? Env().workingPath(name) : QDir::temp().filePath(name);
}

void CDlg3DView::ApplyDefaultPalette(bool save)
{
    if (!m_pView)
        return;
    CDlg_PseudoColor palette(0, 255, false, nullptr);
    palette.SetViewName(m_pImage ? m_pImage->GetName() : QString());
    palette.LoadWorkingDesign(true, PegLevel());
    palette.GetColorTable(m_pView->ColourTable().data(), true);
    m_presetIndex = 0;
    m_defaultShown = true;
    m_pView->SceneChanged();
    if (save)
        SavePaletteFile();
}

void CDlg3DView::SavePaletteFile()
{
    if (!m_pView || !m_pImage)
        return;
    const QString path = PaletteFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);   // a write that fails leaves the old file
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(WritePaletteFile({m_pView->ColourTable(), m_defaultShown, m_presetIndex}));
    file.commit();
}

void CDlg3DView::LoadPaletteFile()
{
    m_defaultShown = false;
    if (!m_pView)
        return;
    QFile file(PaletteFilePath());
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        m_defaultShown = true;
        return;
    }
    const std::optional<PaletteFile> read = ReadPaletteFile(file.read(773));
    if (!read) {
        // A damaged file changes nothing: the default design is shown.
        m_defaultShown = true;
        return;
    }
    m_pView->ColourTable() = read->table;
    m_defaultShown = read->defaultShown;
    m_presetIndex = read->presetIndex;
    m_pView->SceneChanged();
}

BOOL CDlg3DView::ShowImage(CImageDoc* pImage)
{
    if (!pImage)
        return FALSE;
    if (!m_pView) {
        m_pImage = pImage;
        return TRUE;
    }
    SavePaletteFile();
    if (!m_pView->SetImage(pImage))
        return FALSE;
    m_pImage = pImage;
    LoadPaletteFile();
    if (m_defaultShown)
        ApplyDefaultPalette(false);
    DrawColourBar(pImage->IsNewImage() != 0);
    return TRUE;
}

void CDlg3DView::SetLivePreview(bool live, CImageDoc* pImage)
{
    if (!m_pView || !pImage || !m_pView->SetImage(pImage))
        return;
    m_pImage = pImage;
    m_pView->SetLiveMode(live);
    if (live) {
        if (!(m_play.GetStyle() & WS_VISIBLE))
            return;
        m_savedScalePosition = m_scaleSlider.GetPos();
        m_play.ShowWindow(SW_HIDE);
        StopRotation();
        m_scaleSlider.SetPos(0);
        UpdateScaleMode();
        m_scaleSlider.ShowWindow(SW_HIDE);
    } else {
        if (!m_reduced)
            m_play.ShowWindow(SW_SHOW);
        m_scaleSlider.ShowWindow(SW_SHOW);
        m_scaleSlider.SetPos(m_savedScalePosition);
        UpdateScaleMode();
    }
    if (m_defaultShown) {
        ApplyDefaultPalette(false);
        DrawColourBar(live);
    }
}

void CDlg3DView::RedrawView()
{
    if (m_pView && m_pView->GetSafeHwnd())
        m_pView->Invalidate(FALSE);
}

void CDlg3DView::StopRotation()
{
    if (m_rotationTimer && GetSafeHwnd())
        KillTimer(m_rotationTimer);
    m_rotationTimer = 0;
}

void CDlg3DView::ShowButtons(bool show)
{
    m_buttonsHidden = !show;
    if (!GetSafeHwnd())
        return;
    for (int id : kButtons) {
        const bool visible = show && !(m_reduced && HiddenWhenReduced(id));
        if (CWnd* w = GetDlgItem(id))
            w->ShowWindow(visible ? SW_SHOW : SW_HIDE);
    }
}

void CDlg3DView::PrintView(CDC* pDC, void*)
{
    if (GetSafeHwnd() && m_pView)
        m_pView->BringWindowToTop();
    ShowButtons(false);
    if (m_pView)
        m_pView->OnPrintHook(pDC);
}

void CDlg3DView::DrawToDC(CDC* pDC)
{
    if (m_pView)
        m_pView->PrintToPage(pDC);
    ShowButtons(true);
}

void CDlg3DView::EndPrinting()
{
    ShowButtons(true);
}

BOOL CDlg3DView::OnCopy()
{
    if (!m_pView)
        return FALSE;
    OnCopyCommand();
    return TRUE;
}

// ---------------------------------------------------------------- commands

void CDlg3DView::OnDefault()
{
    if (!m_pView)
        return;
    m_zoomSlider.SetPos(m_initialZoomPosition);
    UpdateZoom();
    if (!m_pView->IsLiveMode()) {
        m_scaleSlider.SetPos(2);
        UpdateScaleMode();
    }
    StopRotation();
    m_pView->ResetRotation();
    m_play.SetColor(CButtonST::BTNST_COLOR_FG_OUT, kButtonText);
    m_pView->ShowGrid(false);
    m_grid.SetColor(CButtonST::BTNST_COLOR_FG_OUT, kButtonText);
    ApplyDefaultPalette(true);
    DrawColourBar(m_pView->IsLiveMode());
    CRect bar = BarRect();
    bar.InflateRect(1, 1);
    RedrawWindow(&bar, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void CDlg3DView::OnPlay()
{
    if (!m_pView)
        return;
    if (m_rotationTimer) {
        StopRotation();
    } else {
        if (m_pView->IsLiveMode())
            return;   // no turning while the live frames come in
        StopRotation();
        m_rotationTimer = SetTimer(kRotationTimer, 40);
        m_pView->StartRotation();
    }
    m_play.SetColor(CButtonST::BTNST_COLOR_FG_OUT, m_rotationTimer ? kCurveColour : kButtonText);
}

void CDlg3DView::OnGrid()
{
    if (!m_pView)
        return;
    m_pView->ShowGrid(!m_pView->IsGridShown());
    m_grid.SetColor(CButtonST::BTNST_COLOR_FG_OUT, m_pView->IsGridShown() ? kCurveColour : kButtonText);
}

void CDlg3DView::OnSave()
{
    if (!m_pView)
        return;
    ShowButtons(false);
    oz::CFileDialogRequest request;
    request.open = false;
    request.filter = oz::toolkit::LoadText(766);
    request.filterIndex = 1;
    request.defaultExt = QStringLiteral("Bmp");
    request.initialFolder = Env().imageFolder ? Env().imageFolder() : QString();
    request.flags = oz::OFN_OVERWRITEPROMPT;
    oz::CFileDialogAnswer answer;
    if (oz::CommonDialogService().File(request, answer) && !answer.paths.isEmpty()) {
        QString path = answer.paths.front();
        if (!QFileInfo(path).fileName().contains(QLatin1Char('.')))
            path += QStringLiteral(".Bmp");
        if (QFileInfo(path).suffix().compare(QStringLiteral("bmp"), Qt::CaseInsensitive) == 0) {
            if (CWnd* main = AfxGetMainWnd())
                main->BringWindowToTop();
            RedrawWindow();
            m_pView->RenderAfterDelay(path);
        }
    }
    ShowButtons(true);
    RedrawWindow();
}

void CDlg3DView::OnCopyCommand()
{
    if (!m_pView)
        return;
    ShowButtons(false);
    if (CWnd* main = AfxGetMainWnd())
        main->BringWindowToTop();
    m_pView->RenderAndRaise();
    ShowButtons(true);
}

void CDlg3DView::OnPrint()
{
    if (!m_pView)
        return;
    ShowButtons(false);
    m_pView->RenderNow();
    if (CWnd* parent = GetParent())
        parent->PostMessage(WM_USER + 6, 3, 0);
}

void CDlg3DView::OnPalette()
{
    if (!m_pView || m_pPalette)
        return;
    const oz::view3d::ColourTable kept = m_pView->ColourTable();
    m_pPalette = new CDlg_PseudoColor(0, 255, false, nullptr);
    m_pPalette->SetDefaultShown(m_defaultShown);
    m_pPalette->SetNotifyWindow(this);
    m_pPalette->SetLoadDefault(false);
    m_pPalette->SetSwapEnds(true);
    m_pPalette->SetPegLevel(PegLevel());
    m_pPalette->SetViewName(m_pImage ? m_pImage->GetName() : QString());
    m_pPalette->SetPresetIndex(m_presetIndex);
    if (m_pPalette->DoModal() == IDOK) {
        m_pPalette->GetColorTable(m_pView->ColourTable().data(), true);
        m_presetIndex = m_pPalette->GetPresetIndex();
        m_defaultShown = m_pPalette->IsDefaultShown();
        m_pView->SceneChanged();
        DrawColourBar(m_pImage && m_pImage->IsNewImage());
        CRect bar = BarRect();
        bar.InflateRect(1, 1);
        RedrawWindow(&bar, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        SavePaletteFile();
    } else {
        m_pView->ColourTable() = kept;
        m_pView->SceneChanged();
    }
    delete m_pPalette;
    m_pPalette = nullptr;
}

void CDlg3DView::OnDesignChanged()
{
    if (!m_pPalette || !m_pView || !m_pPalette->GetSafeHwnd() || !m_pPalette->IsWindowVisible())
        return;
    m_pPalette->GetColorTable(m_pView->ColourTable().data(), true);
    m_pView->SceneChanged();
}

BOOL CDlg3DView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDC_DEFAULT: OnDefault(); return TRUE;
    case IDC_PLAY: OnPlay(); return TRUE;
    case IDC_SAVE: OnSave(); return TRUE;
    case IDC_COPY: OnCopyCommand(); return TRUE;
    case IDC_PRINT: OnPrint(); return TRUE;
    case IDC_PALETTE: OnPalette(); return TRUE;
    case IDC_GRID: OnGrid(); return TRUE;
    default: return CBDialog::OnCommand(wParam, lParam);
    }
}

BOOL CDlg3DView::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == CBitmapSlider::WM_BITMAPSLIDER_MOVING || message == CBitmapSlider::WM_BITMAPSLIDER_MOVED) {
        if (int(wParam) == IDC_ZOOM)
            UpdateZoom();
        else if (int(wParam) == IDC_SCALE)
            UpdateScaleMode();
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    if (message == CDlg_PseudoColor::kDesignChanged) {
        OnDesignChanged();
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    return CBDialog::OnWndMsg(message, wParam, lParam, pResult);
}

void CDlg3DView::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kRotationTimer && m_rotationTimer && m_pView)
        m_pView->RotationStep();
    CBDialog::OnTimer(nIDEvent);
}

void CDlg3DView::OnDestroy()
{
    StopRotation();
    DropView();
    CBDialog::OnDestroy();
}
