#include "acquisition/document/CapturePanels.h"

#include "acquisition/document/ImageControlForm.h"
#include "acquisition/document/ImageOpList.h"
#include "acquisition/document/ImageViewAcquisitionUtil.h"
#include "acquisition/ui/SuperTooltip.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "platform/resources/Resources.h"
#include "platform/ui/WindowDC.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <tuple>

IMPLEMENT_DYNAMIC(CDlgHome, CBDialog)
IMPLEMENT_DYNAMIC(CDlgCapture, CBDialog)
IMPLEMENT_DYNAMIC(CDlgSidePanel, CBDialog)

namespace {

constexpr UINT kTransparentColour = 147, kTextColour = 456;

bool CameraReady()
{
    return oz::acqview::Facade().IsCameraReady();
}

std::unique_ptr<CFont> ArialFont(int pixels, bool bold)
{
    LOGFONT lf{};
    lf.SetFaceName(QStringLiteral("Arial"));
    lf.lfHeight = -pixels;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfQuality = ANTIALIASED_QUALITY;
    auto font = std::make_unique<CFont>();
    if (!font->CreateFontIndirect(&lf))
        return nullptr;
    return font;
}

CRect ChildRect(CWnd& parent, CWnd& child)
{
    CRect rc;
    child.GetWindowRect(&rc);
    parent.ScreenToClient(&rc);
    return rc;
}

} // namespace

void StyleFaceButton(CButtonST& button, UINT bitmap, COLORREF text, int fontPixels, bool bold)
{
    const COLORREF key = oz::toolkit::SkinColour(kTransparentColour);
    button.SetBitmaps(bitmap, key, bitmap, key);
    button.SetFlat(TRUE, FALSE);
    button.SetCaptionOverFace(true);
    button.SetNoBorder(true);
    button.SetTransparentBackground(true);
    for (int i : {CButtonST::BTNST_COLOR_FG_IN, CButtonST::BTNST_COLOR_FG_OUT, CButtonST::BTNST_COLOR_FG_FOCUS})
        button.SetColor(i, text, FALSE);
    button.SetOwnFont(fontPixels, bold, false, QStringLiteral("Arial"));
}

// ================================================================ home banner

CDlgHome::CDlgHome(CWnd* pParent) : CBDialog(IDD, pParent, 220) {}

CDlgHome::~CDlgHome()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

void CDlgHome::DoDataExchange(CDataExchange* pDX)
{
    CBDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TITLE, m_btnTitle);
}

BOOL CDlgHome::Create(CWnd* pParent)
{
    if (!CBDialog::Create(IDD, pParent))
        return FALSE;
    StyleTitleButton(m_btnTitle, 338);
    return TRUE;
}

QString CDlgHome::TitleOf(int mode)
{
    switch (mode) {
    case 1: return oz::toolkit::LoadText(589);
    case 2: return oz::toolkit::LoadText(591);
    case 3: return oz::toolkit::LoadText(590);
    default: return QString();
    }
}

void CDlgHome::SetMode(int mode)
{
    if (!m_btnTitle.GetSafeHwnd())
        return;
    const QString title = TitleOf(mode);
    m_btnTitle.SetWindowText(title);
    m_btnTitle.SetCaptionIndent(title.size() <= 10 ? 50 : 10);
    m_btnTitle.Invalidate(TRUE);
}

BOOL CDlgHome::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_TITLE)
        return TRUE;   // the title plate does nothing
    return CBDialog::OnCommand(wParam, lParam);
}

// ================================================================ capture panel

CDlgCapture::CDlgCapture(CWnd* pParent) : CBDialog(IDD, pParent, 220) {}

CDlgCapture::~CDlgCapture()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

void CDlgCapture::DoDataExchange(CDataExchange* pDX)
{
    CBDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_AUTO, m_btnAuto);
    DDX_Control(pDX, IDC_MANUAL, m_btnManual);
    DDX_Control(pDX, IDC_SERIAL, m_btnSerial);
}

BOOL CDlgCapture::Create(CWnd* pParent)
{
    if (!CBDialog::Create(IDD, pParent))
        return FALSE;
    SetBackgroundMode(0);
    SetBackgroundBitmap(341);
    m_bCameraHints = CameraReady();
    const COLORREF text = oz::toolkit::SkinColour(kTextColour);
    int top = ChildRect(*this, m_btnAuto).top;
    for (CButtonST* button : {&m_btnAuto, &m_btnManual, &m_btnSerial}) {
        StyleFaceButton(*button, 195, text, 20, false);
        // Stacked from the top without gaps, each at its own height.
        const CRect rc = ChildRect(*this, *button);
        button->MoveWindow(rc.left, top, rc.Width(), rc.Height());
        top += rc.Height();
    }
    m_pHintFont = ArialFont(20, false);
    // The tool tips: header, body and picture; Auto and Serial only with a
    // camera ready now, and for good.
    m_pTips = std::make_unique<CXSuperTooltip>();
    if (m_pTips->Create(this)) {
        const auto tip = [](uint32_t header, uint32_t body, UINT picture) {
            return CXSuperTooltip::SInfo{oz::toolkit::LoadText(header), oz::toolkit::LoadText(body), picture};
        };
        if (m_bCameraHints)
            m_pTips->AddTool(&m_btnAuto, tip(243, 244, 193));
        m_pTips->AddTool(&m_btnManual, tip(247, 248, 613));
        if (m_bCameraHints)
            m_pTips->AddTool(&m_btnSerial, tip(245, 246, 612));
    } else {
        m_pTips.reset();
    }
    return TRUE;
}

BOOL CDlgCapture::PreTranslateMessage(MSG* pMsg)
{
    if (m_pTips && m_pTips->RelayEvent(pMsg))
        return TRUE;
    return CBDialog::PreTranslateMessage(pMsg);
}

LRESULT CDlgCapture::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == CXSuperTooltip::WM_TOOLTIP_CLICK) {
        // A click on a shown tip acts as on the button under it.
        const CPoint at{int(wParam), int(lParam)};
        for (CButtonST* button : {&m_btnAuto, &m_btnManual, &m_btnSerial}) {
            if (!button->GetSafeHwnd())
                continue;
            CRect rc;
            button->GetWindowRect(&rc);
            if (rc.PtInRect(at)) {
                Click(UINT(button->GetDlgCtrlID()));
                break;
            }
        }
        return 0;
    }
    return CBDialog::WindowProc(message, wParam, lParam);
}

WPARAM CDlgCapture::CodeOf(UINT id, bool cameraReady)
{
    switch (id) {
    case IDC_AUTO: return cameraReady ? 4 : 0;
    case IDC_MANUAL: return cameraReady ? 3 : 25;
    case IDC_SERIAL: return cameraReady ? 5 : 0;
    default: return 0;
    }
}

void CDlgCapture::Click(UINT id)
{
    const WPARAM code = CodeOf(id, CameraReady());
    if (code != 0)
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_PANEL_FUNCTION, code, 0);
}

BOOL CDlgCapture::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && (id == IDC_AUTO || id == IDC_MANUAL || id == IDC_SERIAL)) {
        Click(id);
        return TRUE;
    }
    return CBDialog::OnCommand(wParam, lParam);
}

void CDlgCapture::ShowControls(bool show)
{
    if (!GetSafeHwnd())
        return;
    for (CButtonST* button : {&m_btnAuto, &m_btnManual, &m_btnSerial})
        ShowWindowIfChanged(button, show ? SW_SHOW : SW_HIDE);
    if (!CameraReady()) {
        ShowWindowIfChanged(&m_btnAuto, SW_HIDE);
        ShowWindowIfChanged(&m_btnSerial, SW_HIDE);
        m_btnManual.SetWindowText(oz::toolkit::LoadText(454));
    } else {
        m_btnManual.SetWindowText(QStringLiteral("Manual exposure  >"));
    }
    Invalidate(TRUE);
}

void CDlgCapture::OnPaint()
{
    CPaintDC dc(this);
    if (CameraReady() || !m_btnManual.GetSafeHwnd())
        return;
    // "Tovix only" above the Manual button, centred on it.
    const QString hint = oz::toolkit::LoadText(830);
    CFont* old = m_pHintFont ? dc.SelectObject(m_pHintFont.get()) : nullptr;
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(oz::toolkit::SkinColour(kTextColour));
    const CSize size = dc.GetTextExtent(hint);
    const CRect manual = ChildRect(*this, m_btnManual);
    CRect rc(manual.left, manual.top - 20 - size.cy, manual.right, manual.top - 20);
    dc.DrawText(hint, &rc, DT_CENTER | DT_SINGLELINE | DT_TOP);
    if (old)
        dc.SelectObject(old);
}

// ================================================================ work sides

CDlgSidePanel::CDlgSidePanel(UINT nIDTemplate, int panel, CWnd* pParent)
    : CBDialog(nIDTemplate, pParent, 220), m_nTemplate(nIDTemplate), m_nPanel(panel)
{
}

CDlgSidePanel::~CDlgSidePanel()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CDlgSidePanel::Create(CWnd* pParent)
{
    if (!CBDialog::Create(m_nTemplate, pParent))
        return FALSE;
    SetBackgroundMode(0);
    SetBackgroundBitmap(341);
    return TRUE;
}

CButtonST* CDlgSidePanel::TakeButton(UINT id)
{
    auto button = std::make_unique<CButtonST>();
    if (!SubclassDlgItem(id, button.get()))
        return nullptr;
    m_buttons.emplace_back(id, std::move(button));
    return m_buttons.back().second.get();
}

CButtonST* CDlgSidePanel::Button(UINT id)
{
    for (auto& [buttonId, button] : m_buttons)
        if (buttonId == id)
            return button.get();
    return nullptr;
}

void CDlgSidePanel::TakeTitlePlate(UINT id)
{
    if (CButtonST* title = TakeButton(id)) {
        StyleTitleButton(*title, 201);
        title->SetCaptionOffset(0);   // the plate is one line high: its caption sits on it
        title->DrawTransparent();     // the side's picture around the plate (and without one)
    }
}

void CDlgSidePanel::SetToggleFace(UINT id, bool on)
{
    CButtonST* button = Button(id);
    if (!button)
        return;
    std::erase(m_on, id);
    if (on)
        m_on.push_back(id);
    // The pressed face; the toolkit's toggle face where the program has none.
    UINT bitmap = on ? 391 : 382;
    if (on && oz::res::LoadBitmapResource(bitmap).isNull())
        bitmap = 392;
    const COLORREF key = oz::toolkit::SkinColour(kTransparentColour);
    button->SetBitmaps(bitmap, key, bitmap, key);
    if (button->GetSafeHwnd())
        button->Invalidate();
}

bool CDlgSidePanel::IsToggleOn(UINT id) const
{
    return std::find(m_on.begin(), m_on.end(), id) != m_on.end();
}

QString CDlgSidePanel::GetTitle() const
{
    // The control form's workflow captions.
    switch (m_nPanel) {
    case 1: return QStringLiteral("EDIT");
    case 2: return QStringLiteral("PUBLISH");
    case 3: return QStringLiteral("ANALYSIS");
    case 4: return QStringLiteral("PROCESSING");
    default: return QString();
    }
}

void CDlgSidePanel::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    rc.top += 12;
    std::unique_ptr<CFont> font = ArialFont(16, true);
    CFont* old = font ? dc.SelectObject(font.get()) : nullptr;
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(44, 62, 86));
    dc.DrawText(GetTitle(), &rc, DT_CENTER | DT_SINGLELINE | DT_TOP);
    if (old)
        dc.SelectObject(old);
}

void CDlgEdit::InvalidateEditButtons(int brightness, int contrast)
{
    m_nBrightness = brightness;
    m_nContrast = contrast;
    // The sliders go back to the image's values (a refused change leaves them there).
    SetSliderPos(IDC_BRIGHTNESS, brightness);
    SetSliderPos(IDC_CONTRAST, contrast);
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

QString CDlgEdit::HistoryLine(const CImageOpRecord& record)
{
    const auto text = [](uint32_t number) { return oz::toolkit::LoadText(number); };
    const auto withValue = [&text](uint32_t number, const QString& value) {
        return QStringLiteral("%1 (%2)").arg(text(number), value);
    };
    switch (record.m_kind) {
    case kOpPseudoColor: {
        if (record.m_value >= 400)
            return text(348) + QLatin1Char(' ') + QString::asprintf("%d nm", int(record.m_value));
        static constexpr uint32_t kPalettes[] = {233, 234, 235, 236, 237, 260, 238, 614};
        const bool known = record.m_value >= 0 && record.m_value < int32_t(std::size(kPalettes));
        return text(348) + QLatin1Char(' ') + (known ? text(kPalettes[record.m_value]) : QString());
    }
    case kOpInversion: return text(349);
    case kOpRotation:
        return QStringLiteral("%1 (%2\u00B0)")
            .arg(text(350), QString::asprintf("%8.2f", double(record.m_value) / 100.0));
    case kOpRotate90:
    case kOpRotate90Back: return withValue(350, QStringLiteral("90\u00B0"));
    case kOpMirrorHorizontal: return text(351);
    case kOpMirrorVertical: return text(352);
    case kOpBrightness: return withValue(353, QStringLiteral("%1%").arg(record.m_value));
    case kOpContrast: return withValue(354, QStringLiteral("%1%").arg(record.m_value));
    case kOpCrop:
        return withValue(359, QString::asprintf("%d,%d,%d,%d", int(record.m_rect.left), int(record.m_rect.top),
                                                int(record.m_rect.right), int(record.m_rect.bottom)));
    case kOpBackground: return withValue(574, QString::number(record.m_value));
    case kOpArtefacts:
    case kOpFlatField: {
        const QString& stored = record.m_text;
        const ushort last = stored.isEmpty() ? 0 : stored.back().unicode();
        const QString head = stored.left(stored.size() - 1);
        if (record.m_kind == kOpArtefacts)
            return withValue(643, head + text(last != 0 ? 639 : 640));
        return withValue(645, head + text(last == 1 ? 647 : 646));
    }
    default:
        // A step of a later kind keeps its own line, so that the line
        // numbers stay the undo counts.
        return QStringLiteral("(%1)").arg(int(record.m_kind));
    }
}

QStringList CDlgEdit::HistoryLines(CImageOpList& steps)
{
    QStringList lines;
    CImageOpRecord* record = nullptr;
    for (bool more = steps.GetFirst(record); more && record; more = steps.GetNext(record))
        lines.prepend(HistoryLine(*record));
    return lines;
}

// ================================================================ post-processing side

namespace {

struct SPostTool
{
    UINT id;
    WPARAM code;
};
// In the order a click on a tool tip is tested against the buttons.
constexpr SPostTool kPostTools[] = {
    {CDlgPostProcess::IDC_MERGE_MARKER, 12},      {CDlgPostProcess::IDC_MULTIPLEX, 13},
    {CDlgPostProcess::IDC_BIOLUMINESCENCE, 14},   {CDlgPostProcess::IDC_SUBTRACT_BACKGROUND, 15},
    {CDlgPostProcess::IDC_SUBTRACT_IMAGE, 16},    {CDlgPostProcess::IDC_UNMIXING, 17},
    {CDlgPostProcess::IDC_PASTE_MARKER, 18},      {CDlgPostProcess::IDC_FLAT_FIELD, 21},
    {CDlgPostProcess::IDC_ARTIFACTS, 22},
};
constexpr size_t kTooltipTools = 7;   // the tool tips cover the first seven

} // namespace

void CDlgSidePanel::EvenCaptionSizes(const std::vector<CButtonST*>& buttons)
{
    const LOGFONT* smallest = nullptr;
    for (CButtonST* button : buttons)
        if (CFont* font = button->GetOwnFont()) {
            const LOGFONT& lf = font->GetLogFont();
            if (!smallest || std::abs(lf.lfHeight) < std::abs(smallest->lfHeight))
                smallest = &lf;
        }
    if (!smallest)
        return;
    const LOGFONT chosen = *smallest;
    for (CButtonST* button : buttons)
        if (CFont* font = button->GetOwnFont(); font && std::abs(font->GetLogFont().lfHeight) != std::abs(chosen.lfHeight))
            button->SetOwnFont(chosen);
}

CDlgPostProcess::CDlgPostProcess(CWnd* pParent) : CDlgSidePanel(427, 4, pParent) {}

CDlgPostProcess::~CDlgPostProcess()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

WPARAM CDlgPostProcess::CodeOf(UINT id)
{
    for (const SPostTool& tool : kPostTools)
        if (tool.id == id)
            return tool.code;
    return 0;
}

BOOL CDlgPostProcess::OnInitDialog()
{
    CDlgSidePanel::OnInitDialog();
    TakeTitlePlate(IDC_TITLE);
    std::vector<CButtonST*> tools;
    for (const SPostTool& tool : kPostTools)
        if (CButtonST* button = TakeButton(tool.id)) {
            StyleToggleButton(*button, false, false);
            if (tool.id != IDC_UNMIXING)   // hidden
                tools.push_back(button);
        }
    EvenCaptionSizes(tools);
    // The two group headers: the icon, then the text from the icon's right edge.
    // An icon grows to its picture; one taller than its header row rises so
    // that it ends above the group's first tool (the single-image picture is
    // larger than its row), and the text stays level with its middle.
    const COLORREF header = oz::toolkit::SkinColour(226);
    constexpr int kClearance = 2;
    for (auto [icon, text, bitmap, first] : {std::tuple{IDC_MULTIPLE_ICON, IDC_MULTIPLE, 586u, IDC_MERGE_MARKER},
                                             std::tuple{IDC_SINGLE_ICON, IDC_SINGLE, 587u, IDC_SUBTRACT_BACKGROUND}}) {
        CButtonST* iconButton = TakeButton(icon);
        CButtonST* textButton = TakeButton(text);
        if (iconButton) {
            StyleButton(*iconButton, header, 0, bitmap, 14);
            if (CWnd* tool = GetDlgItem(int(first))) {
                const CRect i = ChildRect(*this, *iconButton), below = ChildRect(*this, *tool);
                const int overlap = i.bottom + kClearance - below.top;
                if (overlap > 0)
                    iconButton->MoveWindow(i.left, std::max(int(i.top) - overlap, 0), i.Width(), i.Height());
            }
        }
        if (textButton) {
            StyleButton(*textButton, header, 0, 0, 14);
            if (iconButton) {
                const CRect i = ChildRect(*this, *iconButton), t = ChildRect(*this, *textButton);
                const int top = i.Height() > t.Height() ? int(i.top) + (i.Height() - t.Height()) / 2 : int(t.top);
                textButton->MoveWindow(i.right, top, std::max(t.right - i.right, 1), t.Height());
            }
        }
    }
    if (CButtonST* unmixing = Button(IDC_UNMIXING))
        unmixing->ShowWindow(SW_HIDE);
    // The tool tips of the tools (spectral unmixing has none).
    struct STip
    {
        UINT id;
        uint32_t header, body;
        UINT picture;
    };
    static constexpr STip kTips[] = {
        {IDC_MERGE_MARKER, 174, 555, 431},   {IDC_PASTE_MARKER, 553, 561, 436},
        {IDC_MULTIPLEX, 175, 556, 432},      {IDC_BIOLUMINESCENCE, 177, 557, 433},
        {IDC_SUBTRACT_IMAGE, 551, 559, 437}, {IDC_SUBTRACT_BACKGROUND, 554, 558, 434},
        {IDC_FLAT_FIELD, 628, 631, 626},     {IDC_ARTIFACTS, 630, 632, 627},
    };
    m_pTips = std::make_unique<CXSuperTooltip>();
    if (m_pTips->Create(this)) {
        for (const STip& tip : kTips)
            if (CButtonST* button = Button(tip.id))
                m_pTips->AddTool(button, {oz::toolkit::LoadText(tip.header), oz::toolkit::LoadText(tip.body), tip.picture});
    } else {
        m_pTips.reset();
    }
    return TRUE;
}

BOOL CDlgPostProcess::PreTranslateMessage(MSG* pMsg)
{
    if (m_pTips && m_pTips->RelayEvent(pMsg))
        return TRUE;
    return CDlgSidePanel::PreTranslateMessage(pMsg);
}

void CDlgPostProcess::Post(UINT id)
{
    const WPARAM code = CodeOf(id);
    if (code != 0)
        if (CWnd* parent = GetParent())
            parent->PostMessage(WM_PANEL_FUNCTION, code, 0);
}

BOOL CDlgPostProcess::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && (CodeOf(id) != 0 || id == IDC_TITLE || id == IDC_MULTIPLE ||
                                         id == IDC_SINGLE || id == IDC_MULTIPLE_ICON || id == IDC_SINGLE_ICON)) {
        Post(id);
        return TRUE;
    }
    return CDlgSidePanel::OnCommand(wParam, lParam);
}

LRESULT CDlgPostProcess::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TOOLTIP_CLICK) {
        const CPoint at{int(wParam), int(lParam)};
        for (size_t i = 0; i < kTooltipTools; ++i) {
            CButtonST* button = Button(kPostTools[i].id);
            if (!button || !button->GetSafeHwnd())
                continue;
            CRect rc;
            button->GetWindowRect(&rc);
            if (rc.PtInRect(at)) {
                Post(kPostTools[i].id);
                break;
            }
        }
        return 0;
    }
    return CDlgSidePanel::WindowProc(message, wParam, lParam);
}

void CDlgPostProcess::SetToolButtonState(UINT id, bool on)
{
    if (Button(id) && CodeOf(id) != 0)
        SetToggleFace(id, on);
}

bool CDlgPostProcess::IsToolButtonOn(UINT id) const
{
    return IsToggleOn(id);
}

void CDlgPostProcess::OnPaint()
{
    CPaintDC dc(this);   // the title plate names the side
}
