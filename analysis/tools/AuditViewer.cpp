#include "analysis/tools/AuditViewer.h"

#include "analysis/tools/GlpViewer.h"
#include "analysis/tools/GridModel.h"
#include "analysis/tools/SpreadsheetExport.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/records/AuditConfig.h"
#include "acquisition/records/AuditJournal.h"
#include "acquisition/records/AuditRecord.h"
#include "acquisition/records/AuditTools.h"
#include "acquisition/records/AuditTrailReport.h"

#include "platform/core/Codepage.h"
#include "platform/core/File.h"
#include "platform/core/SafeSave.h"
#include "platform/services/CommonDialogs.h"
#include "platform/services/Services.h"
#include "platform/ui/Printing.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

namespace lanix {

IMPLEMENT_DYNAMIC(CCFR21_ViewData, CDialog)

namespace {

QString ArchiveCheckText(CCFR21_ImageRecord::ArchiveCheck check)
{
    using C = CCFR21_ImageRecord::ArchiveCheck;
    switch (check) {
    case C::Verified: return QStringLiteral("intact: the last save journalled for this file");
    case C::NoHash: return QStringLiteral("NOT VERIFIED: written without a content hash");
    case C::Edited: return QStringLiteral("NOT INTACT: the contents do not match their hash");
    case C::NotJournalled: return QStringLiteral("NOT INTACT: not a save journalled for this file");
    case C::Outdated: return QStringLiteral("NOT INTACT: an earlier save of this file");
    case C::Unreadable: break;
    }
    return QStringLiteral("NOT INTACT: unreadable");
}

// The actions as a table: the eight headings, then one row per action.
CGridModel ActionModel(const std::vector<QStringList>& rows)
{
    const QStringList header = CAuditTrailReport::HeaderCells();
    CGridModel model;
    model.SetShape(int(rows.size()) + 1, int(header.size()), 1, 0);
    for (int c = 0; c < int(header.size()); ++c)
        model.SetText(0, c, header[c], CGridModel::Align::Centre);
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < int(header.size()); ++c)
            model.SetText(r + 1, c, rows[size_t(r)].value(c), CGridModel::Align::Left);
    return model;
}

// A heading of the export: CR LF, the title with a blank each side centred in
// a line of 80 characters filled with "/", then two CR LF.
QString ExportHeading(const QString& title)
{
    const QString middle = QLatin1Char(' ') + title + QLatin1Char(' ');
    const int left = std::max(0, int(80 - middle.size()) / 2);
    QString line = QString(left, QLatin1Char('/')) + middle;
    if (line.size() < 80)
        line += QString(80 - line.size(), QLatin1Char('/'));
    return QStringLiteral("\r\n") + line + QStringLiteral("\r\n\r\n");
}

void FillGrid(CKDGrid& grid, const QStringList& header, const std::vector<QStringList>& rows)
{
    grid.SetEditable(false);
    grid.SetColumnCount(int(header.size()));
    grid.SetRowCount(int(rows.size()) + 1);
    grid.SetFixedRowCount(1);
    for (int c = 0; c < int(header.size()); ++c) {
        grid.SetItemText(0, c, header[c]);
        // Every value is readable whole: a column is as wide as its longest text.
        int width = int(header[c].size()) * 7 + 12;
        for (const QStringList& row : rows)
            width = std::max(width, int(row.value(c).size()) * 7 + 12);
        grid.SetColumnWidth(c, width);
    }
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < int(header.size()); ++c)
            grid.SetItemText(r + 1, c, rows[size_t(r)].value(c));
}

} // namespace

CCFR21_ViewData::CCFR21_ViewData(int kind, CWnd* pParent) : CDialog(IDD, pParent), m_nKind(kind) {}

CCFR21_ViewData::~CCFR21_ViewData() = default;

void CCFR21_ViewData::SetData(CCFR21_ImageRecord* record, const QString& documentPath)
{
    m_pRecord = record;
    m_strDocument = documentPath;
}

QString CCFR21_ViewData::CaptionFor(const QString& user, const QString& first, const QString& second)
{
    if (first.isEmpty() && second.isEmpty())
        return user;
    return QStringLiteral("%1 (%2 %3)").arg(user, first, second);
}

std::vector<QStringList> CCFR21_ViewData::FileRows(const QString& auditFolder, const QString& documentPath)
{
    std::vector<QStringList> rows;
    if (!auditFolder.isEmpty()) {
        for (const SAuditJournalFile& file : AuditFolderJournals(auditFolder)) {
            const SJournalReport report = VerifyAuditJournal(file, AuditConfig().siteKey);
            QString text = report.Describe().trimmed();
            text.replace(QLatin1Char('\n'), QStringLiteral("; "));
            rows.push_back({file.path, text});
        }
    }
    if (documentPath.endsWith(QStringLiteral(".CFR"), Qt::CaseInsensitive)) {
        CCFR21_ImageRecord record;
        CBaseDib image;
        rows.push_back({documentPath, ArchiveCheckText(record.OpenArchive(documentPath, &image, auditFolder))});
    }
    return rows;
}

BOOL CCFR21_ViewData::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (!m_strCaption.isEmpty())
        SetWindowText(m_strCaption);
    PlaceGrid(m_actions, IDC_ACTIONS);
    PlaceGrid(m_files, IDC_FILES);
    // The date fields start at the first and the last day of the trail.
    if (m_pRecord && m_pRecord->m_actions.GetCount() > 0) {
        const auto dayOf = [this](int i) {
            return QDateTime::fromSecsSinceEpoch(m_pRecord->m_actions.GetAt(i)->m_time).date();
        };
        SetDlgItemText(IDC_FROM, dayOf(0).toString(QStringLiteral("dd/MM/yyyy")));
        SetDlgItemText(IDC_TO, dayOf(m_pRecord->m_actions.GetCount() - 1).toString(QStringLiteral("dd/MM/yyyy")));
    }
    FillGrids();
    if (CWnd* current = GetDlgItem(IDC_CURRENT_GLP))
        current->EnableWindow(m_pRecord != nullptr);
    return TRUE;
}

void CCFR21_ViewData::PlaceGrid(CKDGrid& grid, int id)
{
    CRect rc(0, 0, 10, 10);
    if (CWnd* placeholder = GetDlgItem(id)) {
        placeholder->GetWindowRect(&rc);
        ScreenToClient(&rc);
        placeholder->DestroyWindow();
    }
    grid.Create(rc, this, UINT(id));
}

void CCFR21_ViewData::FillGrids()
{
    FillActionGrid();
    FillGrid(m_files, {QStringLiteral("Audit file"), QStringLiteral("Check")}, FileRows(m_strAuditFolder, m_strDocument));
}

void CCFR21_ViewData::FillActionGrid()
{
    if (m_actions.GetSafeHwnd()) {
        FillGrid(m_actions, CAuditTrailReport::HeaderCells(), ActionRows());
        m_actions.Invalidate();
    }
}

bool CCFR21_ViewData::SDateFilter::Accepts(int64_t time) const
{
    if (!on)
        return true;
    const QDate day = QDateTime::fromSecsSinceEpoch(time).date();
    return (!from.isValid() || day >= from) && (!to.isValid() || day <= to);
}

QDate CCFR21_ViewData::ParseDay(const QString& text)
{
    const QString t = text.trimmed();
    QDate day = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
    if (!day.isValid())
        day = QDate::fromString(t, QStringLiteral("d/M/yyyy"));
    if (!day.isValid())
        day = QDate::fromString(t, Qt::ISODate);
    return day;
}

void CCFR21_ViewData::SetDateFilter(const SDateFilter& filter)
{
    m_filter = filter;
    FillActionGrid();
}

void CCFR21_ViewData::ReadDateFilter()
{
    SDateFilter filter;
    if (auto* check = dynamic_cast<CButton*>(GetDlgItem(IDC_FILTER)))
        filter.on = check->GetCheck() == BST_CHECKED;
    filter.from = ParseDay(GetDlgItemText(IDC_FROM));
    filter.to = ParseDay(GetDlgItemText(IDC_TO));
    SetDateFilter(filter);
}

std::vector<QStringList> CCFR21_ViewData::ActionRows() const
{
    std::vector<QStringList> rows;
    if (!m_pRecord)
        return rows;
    const std::vector<QStringList> all = CAuditTrailReport(*m_pRecord, nullptr, m_strDocument, QString()).ActionRows();
    for (int i = 0; i < int(all.size()) && i < m_pRecord->m_actions.GetCount(); ++i)
        if (m_filter.Accepts(m_pRecord->m_actions.GetAt(i)->m_time))
            rows.push_back(all[size_t(i)]);
    return rows;
}

BOOL CCFR21_ViewData::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_EXPORT: OnExport(); return TRUE;
        case IDC_PRINT: Print(); return TRUE;
        case IDC_ORIGINAL_GLP: ShowGlp(true); return TRUE;
        case IDC_CURRENT_GLP: ShowGlp(false); return TRUE;
        case IDC_FILTER: ReadDateFilter(); return TRUE;
        default: break;
        }
    }
    if (HIWORD(wParam) == EN_CHANGE && (LOWORD(wParam) == IDC_FROM || LOWORD(wParam) == IDC_TO)) {
        ReadDateFilter();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CCFR21_ViewData::ShowGlp(bool original)
{
    if (!m_pRecord)
        return;
    ShowGLPViewer(original ? m_pRecord->m_acquisition.record : m_pRecord->m_current.record, CRect(), this);
}

QByteArray CCFR21_ViewData::ExportText(int64_t now) const
{
    std::vector<QStringList> actions;
    QString report;
    if (m_pRecord) {
        actions = ActionRows();
        report = m_pRecord->m_current.record.ReportText(true);
    }
    QString head = QStringLiteral("\r\n");
    head += QStringLiteral("Document name: ") + QFileInfo(m_strDocument).fileName() + QStringLiteral("\r\n");
    head += QStringLiteral("Date/hour: ") + CAuditTrailReport::DateText(now) + QStringLiteral("\r\n");
    head += QStringLiteral("\r\n");
    head += ExportHeading(QStringLiteral("CFR21 Audit Trail"));
    return ToAnsi(head) + AuditGridTextTable(ActionModel(actions)) +
           ToAnsi(ExportHeading(QStringLiteral("CURRENT GLP DATA")) + report);
}

bool CCFR21_ViewData::ExportTo(const QString& path, int64_t now)
{
    bool saved;
    if (path.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive)) {
        saved = WriteGridAsBiff(ActionModel(ActionRows()), path);
    } else {
        const QByteArray bytes = ExportText(now);
        saved = SaveFileSafely(path, [&](CFile& file) { file.Write(bytes.constData(), size_t(bytes.size())); });
    }
    if (!saved) {
        oz::CMessageBoxRequest box;
        box.text = QStringLiteral("File could not be opened!");
        box.caption = m_strSoftware;
        box.type = MB_OK | MB_ICONWARNING;
        oz::ShowMessageBox(box);
    }
    return saved;
}

void CCFR21_ViewData::OnExport()
{
    oz::CFileDialogRequest request;
    request.open = false;
    request.filter = QStringLiteral("Text file (*.txt)|*.txt|Spreadsheet (*.xls)|*.xls||");
    request.defaultExt = QStringLiteral("txt");
    request.flags = oz::OFN_HIDEREADONLY | oz::OFN_OVERWRITEPROMPT;
    oz::CFileDialogAnswer answer;
    if (!oz::CommonDialogService().File(request, answer) || answer.paths.isEmpty())
        return;
    QString path = answer.paths.front();
    if (QFileInfo(path).suffix().isEmpty())
        path += answer.filterIndex == 2 ? QStringLiteral(".xls") : QStringLiteral(".txt");
    ExportTo(path, QDateTime::currentSecsSinceEpoch());
}

bool CCFR21_ViewData::Print()
{
    CPrintInfo info;
    info.m_strTitle = m_strSoftware;
    return m_actions.Print(&info);
}

} // namespace lanix
