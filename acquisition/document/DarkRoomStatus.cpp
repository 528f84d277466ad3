/*
 * Shows the cabinet's lighting and acquisition state in two buttons: a picture with a caption, and
 * a text of several lines. Update() gathers the facade's answers into an SLighting, lets
 * ChooseLighting() turn them into a bitmap and caption number, and then builds the summary line by
 * line. Pictures and texts are set only when they differ from the last ones, so m_nBitmap and
 * m_strCaption must match what the button shows. Create() has to make the window first, because
 * Update() returns at once without one.
 */
#include "acquisition/document/DarkRoomStatus.h"

#include "acquisition/document/AcquisitionEnv.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageFrameHost.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImageViewAcquisitionUtil.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "platform/gdi/Dc.h"

IMPLEMENT_DYNAMIC(CDarkRoomStatus, CBDialog)

namespace {

constexpr UINT kMagenta = RGB(255, 0, 255);

QString Text(uint32_t number)
{
    return oz::toolkit::LoadText(number);
}

// The image view whose acquisition the summary describes: the one beside
// the pane, else the program's active one.
CImageView* ViewFor(CWnd& panel)
{
    // The nearest image frame ends the search even when it has no view in its pane; the active
    // view is then used, not that of a frame further out.
    for (CWnd* w = panel.GetParent(); w; w = w->GetParent())
        if (auto* frame = DYNAMIC_DOWNCAST(CImageFrame, w)) {
            if (CImageView* view = frame->GetImageViewPane())
                return view;
            break;
        }
    return ImageFrameHost().GetActiveImageView();
}

} // namespace

void CSummaryButton::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    CDC* dc = lpDrawItemStruct->hDC;
    CRect rc = lpDrawItemStruct->rcItem;
    rc.DeflateRect(4, 2);
    // Without an own font the DC keeps its current one, and old stays null so that nothing is
    // selected back at the end.
    CFont* old = GetOwnFont() ? dc->SelectObject(GetOwnFont()) : nullptr;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(GetColor(BTNST_COLOR_FG_OUT));
    QString text = GetWindowText();
    // The summary is joined with CR LF; reduced to LF, each break reaches DrawText as a single
    // character.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // DT_NOPREFIX draws an ampersand in a filter name as it is instead of underlining the next
    // letter.
    dc->DrawText(text, &rc, DT_LEFT | DT_TOP | DT_NOPREFIX);
    if (old)
        dc->SelectObject(old);
}

CDarkRoomStatus::CDarkRoomStatus() : CBDialog(IDD, nullptr, 220) {}

CDarkRoomStatus::~CDarkRoomStatus()
{
    // The window goes while the button members still exist; by the time the base destructor runs
    // they are already destroyed.
    if (GetSafeHwnd())
        DestroyWindow();
}

void CDarkRoomStatus::DoDataExchange(CDataExchange* pDX)
{
    CBDialog::DoDataExchange(pDX);
    // DDX_Control attaches the members to the dialog's controls. Before that they have no window,
    // which is what GetSummaryText() tests.
    DDX_Control(pDX, IDC_LIGHTING, m_btnLighting);
    DDX_Control(pDX, IDC_SUMMARY, m_btnSummary);
}

BOOL CDarkRoomStatus::Create(CWnd* pParent, bool layout)
{
    if (!CBDialog::Create(IDD, pParent))
        return FALSE;
    SetBackgroundMode(50);
    SetBackgroundBitmap(341);
    // All three states get the same colour, so the texts do not change under the mouse or with the
    // focus.
    for (int i : {CButtonST::BTNST_COLOR_FG_IN, CButtonST::BTNST_COLOR_FG_OUT, CButtonST::BTNST_COLOR_FG_FOCUS}) {
        m_btnLighting.SetColor(i, oz::toolkit::SkinColour(456), FALSE);
        m_btnSummary.SetColor(i, oz::toolkit::SkinColour(380), FALSE);
    }
    m_btnLighting.SetOwnFont(11, true, false);
    m_btnSummary.SetOwnFont(11, true, false);
    m_btnSummary.SetLeftAlignedCaption(true);
    m_btnSummary.SetNoBorder(true);
    m_btnSummary.SetTransparentBackground(true);
    m_btnLighting.SetNoBorder(true);
    m_btnLighting.SetTransparentBackground(true);
    Update();
    if (layout) {
        // These are screen coordinates, but only widths and heights are taken from them, so no
        // conversion is needed. With a lighting button 100 wide the summary starts at x = 101, and
        // it is made 50 wider than in the template.
        CRect lighting, summary;
        m_btnLighting.GetWindowRect(&lighting);
        m_btnSummary.GetWindowRect(&summary);
        m_btnLighting.MoveWindow(0, 0, lighting.Width(), lighting.Height());
        m_btnSummary.MoveWindow(lighting.Width() + 1, 0, summary.Width() + 50, summary.Height());
    }
    return TRUE;
}

// Each pick() overwrites the one before, so the order of the blocks is their priority. A managed
// table of type 3 that is on gives 589/609; if epi1 is on as well and epi4 is not, 598/605
// replaces it. When no rule applies, the defaults of SChoice remain.
CDarkRoomStatus::SChoice CDarkRoomStatus::ChooseLighting(const SLighting& s)
{
    SChoice c;
    const auto pick = [&c](UINT bitmap, UINT caption) { c.bitmap = bitmap, c.caption = caption; };
    // a. The transilluminator or the light table.
    if (s.transReadable && s.transOn) {
        if (!s.managed)
            pick(590, 601);
        else if (s.tableType == 3)
            pick(589, 609);
        else if (s.tableType == 4)
            pick(616, s.mousePadSetting ? 865 : 609);
        else if (s.tableType == 6)
            pick(616, 864);
        else if (s.tableType == 7)
            pick(616, 865);
        else
            pick(590, s.firmware28x ? 508 : 601);
    }
    // b to d. The epi lights.
    if (s.epiReadable && s.epi1)
        s.managed && !s.epi4 ? pick(598, 605) : pick(591, 602);
    // epi3 is tested before epi2, so with both on epi2 decides: managed, 595/604 gives way to
    // 597/605.
    if (s.epiReadable && s.epi3)
        s.managed ? pick(595, 604) : pick(594, 603);
    if (s.epiReadable && s.epi2)
        s.managed ? pick(597, 605) : pick(595, 604);
    // e. The colour epi module's sources.
    if (s.uvEpiReadable && s.sourcesReadable && s.uvEpiOn) {
        // This block goes by the stored table type, while the transilluminator rules above use
        // tableType.
        const bool table4 = s.storedTableType == 4;
        // Only one source counts, in the order 1, 3, 2. Source 1 with module kind 2 and stored
        // table type 2 gives 694/606. A module kind outside 1 to 3 leaves the earlier choice
        // standing.
        if (s.source1) {
            if (s.epiModuleKind == 1)
                pick(601, 687);
            else if (s.epiModuleKind == 2)
                pick(table4 ? 601 : 694, table4                    ? 607
                                         : s.storedTableType == 1 ? 607
                                         : s.storedTableType == 2 ? 606
                                         : s.storedTableType == 3 ? 608
                                                                  : 686);
            else if (s.epiModuleKind == 3)
                pick(601, 607);
        } else if (s.source3) {
            if (s.epiModuleKind == 1)
                pick(698, 686);
            else if (s.epiModuleKind == 2)
                pick(table4 ? 609 : 696, table4 ? 608 : 691);
            else if (s.epiModuleKind == 3)
                pick(609, 608);
        } else if (s.source2) {
            if (s.epiModuleKind == 1)
                pick(600, 688);
            else if (s.epiModuleKind == 2)
                pick(table4 ? 698 : 700, table4 ? 686 : 690);
            else if (s.epiModuleKind == 3)
                pick(600, 606);
        }
    }
    // f. Auxiliary power.
    if (s.uvEpiReadable && s.uvEpiOn && !s.sourcesReadable && !s.managed)
        pick(616, 208);
    // g. The light table's bit.
    if (s.uvEpiReadable && s.bit3Readable && s.bit3)
        pick(589, 609);
    return c;
}

QString CDarkRoomStatus::ShortenFilterName(QString name)
{
    // Each pass drops the last word. "Orange filter 590 nm wide" has 25 characters and is cut at
    // its last blank to "Orange filter 590 nm", exactly 20. A long name without a blank leaves the
    // loop and is cut hard below.
    while (name.size() > 20) {
        const qsizetype blank = name.lastIndexOf(QLatin1Char(' '));
        if (blank < 0)
            break;
        name.truncate(blank);
    }
    if (name.size() > 20)
        name.truncate(20);
    return name;
}

QString CDarkRoomStatus::BinningText(int code)
{
    // Codes 3 to 6 share text 192 and add the factor, so code 4 gives that text followed by "3x3".
    // An unknown code falls back to text 189.
    switch (code) {
    case 0: return Text(191);
    case 1: return Text(193);
    case 2: return Text(194);
    case 3: return QStringLiteral("%1 2x2").arg(Text(192));
    case 4: return QStringLiteral("%1 3x3").arg(Text(192));
    case 5: return QStringLiteral("%1 4x4").arg(Text(192));
    case 6: return QStringLiteral("%1 8x8").arg(Text(192));
    default: return Text(189);
    }
}

QString CDarkRoomStatus::GetSummaryText() const
{
    return m_btnSummary.GetSafeHwnd() ? m_btnSummary.GetWindowText() : QString();
}

void CDarkRoomStatus::Update()
{
    if (!GetSafeHwnd())
        return;
    CCarte& carte = oz::acqview::Facade();
    // Tested before the idle check, so that the buttons are hidden even while a controller frame
    // is pending.
    if (!carte.HasLightBoard()) {
        m_btnLighting.ShowWindow(SW_HIDE);
        m_btnSummary.ShowWindow(SW_HIDE);
        return;
    }
    if (!carte.IsControllerIdle())
        return;   // a controller frame is pending: keep the last state
    ShowWindowIfChanged(&m_btnLighting, SW_SHOW);
    ShowWindowIfChanged(&m_btnSummary, SW_SHOW);
    CImageView* view = ViewFor(*this);
    // True only with a view, which is why the sensitivity line below may use view without testing
    // it again.
    const bool running = view && view->IsAcquisitionRunning();
    auto& env = oz::document::AcquisitionEnv();

    // The lighting picture and its caption.
    SLighting s;
    int value1 = 0, value2 = 0;
    // value1 and value2 only receive what the call hands back; the choice does not use them.
    s.transReadable = carte.GetTransilluminatorState(s.transOn, value1, value2);
    s.managed = carte.HasLightingControl();
    s.tableType = carte.GetLightTableType();
    s.mousePadSetting = env.mousePadTable();
    s.firmware28x = carte.IsControllerFirmware28x();
    s.epiReadable = carte.GetEpiLightState(s.epi1, s.epi2, s.epi3, s.epi4);
    s.uvEpiReadable = carte.GetUvEpiState(s.uvEpiOn);
    bool available = false;
    s.sourcesReadable = carte.GetUvEpiSources(available, s.source1, s.source2, s.source3);
    s.epiModuleKind = carte.GetEpiModuleKind();
    s.storedTableType = carte.GetStoredTableType();
    s.bit3Readable = carte.GetLightingBit3(s.bit3);
    const SChoice choice = ChooseLighting(s);
    // ChooseLighting() returns no bitmap 0, so the 0 set at the start or by ForgetLightingBitmap()
    // makes the next update style the picture.
    if (choice.bitmap != m_nBitmap) {
        m_nBitmap = choice.bitmap;
        m_btnLighting.SetBitmaps(choice.bitmap, kMagenta, choice.bitmap, kMagenta);
        m_btnLighting.SetFlat(TRUE, FALSE);
    }
    if (choice.caption != 0) {
        const QString caption = Text(choice.caption);
        if (caption != m_strCaption) {
            m_strCaption = caption;
            m_btnLighting.SetWindowText(caption);
        }
    }

    // The seven lines of the summary.
    QStringList lines;
    CAcqProtocol* protocol = oz::acqview::Protocol();
    lines << Text(protocol && protocol->GetAcquisitionKind() != 0 ? 331 : 332);
    // A line that does not apply is added as an empty string, so that the lines after it keep
    // their places.
    lines << (running || carte.GetFilterSlotCount() == 4 ? ShortenFilterName(env.filterName(carte.GetFilterPosition()))
                                                          : QString());
    lines << (running && carte.IsControllerConnected()
                  ? QStringLiteral("%1 %2").arg(Text(513), carte.GetLensDescription())
                  : QString());
    QString sensitivity;
    if (running && protocol) {
        const int mode = view->GetAcquisitionMode();
        // Modes 0 and 2 take the sensitivity from the preview group, other modes from the second
        // group.
        const bool preview = mode == 0 || mode == 2;
        sensitivity = BinningText(oz::acqview::Group(*protocol, preview).sensitivity);
    }
    lines << sensitivity;
    QString tray;
    if (s.managed && !s.firmware28x) {
        // The tray is asked for only while no acquisition runs. During one, m_nTray repeats the
        // last known position; its initial 0 leads to the default text.
        if (!running) {
            bool refresh = false;
            int position = carte.GetTrayPosition(refresh);
            if (position == 5 && s.tableType == 0)
                position = 7;
            m_nTray = uint8_t(position);
        }
        switch (m_nTray) {
        case 1: tray = Text(503); break;
        case 2: tray = Text(504); break;
        case 3: tray = Text(505); break;
        case 4: tray = Text(506); break;
        default: tray = Text(s.mousePadSetting ? 863 : 508); break;
        }
    }
    lines << tray;
    QString door;
    if (env.whiteLightAllowed()) {
        // This refresh also acts on the cabinet: each update that finds the door closed calls
        // SwitchAuxiliary(false).
        if (carte.IsDoorClosed(false, 0)) {
            door = Text(275);
            carte.SwitchAuxiliary(false);
        } else {
            door = Text(274);
        }
    }
    lines << door;
    lines << Text(carte.IsSpotDriverReady() ? 594 : 595);
    QString summary;
    for (const QString& line : lines)
        summary += line + QStringLiteral("\r\n");
    // Comparing the whole text first spares the button a needless repaint when nothing has
    // changed.
    if (summary != m_btnSummary.GetWindowText())
        m_btnSummary.SetWindowText(summary);
}

BOOL CDarkRoomStatus::OnEraseBkgnd(CDC* pDC)
{
    const BOOL result = CBDialog::OnEraseBkgnd(pDC);
    // The buttons have transparent backgrounds, so once the panel's background is erased they must
    // be drawn over it again.
    if (IsWindowVisible()) {
        m_btnLighting.Invalidate(TRUE);
        m_btnSummary.Invalidate(TRUE);
    }
    return result;
}

void CDarkRoomStatus::OnMouseMove(UINT nFlags, CPoint point)
{
    // 220 is the same value that the constructor passes to the base class.
    FadeTo(220);
    CBDialog::OnMouseMove(nFlags, point);
}

void CDarkRoomStatus::OnLButtonDown(UINT, CPoint point)
{
    // The base class is not called: the click on the panel serves only for dragging it.
    DragByCaption(*this, *this, point);
}
