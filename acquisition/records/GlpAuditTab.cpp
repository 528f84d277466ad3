#include "acquisition/records/GlpAuditTab.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/records/AuditRecord.h"
#include "acquisition/records/AuditTrailReport.h"
#include "acquisition/records/ImageRecord.h"
#include "acquisition/records/RecordServices.h"

#include "platform/ui/Printing.h"
#include "platform/ui/WindowDC.h"

#include <QDateTime>

#include <algorithm>

IMPLEMENT_DYNAMIC(CDlgGLPCFR21_Audit, CBDialog)

namespace {

constexpr int kColumnWidths[8] = {120, 150, 150, 100, 80, 80, 80, 80};
constexpr int kPrintWidth = 1200, kTitleWidth = 1100;

} // namespace

CDlgGLPCFR21_Audit::CDlgGLPCFR21_Audit(CWnd* pParent) : CBDialog(IDD, pParent, 220) {}

BOOL CDlgGLPCFR21_Audit::OnInitDialog()
{
    CBDialog::OnInitDialog();
    CRect rc;
    GetClientRect(&rc);
    m_grid.Create(rc, this, IDC_GRID);
    m_printGrid.Create(CRect(0, 0, 10, 10), this, IDC_PRINT_GRID, WS_CHILD);
    return TRUE;
}

void CDlgGLPCFR21_Audit::SetUpGrids()
{
    const int actions = m_pAudit ? m_pAudit->GetActionList().GetCount() : 0;
    CRect rc;
    GetClientRect(&rc);
    m_grid.MoveWindow(0, 0, rc.Width(), rc.Height());
    for (CKDGrid* grid : {&m_grid, &m_printGrid}) {
        grid->SetEditable(false);
        grid->EnableSelection(false);
    }
    m_grid.SetColumnCount(8);
    m_grid.SetRowCount(actions + 1);
    m_grid.SetFixedRowCount(1);
    const QStringList header = CAuditTrailReport::HeaderCells();
    for (int c = 0; c < 8; ++c) {
        m_grid.SetItemText(0, c, header.value(c));
        m_grid.SetItemFormat(0, c, DT_CENTER);
        m_grid.SetColumnWidth(c, kColumnWidths[c]);
    }
    m_printGrid.SetFixedRowCount(0);
    m_printGrid.SetColumnCount(1);
    m_printGrid.SetColumnWidth(0, kPrintWidth);
    m_printGrid.SetRowCount(actions + 1);
    m_printFont = m_grid.GetDefaultFont();
    m_printFont.lfWeight = FW_BOLD;
    m_printFont.lfCharSet = 0;
    m_printFont.lfPitchAndFamily = FIXED_PITCH;
    m_printFont.SetFaceName(QStringLiteral("Courier"));
}

QString CDlgGLPCFR21_Audit::PrintTitle(const QString& text)
{
    QString title = QLatin1Char(' ') + text + QLatin1Char(' ');
    CClientDC dc(&m_grid);
    // Bounded: a device that measures nothing still ends.
    for (int i = 0; i < 200 && dc.GetTextExtent(title).cx < kTitleWidth; ++i)
        title = QLatin1Char('/') + title + QLatin1Char('/');
    return title;
}

void CDlgGLPCFR21_Audit::FillGrids()
{
    if (!m_pAudit)
        return;
    const CAuditTrailReport report(*m_pAudit, m_pEdited, m_strDocument, m_strOperator);
    // The grid: one row per action, every value whole (a column is as wide as
    // its longest action's text), then the signatures in full (they run on
    // over the columns to the right).
    std::vector<QStringList> rows = report.ActionRows();
    for (int c = 0; c < 8; ++c) {
        int width = kColumnWidths[c];
        for (const QStringList& row : rows)
            width = std::max(width, int(row.value(c).size()) * 7 + 8);
        m_grid.SetColumnWidth(c, width);
    }
    for (const QString& line : report.SignatureLines())
        rows.push_back({RecordText(881), QString(), line});
    m_grid.SetRowCount(int(rows.size()) + 1);
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < 8; ++c) {
            m_grid.SetItemText(r + 1, c, rows[size_t(r)].value(c));
            if (c >= 3)
                m_grid.SetItemFormat(r + 1, c, DT_RIGHT);
        }

    // The print: heading, the image's row, the header and action lines in the
    // fixed-pitch print font, the signatures and the current information.
    int fixedPitch = 0;
    const QStringList lines = report.PrintRows([this](const QString& text) { return PrintTitle(text); }, &fixedPitch);
    m_printGrid.SetRowCount(int(lines.size()));
    int width = kPrintWidth;
    for (const QString& line : lines)
        width = std::max(width, int(line.size()) * 8);
    m_printGrid.SetColumnWidth(0, width);
    const int firstFixed = CAuditTrailReport::kPrintHeaderRow;
    for (int r = 0; r < int(lines.size()); ++r) {
        m_printGrid.SetItemText(r, 0, lines[r]);
        if (r >= firstFixed && r < firstFixed + fixedPitch)
            m_printGrid.SetItemFont(r, 0, &m_printFont);
    }
    m_printGrid.SetRowHeight(2, kImageRowHeight);
    if (m_pImage) {
        CBaseDib* image = m_pImage;
        m_printGrid.SetItemPicture(2, 0, [image](CDC& dc, const CRect& cell) {
            const int w = image->GetWidth(), h = image->GetHeight();
            if (w <= 0 || h <= 0)
                return;
            const int height = cell.Height() - 2;
            image->Paint(&dc, QRect(cell.left + 1, cell.top + 1, int(int64_t(height) * w / h), height), false);
        });
    } else {
        m_printGrid.SetItemPicture(2, 0, {});
    }
}

void CDlgGLPCFR21_Audit::Refill()
{
    m_grid.SetRowCount(0);
    m_printGrid.SetRowCount(0);
    SetUpGrids();
    FillGrids();
}

bool CDlgGLPCFR21_Audit::ExportToFile(const QString& path, const CImageRecord& edited)
{
    if (!m_pAudit)
        return false;
    return CAuditTrailReport(*m_pAudit, &edited, m_strDocument, m_strOperator)
        .ExportToFile(path, QDateTime::currentSecsSinceEpoch());
}

bool CDlgGLPCFR21_Audit::PrintAuditTrail(const CImageRecord& edited)
{
    // The print shows the edits not yet kept; the audit record is not touched.
    m_pEdited = &edited;
    Refill();
    SetWindowText(RecordText(548));
    CPrintInfo info;
    const bool printed = m_printGrid.Print(&info);
    m_pEdited = nullptr;
    return printed;
}

void CDlgGLPCFR21_Audit::OnLButtonDown(UINT nFlags, CPoint point)
{
    CBDialog::OnLButtonDown(nFlags, point);
    if (CWnd* window = GetParent())
        DragByCaption(*this, *window, point);
}
