#include "analysis/workspace/ResultExport.h"

#include "acquisition/image/BaseDib.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/shell/SplitterFrames.h"
#include "analysis/tools/AnalysisTexts.h"
#include "analysis/tools/DBase.h"
#include "analysis/tools/GridModel.h"
#include "analysis/tools/SpreadsheetExport.h"
#include "analysis/workspace/FormImageView.h"
#include "analysis/workspace/FormResView.h"
#include "platform/core/File.h"
#include "platform/core/SafeSave.h"
#include "platform/services/CommonDialogs.h"

#include <QFileInfo>

namespace lanix {

namespace {

void PutLe16(QByteArray& out, uint32_t v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

void PutLe32(QByteArray& out, uint32_t v)
{
    PutLe16(out, v & 0xFFFF);
    PutLe16(out, v >> 16);
}

uint32_t GetLe32(const QByteArray& in, int at)
{
    if (at + 4 > in.size())
        return 0;
    return uint32_t(uint8_t(in[at])) | uint32_t(uint8_t(in[at + 1])) << 8 | uint32_t(uint8_t(in[at + 2])) << 16 |
           uint32_t(uint8_t(in[at + 3])) << 24;
}

QString CsvSeparator()
{
    ISpreadsheetDesktop& desktop = SpreadsheetDesktop();
    const QString section = QStringLiteral("File Excel");
    if (!desktop.IniHasSection(section))
        return QStringLiteral(";");
    return desktop.IniGetString(QStringLiteral("SEPERATOR"), section);
}

bool ExportGrid(CFormResView& pane, ResultFileKind kind, const QString& path)
{
    if (kind == ResultFileKind::Rtf) {
        CKDGrid& grid = pane.Grid();
        const CCellRange previous = grid.GetSelectedCellRange();
        const CCellID focus = grid.GetFocusCell();
        const bool ok = grid.ExportAllToRtf(path);
        grid.SetSelectedRange(previous);
        grid.SetFocusCell(focus.row, focus.col);
        return ok;
    }
    CGridModel model;
    pane.ReadGrid(model);
    switch (kind) {
    case ResultFileKind::Spreadsheet: return ExportExcel(model, path, path);
    case ResultFileKind::Text: return WriteGridAsText(model, path);
    case ResultFileKind::DBase: return WriteGridAsDbf(model, path);
    case ResultFileKind::Csv: return WriteGridAsCsv(model, path, CsvSeparator());
    default: return false;
    }
}

} // namespace

ResultFileKind ResultFileKindOf(const QString& path)
{
    static const struct
    {
        const char* extension;
        ResultFileKind kind;
    } kinds[] = {{".XLS", ResultFileKind::Spreadsheet}, {".CSV", ResultFileKind::Csv}, {".TXT", ResultFileKind::Text},
                 {".RTF", ResultFileKind::Rtf},         {".DBF", ResultFileKind::DBase}, {".BMP", ResultFileKind::Bitmap}};
    for (const auto& k : kinds)
        if (path.endsWith(QLatin1String(k.extension), Qt::CaseInsensitive))
            return k.kind;
    return ResultFileKind::None;
}

QString CompleteResultPath(const QString& path, const QString& defaultExtension)
{
    if (path.contains(QLatin1Char('.')))
        return path;
    QString extension = defaultExtension;
    while (extension.startsWith(QLatin1Char('*')) || extension.startsWith(QLatin1Char('.')))
        extension.remove(0, 1);
    return path + QLatin1Char('.') + extension;
}

QString ResultFilter(const CFormResView& pane, QString* defaultExtension)
{
    const bool picture = pane.GetContent() != CFormResView::kGrid;
    if (defaultExtension)
        *defaultExtension = picture ? QStringLiteral("*.Bmp") : QStringLiteral("*.Xls");
    return LoadText(picture ? 296 : 295);
}

bool ExportResultPane(CFormResView& pane, const QString& path)
{
    const ResultFileKind kind = ResultFileKindOf(path);
    switch (kind) {
    case ResultFileKind::None: return false;
    case ResultFileKind::Bitmap: return pane.SavePicture(path);
    default: return ExportGrid(pane, kind, path);
    }
}

bool RunResultExport(CFormResView& pane)
{
    CGelmoraApp* app = GetGelmoraApp();
    oz::CFileDialogRequest request;
    request.open = false;
    request.flags = oz::OFN_OVERWRITEPROMPT | oz::OFN_HIDEREADONLY;
    request.filterIndex = 1;
    request.filter = ResultFilter(pane, &request.defaultExt);
    if (app)
        request.initialFolder = app->GetImageFolder();
    if (const auto* doc = dynamic_cast<const CImageDoc*>(pane.GetDocument()))
        request.fileName = doc->SuggestedFileName(request.defaultExt);
    oz::CFileDialogAnswer answer;
    if (!oz::CommonDialogService().File(request, answer) || answer.paths.isEmpty())
        return false;
    const QString path = CompleteResultPath(answer.paths.front(), request.defaultExt);
    const bool written = ExportResultPane(pane, path);
    // The chosen folder is kept as written: folder names are case-sensitive here.
    if (app)
        app->RememberFolderOf(path);
    return written;
}

bool WriteBitmapFile(CBaseDib& image, const QString& path)
{
    CMemFile mem;
    image.WriteDIB(mem);
    const QByteArray dib = mem.Data();
    if (dib.size() < 40)
        return false;
    const uint32_t headerSize = GetLe32(dib, 0);
    const uint32_t bitCount = GetLe32(dib, 12) >> 16;
    uint32_t colours = GetLe32(dib, 32);
    if (colours == 0 && bitCount <= 8)
        colours = 1u << bitCount;
    const uint32_t offset = 14 + headerSize + 4 * colours;
    if (headerSize < 40 || offset > uint32_t(14 + dib.size()))
        return false;
    QByteArray file("BM");
    PutLe32(file, uint32_t(14 + dib.size()));
    PutLe32(file, 0);
    PutLe32(file, offset);
    file.append(dib);
    return SaveFileSafely(path, [&](CFile& out) { out.Write(file.constData(), size_t(file.size())); });
}

// The analysis window's result export (WM_USER+9 with 254): what the frame's
// result pane shows.
void CFormImageView::ExportResults()
{
    auto* frame = dynamic_cast<CImageSplitter*>(GetParentFrame());
    if (CFormResView* pane = frame ? frame->GetResultView() : nullptr)
        RunResultExport(*pane);
}

} // namespace lanix
