/*
 * Shows the measured values of an image series as a bar chart, lets the user pick a bar to open
 * its image, and exports the series as a picture, a spreadsheet or text. SetData fills m_data,
 * painting turns it into the bar rectangles in m_bars, and a click looks up those rectangles to
 * set m_nSelected, which OnLoadImage uses. One index therefore means the same image in the bars,
 * the values and the names. Exports work from m_data and the dialog's headings, not from a copy of
 * the screen.
 */
#include "acquisition/hardware/VideoKinetics.h"

#include "acquisition/hardware/CatalogueEnv.h"
#include "acquisition/hardware/sheet/MiniExcel.h"
#include "acquisition/ui/ToolkitEnv.h"

#include "platform/core/Exceptions.h"
#include "platform/gdi/Dc.h"
#include "platform/services/CommonDialogs.h"
#include "platform/services/Services.h"
#include "platform/ui/WindowDC.h"

#include <QFileInfo>
#include <QImage>

IMPLEMENT_DYNAMIC(CVideoKinetics, CDialog)

CVideoKinetics::CVideoKinetics(CWnd* pOwner) : CDialog(IDD, pOwner), m_pOwnerView(pOwner) {}

CVideoKinetics::~CVideoKinetics()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

// The two windows have separate roles: pOwnerView receives the requests to open an image or define
// an area, while pParent is only the parent of the dialog window.
BOOL CVideoKinetics::Create(CWnd* pOwnerView, CWnd* pParent)
{
    m_pOwnerView = pOwnerView;
    return CDialog::Create(IDD, pParent);
}

void CVideoKinetics::SetData(const std::vector<int32_t>& values, const std::vector<int32_t>& times,
                             const QStringList& names)
{
    // The three arrays keep one length: the shortest decides.
    const size_t n = std::min({values.size(), times.size(), size_t(names.size())});
    // Cutting all three lists to n keeps an index taken from a bar valid in each of them. With 12
    // values, 12 times and 10 names, 10 entries stay and the last two values are dropped.
    m_data.values.assign(values.begin(), values.begin() + std::ptrdiff_t(n));
    m_data.times.assign(times.begin(), times.begin() + std::ptrdiff_t(n));
    m_data.names = names.mid(0, qsizetype(n));
    // The old rectangles no longer match the data; until the next paint fills them again a click
    // hits no bar.
    m_bars.clear();
    // The selection is kept by index, not by name: 7 survives new data with 10 entries, but
    // becomes -1, meaning none, with 5.
    if (m_nSelected >= int(n))
        m_nSelected = -1;
    if (GetSafeHwnd())
        Invalidate();
}

CRect CVideoKinetics::GetChartRect() const
{
    CRect area;
    if (CWnd* frame = GetDlgItem(IDC_CHART)) {
        frame->GetWindowRect(&area);
        ScreenToClient(&area);
    }
    return area;
}

QString CVideoKinetics::Heading(int id) const
{
    const CWnd* control = GetDlgItem(id);
    return control ? control->GetWindowText() : QString();
}

void CVideoKinetics::OnPaint()
{
    CPaintDC dc(this);
    const CRect area = GetChartRect();
    CFont* oldFont = dc.SelectObject(GetFont());
    // The rectangles come from the painter itself, so clicks are tested against exactly what was
    // last drawn.
    m_bars = PaintKineticsChart(dc, area.left, area.top, area.right, area.bottom, m_data);
    dc.SelectObject(oldFont);
}

void CVideoKinetics::OnLButtonDown(UINT nFlags, CPoint point)
{
    for (size_t i = 0; i < m_bars.size(); ++i) {
        const KineticsBar& bar = m_bars[i];
        // Left and top belong to a bar, right and bottom do not, so of two bars spanning 10 to 20
        // and 20 to 30 a click at 20 hits only the second.
        if (point.x < bar.left || point.x >= bar.right || point.y < bar.top || point.y >= bar.bottom)
            continue;
        if (int(i) >= m_data.Count())
            break;
        m_nSelected = int(i);
        if (CWnd* load = GetDlgItem(IDC_LOAD))
            load->ShowWindow(SW_SHOW);
        const QString text = QStringLiteral("%1\r\n%2: %3")
                                 .arg(m_data.names[qsizetype(i)], oz::toolkit::LoadText(841))
                                 .arg(m_data.values[i]);
        SetDlgItemText(IDC_INFO, text);
    }
    CDialog::OnLButtonDown(nFlags, point);
}

void CVideoKinetics::OnLoadImage()
{
    if (m_nSelected < 0 || m_nSelected >= m_data.Count())
        return;
    auto& env = oz::catalogue::Env();
    if (env.openImage)
        env.openImage(m_pOwnerView, m_data.names[m_nSelected]);
}

void CVideoKinetics::OnDefineArea()
{
    // Posted rather than sent, so this click handler has finished before the view reacts, even if
    // the view then closes the chart.
    if (m_pOwnerView && m_pOwnerView->GetSafeHwnd())
        m_pOwnerView->PostMessage(WM_KINETICS_AREA, 2, 0);
}

void CVideoKinetics::OnExport()
{
    oz::CFileDialogRequest request;
    request.open = false;
    request.filter = oz::toolkit::LoadText(836);
    request.filterIndex = 0;
    request.defaultExt = QStringLiteral("*.Bmp");
    request.initialFolder = oz::catalogue::SettingsFolder();
    request.flags = oz::OFN_HIDEREADONLY | oz::OFN_OVERWRITEPROMPT;
    oz::CFileDialogAnswer answer;
    if (!oz::CommonDialogService().File(request, answer) || answer.paths.isEmpty())
        return;
    QString path = answer.paths.first();
    if (!QFileInfo(path).fileName().contains(QLatin1Char('.'))) {
        // The extension of the filter chosen.
        const std::vector<oz::CFileFilter> filters = oz::ParseFileFilter(request.filter);
        // The filter index counts from 1. With three filters an answer of 5 is held at 3 and gives
        // index 2; with none the upper bound stays 1, which keeps the clamp valid, and the size
        // test below then skips the extension.
        const int index = std::clamp(answer.filterIndex, 1, int(std::max<size_t>(filters.size(), 1))) - 1;
        // The leading star of the pattern is cut off, so "*.xls" adds ".xls".
        if (size_t(index) < filters.size() && !filters[size_t(index)].patterns.isEmpty())
            path += filters[size_t(index)].patterns.first().mid(1);
    }
    const QString extension = QStringLiteral(".") + QFileInfo(path).suffix().toUpper();
    if (extension != QStringLiteral(".BMP") && extension != QStringLiteral(".XLS") &&
        extension != QStringLiteral(".TXT"))
        return;
    // Checked before ExportTo, so a series that is too long leaves no partly filled spreadsheet
    // behind.
    if (extension == QStringLiteral(".XLS") && !KineticsSheetFits(m_data)) {
        AfxMessageBox(QStringLiteral("The series has %1 images; a spreadsheet file holds at most %2. Nothing was written.")
                          .arg(m_data.Count())
                          .arg(miniexcel::excelSheet::maxRows - 1),
                      MB_ICONEXCLAMATION);
        return;
    }
    if (!ExportTo(path) && extension != QStringLiteral(".XLS"))
        AfxMessageBox(QStringLiteral("The file %1 could not be written.").arg(path), MB_ICONEXCLAMATION);
}

bool CVideoKinetics::ExportTo(const QString& path)
{
    const QString extension = QFileInfo(path).suffix().toUpper();
    const QString time = Heading(IDC_TIME_HEADING), value = Heading(IDC_VALUE_HEADING);
    if (extension == QStringLiteral("BMP")) {
        // Brings the window up to date at once, before the picture is drawn separately from the
        // same data.
        RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_INVALIDATE | RDW_ERASE);
        return WritePicture(path);
    }
    if (extension == QStringLiteral("XLS"))
        return SaveKineticsSheet(path, m_data, time, value);
    if (extension == QStringLiteral("TXT"))
        return SaveKineticsText(path, m_data, time, value);
    return false;
}

// The picture: the dialog's client area from the top left of the value
// heading to the bottom right of the time heading, without the buttons,
// drawn afresh as the window shows it.
bool CVideoKinetics::WritePicture(const QString& path)
{
    CWnd* valueText = GetDlgItem(IDC_VALUE_HEADING);
    CWnd* timeText = GetDlgItem(IDC_TIME_HEADING);
    if (!valueText || !timeText)
        return false;
    // The layout holds client coordinates throughout, so both headings are converted from screen
    // coordinates to match the chart rectangle.
    KineticsPictureLayout layout;
    valueText->GetWindowRect(&layout.valueHeading);
    ScreenToClient(&layout.valueHeading);
    timeText->GetWindowRect(&layout.timeHeading);
    ScreenToClient(&layout.timeHeading);
    layout.chart = GetChartRect();
    const QImage picture =
        RenderKineticsPicture(layout, m_data, Heading(IDC_VALUE_HEADING), Heading(IDC_TIME_HEADING), GetFont());
    return !picture.isNull() && SaveKineticsPicture(path, picture);
}

BOOL CVideoKinetics::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (int(LOWORD(wParam))) {
    case IDC_LOAD: OnLoadImage(); return TRUE;
    case IDC_EXPORT: OnExport(); return TRUE;
    case IDC_DEFINE_AREA: OnDefineArea(); return TRUE;
    default: break;
    }
    return CDialog::OnCommand(wParam, lParam);
}
