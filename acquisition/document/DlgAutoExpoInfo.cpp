/*
 * Runs a modal dialog that shows a proposed exposure time for editing, next to a thumbnail of the
 * test image and a gauge of its grey level. Ask() fills the members, runs the dialog and turns its
 * result into an answer. OnInitDialog() spreads the time over three fields and works out the
 * rectangles that OnPaint() later draws into; OnOK() puts the fields together again. The members
 * must be set before DoModal(), since the controls are filled from them once, at the start.
 */
#include "acquisition/document/DlgAutoExpoInfo.h"

#include "acquisition/document/AcquisitionModesEnv.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/hardware/PanelHost.h"
#include "acquisition/image/Dib.h"
#include "acquisition/ui/RectTracker.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "platform/ui/Controls.h"
#include "platform/ui/WindowDC.h"

#include <QRect>

#include <algorithm>

IMPLEMENT_DYNAMIC(CDlgAutoExpoInfo, CBDialog)

namespace {

COLORREF Skin(uint32_t number)
{
    return oz::toolkit::SkinColour(number);
}

constexpr int kGaugeWidth = 100, kGaugeHeight = 25;

} // namespace

CDlgAutoExpoInfo::CDlgAutoExpoInfo(CWnd* pParent) : CBDialog(IDD, pParent, 220) {}

CDlgAutoExpoInfo::~CDlgAutoExpoInfo() = default;

oz::document::SAutoExpoAnswer CDlgAutoExpoInfo::Ask(const oz::document::SAutoExpoInfo& info, CImagesDoc* doc,
                                                    CWnd* parent)
{
    CDlgAutoExpoInfo dlg(parent);
    // The numeric level is parsed from the text. A text that is no number gives 0, and the gauge
    // then shows its minimum.
    dlg.SetImageInfo(info.calculatedText, info.maxLevelText, info.maxLevelText.toInt());
    dlg.m_nExposureMs = info.proposedMs;
    dlg.m_nFullScale = info.fullScale;
    dlg.m_pDocument = doc;
    const int result = int(dlg.DoModal());
    oz::document::SAutoExpoAnswer answer;
    // Any other result, such as the -1 of a dialog that could not be created, counts as a cancel.
    // The time handed back is then still the proposal, because only OnOK() changes it.
    answer.result = (result == IDOK || result == kDefineArea) ? result : IDCANCEL;
    answer.chosenMs = dlg.m_nExposureMs;
    return answer;
}

void CDlgAutoExpoInfo::SetImageInfo(const QString& name, const QString& levelText, int level)
{
    (void)name;
    m_strMaxLevel = levelText;
    m_nMaxLevel = level;
}

void CDlgAutoExpoInfo::SplitTime(int32_t ms, int& minutes, int& seconds, int& tenths)
{
    // 83450 ms becomes 1 minute, 23 seconds and 4 tenths. The last 50 ms are dropped, so accepting
    // the proposal without an edit gives 83400 ms.
    minutes = ms / 60000;
    seconds = (ms - minutes * 60000) / 1000;
    tenths = (ms - minutes * 60000 - seconds * 1000) / 100;
}

int CDlgAutoExpoInfo::GaugePercent(int level, int fullScale)
{
    // The product is formed in 64 bits so that a large level cannot overflow. Level 1024 of 4096
    // gives 25; level 100 gives 2, which is raised to 10. A full scale of 0 or less counts as 100
    // percent, which avoids a division by zero.
    const int64_t percent = fullScale > 0 ? std::min<int64_t>(int64_t(level) * 100 / fullScale, 100) : 100;
    return int(std::clamp<int64_t>(percent, 10, 100));
}

void CDlgAutoExpoInfo::DoDataExchange(CDataExchange* pDX)
{
    CBDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_GAUGE, m_bar);
    // The eight texts must keep consecutive ids from IDC_FIRST_STATIC on; the level text has an id
    // of its own and takes the ninth place.
    for (int i = 0; i < 8; ++i)
        DDX_Control(pDX, int(IDC_FIRST_STATIC) + i, m_statics[size_t(i)]);
    DDX_Control(pDX, IDC_LEVEL_TEXT, m_statics[8]);
}

BOOL CDlgAutoExpoInfo::OnInitDialog()
{
    CBDialog::OnInitDialog();
    SetBackgroundMode(5);
    SetBackgroundBitmap(452);
    m_areaPen.CreatePen(PS_SOLID, 1, Skin(391));
    if (CWnd* frame = GetDlgItem(IDC_THUMBNAIL)) {
        // The hidden frame only marks the place. Its rectangle is kept in client coordinates, as
        // both the painting and AreaOnThumbnail() need it.
        frame->GetWindowRect(&m_thumbnailRect);
        ScreenToClient(&m_thumbnailRect);
        frame->ShowWindow(SW_HIDE);   // the thumbnail is painted in its place
    }
    SetDlgItemText(IDC_LEVEL_TEXT, m_strMaxLevel);
    const struct {
        UINT spin, edit;
        int upper;
    } spins[] = {{IDC_MINUTES_SPIN, IDC_MINUTES, 120}, {IDC_SECONDS_SPIN, IDC_SECONDS, 59}, {IDC_TENTHS_SPIN, IDC_TENTHS, 9}};
    int parts[3] = {0, 0, 0};
    SplitTime(m_nExposureMs, parts[0], parts[1], parts[2]);
    for (int i = 0; i < 3; ++i) {
        if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(int(spins[i].spin)))) {
            spin->SetRange32(0, spins[i].upper);
            spin->SetBuddy(GetDlgItem(int(spins[i].edit)));
            spin->SetPos32(parts[i]);
        }
        // Written outside the test for the spin control, so the field is filled even when that
        // control is not found.
        SetDlgItemInt(int(spins[i].edit), UINT(parts[i]));
    }
    // The gauge: a frame of 100 x 25 pixels, the bar one pixel inside it.
    if (CWnd* gauge = GetDlgItem(IDC_GAUGE)) {
        CRect r;
        gauge->GetWindowRect(&r);
        ScreenToClient(&r);
        m_gaugeRect = CRect(r.left, r.top, r.left + kGaugeWidth, r.top + kGaugeHeight);
        const int inner = m_gaugeRect.Width() - 2;
        // The frame is 100 wide, so inner is 98; at 25 percent the bar is 98 * 25 / 100 = 24
        // pixels wide.
        const int width = std::max(inner * GaugePercent(m_nMaxLevel, m_nFullScale) / 100, 1);
        m_bar.SetBitmaps(717, Skin(147));
        m_bar.MoveWindow(m_gaugeRect.left + 1, m_gaugeRect.top + 1, width, m_gaugeRect.Height() - 2, TRUE);
    }
    return TRUE;
}

CRect CDlgAutoExpoInfo::AreaOnThumbnail() const
{
    CRect thumb = m_thumbnailRect;
    const CKDAreaRectTracker* tracker = m_pDocument ? m_pDocument->GetAutoExpoAreaTracker() : nullptr;
    int width = 0, height = 0;
    if (tracker && m_pDocument->GetImageCount() > 0) {
        // An image whose size cannot be read is treated like a missing one: the area then becomes
        // the whole thumbnail less 3 pixels on each side.
        try {
            m_pDocument->GetCurrentImageSize(width, height);
        } catch (const CException&) {
            width = height = 0;
        }
    }
    if (!tracker || width <= 0 || height <= 0) {
        thumb.DeflateRect(3, 3);
        return thumb;
    }
    const RECT& area = tracker->GetRect();
    // Each axis has its own factor, because the image is stretched to fill the thumbnail. With a
    // 100 x 100 thumbnail at (10, 10) and a 1000 x 1000 image, an area from 200 to 600 maps to 20
    // to 60, moves to 30 to 70, and starts at 32 after the shift below.
    const float fx = float(thumb.Width()) / float(width), fy = float(thumb.Height()) / float(height);
    CRect out(int(float(area.left) * fx), int(float(area.top) * fy), int(float(area.right) * fx),
              int(float(area.bottom) * fy));
    out.OffsetRect(thumb.left, thumb.top);
    out.left += 2;
    out.top += 2;
    return out;
}

void CDlgAutoExpoInfo::OnPaint()
{
    CPaintDC dc(this);
    // The gauge's frame.
    CGdiObject* oldBrush = dc.SelectStockObject(NULL_BRUSH);
    // The null brush stays selected until the end, so this frame and the area's rectangle are
    // outlines that do not cover what is inside them.
    dc.Rectangle(&m_gaugeRect);
    // The test image.
    if (m_pDocument && m_pDocument->GetImageCount() > 0 && !m_thumbnailRect.IsRectEmpty()) {
        if (CImageDoc* image = m_pDocument->GetCurrentImage())
            if (CDib* dib = image->GetDib())
                dib->Paint(&dc, QRect(m_thumbnailRect.left, m_thumbnailRect.top, m_thumbnailRect.Width(),
                                      m_thumbnailRect.Height()),
                           false);
    }
    // The measurement area over it.
    CPen* oldPen = dc.SelectObject(&m_areaPen);
    const CRect area = AreaOnThumbnail();
    dc.Rectangle(&area);
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
    // The texts stand on the background (our statics keep the pixels they
    // were made over, so the background is painted under them once).
    if (!m_bStaticsOnBackground) {
        // Set before the loop, so that a paint caused by the repainting does not start it again.
        m_bStaticsOnBackground = true;
        for (CTransparentStatic& text : m_statics)
            oz::panel::RepaintOverBackground(*this, text);
    }
}

void CDlgAutoExpoInfo::OnOK()
{
    BOOL ok = FALSE;
    const int minutes = int(GetDlgItemInt(IDC_MINUTES, &ok, TRUE));
    const int seconds = int(GetDlgItemInt(IDC_SECONDS, &ok, TRUE));
    const int tenths = int(GetDlgItemInt(IDC_TENTHS, &ok, TRUE));
    // Summed in 64 bits, since a large minute count would overflow an int. 1, 23 and 4 give 83400
    // ms; three zeros or unreadable fields give the minimum of 100 ms.
    const int64_t ms = int64_t(minutes) * 60000 + int64_t(seconds) * 1000 + int64_t(tenths) * 100;
    m_nExposureMs = int32_t(std::clamp<int64_t>(ms, 100, INT32_MAX));
    EndDialog(IDOK);
}

BOOL CDlgAutoExpoInfo::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    // This way out does not read the time fields, so an edited time is not taken over.
    if (id == IDC_DEFINE_AREA || id == UINT(kDefineArea)) {
        EndDialog(kDefineArea);
        return TRUE;
    }
    if (id == IDC_GAUGE)
        return TRUE;   // the gauge's bar is no button for the user
    return CBDialog::OnCommand(wParam, lParam);
}
