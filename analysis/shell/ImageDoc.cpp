#include "analysis/shell/ImageDoc.h"

#include "analysis/shell/LoadOldData.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/image/DibOpen.h"
#include "acquisition/image/HandOverPaste.h"
#include "acquisition/image/ImportImage.h"
#include "acquisition/image/MemFileBuffer.h"
#include "acquisition/processing/Gradient.h"
#include "acquisition/records/DataExchange.h"
#include "acquisition/records/LoginDialogs.h"
#include "acquisition/records/RecordServices.h"
#include "acquisition/records/Signing.h"
#include "analysis/od_colony/ColCntAnalyse.h"
#include "analysis/shell/AnalysisFile.h"
#include "analysis/shell/AnalysisViews.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/MainFrame.h"
#include "analysis/shell/PaletteBlock.h"
#include "analysis/shell/SplitterFrames.h"
#include "analysis/workspace/Analyse.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/core/SafeSave.h"
#include "platform/services/CommonDialogs.h"
#include "platform/services/Services.h"
#include "platform/ui/WindowDC.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRect>

#include <algorithm>
#include <numeric>
#include <functional>
#include <utility>
#include <vector>

namespace lanix {

IMPLEMENT_DYNCREATE(CImageDoc, CDocument)

namespace {

bool EndsWithCfr(const QString& path) { return path.right(3).compare(QStringLiteral("CFR"), Qt::CaseInsensitive) == 0; }

bool AuditModeNow()
{
    CGelmoraApp* app = GetGelmoraApp();
    return app && app->IsAuditMode();
}

// An image block holds at most 2 GiB of pixels: no larger file is an image
// this program can hold. An analysis file holds its image and the analysis.
constexpr qint64 kLargestImageFile = qint64(1) << 31;
constexpr qint64 kLargestAnalysisFile = kLargestImageFile + (qint64(1) << 28);

QString TooLargeReason(qint64 size, qint64 largest)
{
    return QStringLiteral("The file is too large (%1 MB; the largest read is %2 MB).").arg(size >> 20).arg(largest >> 20);
}

// Why a file cannot be read before anything of it is: it cannot be opened,
// or it is larger than any this program reads. Empty when neither.
QString ReasonBeforeReading(const QString& path, bool analysis)
{
    const QFileInfo info(path);
    QFile file(path);
    if (!info.exists() || !info.isFile() || !file.open(QIODevice::ReadOnly))
        return QStringLiteral("The file cannot be read (missing, or access denied).");
    const qint64 largest = analysis ? kLargestAnalysisFile : kLargestImageFile;
    if (info.size() > largest)
        return TooLargeReason(info.size(), largest);
    return QString();
}

// Why the mode refuses an image file before anything of it is read: in the
// audit mode only an audit archive opens, outside it no audit archive does.
// Empty when the mode takes the file.
QString ReasonOfTheMode(const QString& path)
{
    const bool audit = AuditModeNow();
    if (audit && !EndsWithCfr(path))
        return QStringLiteral("In the audit mode only audit archives (.CFR) open.");
    if (!audit && EndsWithCfr(path))
        return QStringLiteral("The file is an audit archive (.CFR): it opens only in the audit mode.");
    return QString();
}

// Why a file could not be opened, for the box that tells it.
QString UnopenableReason(const QString& path, bool analysis)
{
    if (!analysis)
        if (const QString mode = ReasonOfTheMode(path); !mode.isEmpty())
            return mode;
    if (const QString before = ReasonBeforeReading(path, analysis); !before.isEmpty())
        return before;
    const QFileInfo info(path);
    if (analysis)
        return QStringLiteral("The file is not an analysis file, or it is damaged.");
    static const char* const kKinds[] = {"TIF", "TIFF", "BMP", "JPG", "JPEG", "APX", "CFR", "RAW", "MWI", "ODI", "CCI"};
    const QString ext = info.suffix().toUpper();
    if (std::none_of(std::begin(kKinds), std::end(kKinds), [&](const char* k) { return ext == QLatin1String(k); }))
        return QStringLiteral("The file is of a kind this program does not read (\"%1\").").arg(info.suffix());
    return QStringLiteral("The file is not a readable image of its kind, or it is damaged.");
}

// The program's text, then the file and the reason.
QString WithFileAndReason(const QString& text, const QString& path, bool analysis)
{
    return text + QStringLiteral("\n\nFile: %1\n%2").arg(QDir::toNativeSeparators(path), UnopenableReason(path, analysis));
}

// The headline of a program text: what stands before its first empty line.
QString Headline(const QString& text)
{
    const qsizetype blank = text.indexOf(QStringLiteral("\n\n"));
    return blank < 0 ? text : text.left(blank);
}

// A box of one of the records library's texts.
void TellRecordText(uint32_t number, UINT type)
{
    oz::CMessageBoxRequest box;
    box.text = RecordText(number);
    box.type = type;
    box.textId = number;
    oz::MessageBoxService().Show(box);
}

void ReportUnreadableImage(const QString& path)
{
    CGelmoraApp* app = GetGelmoraApp();
    oz::CMessageBoxRequest box;
    // A file the mode refuses was never read: the possible reasons of a file
    // that could not be read (damaged, of another format, a bad path) would
    // mislead, so only the headline stands before the file and the reason.
    QString text = app ? app->LoadText(172) : QString();
    if (!ReasonOfTheMode(path).isEmpty())
        text = Headline(text).trimmed();
    box.text = WithFileAndReason(text, path, false);
    box.caption = app ? app->GetProductName() : QString();
    box.type = MB_OK | MB_ICONERROR;
    box.textId = 172;
    oz::MessageBoxService().Show(box);
}

void ReportUnreadableAnalysis(const QString& path, const QString& reason = QString())
{
    CGelmoraApp* app = GetGelmoraApp();
    oz::CMessageBoxRequest box;
    const QString text = app ? app->LoadText(281) : QString();
    box.text = reason.isEmpty() ? WithFileAndReason(text, path, true)
                                : text + QStringLiteral("\n\nFile: %1\n%2").arg(QDir::toNativeSeparators(path), reason);
    box.caption = app ? app->GetProductName() : QString();
    box.type = MB_OK | MB_ICONERROR;
    box.textId = 281;
    oz::MessageBoxService().Show(box);
}

QString WorkingFile(const QString& name)
{
    CGelmoraApp* app = GetGelmoraApp();
    return app ? app->WorkingPath(name) : QDir::temp().filePath(name);
}

void PostMode(int mode)
{
    CGelmoraApp* app = GetGelmoraApp();
    if (mode > 0 && app && app->GetMainFrame())
        app->GetMainFrame()->PostMessage(WM_ANALYSIS_MODE, WPARAM(mode), 255);
}

} // namespace

bool CImageDoc::IsAnalysisFilePath(const QString& path)
{
    return QFileInfo(path).suffix().compare(QStringLiteral("ANA"), Qt::CaseInsensitive) == 0;
}

bool CImageDoc::IsOldAnalysisPath(const QString& path)
{
    const QString last = path.right(4);
    return last == QLatin1String(".MWI") || last == QLatin1String(".ODI") || last == QLatin1String(".CCI");
}

CImageDoc::CImageDoc() : m_pAnalyse(std::make_unique<CAnalyse>()) {}

CImageDoc::~CImageDoc() = default;

void CImageDoc::NewAnalyse() { m_pAnalyse = std::make_unique<CAnalyse>(); }

void CImageDoc::GetImageSize(int& width, int& height) const
{
    width = height = 0;
    if (m_pImage && m_pImage->GetImage()) {
        width = m_pImage->GetWidth();
        height = m_pImage->GetHeight();
    }
}

bool CImageDoc::DrawImage(CDC* dc, const RECT& rect, bool stretch)
{
    if (!m_pImage)
        return false;
    return m_pImage->Paint(dc, QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top), !stretch);
}

void CImageDoc::SetImage(const CDib& image)
{
    auto copy = std::make_unique<CDib>();
    copy->CopyFrom(image);
    m_pImage = std::move(copy);
    m_nDisplayLow = m_pImage->GetLow();
    m_nDisplayHigh = m_pImage->GetHigh();
    BuildDisplayImages();
}

void CImageDoc::BuildDisplayImages()
{
    // The readers go first: they point into the images they read.
    m_pImageReader.reset();
    m_pTurnedReader.reset();
    m_pTurnedImage.reset();
    if (!m_pImage || !m_pImage->GetImage())
        return;
    m_pImageReader = std::make_unique<CDibOpen>(m_pImage.get(), true);
}

CDib* CImageDoc::GetTurnedImage()
{
    if (m_pTurnedImage || !m_pImage || !m_pImage->GetImage())
        return m_pTurnedImage.get();
    auto turned = std::make_unique<CDib>();
    turned->CopyFrom(*m_pImage);
    // A clockwise quarter turn mirrored left to right exchanges x and y; the
    // mirror rebuilds the display with the image's own window.
    if (turned->GetImage() && turned->Rotate(90.0, false, true)) {
        turned->FlipHorizontal(false);
        // The copy is read and painted, never written to a file: it keeps no
        // library image of its pixels (a second copy of them).
        if (CImportImage* import = turned->GetImportImage())
            import->ReleaseLibraryImage();
        m_pTurnedImage = std::move(turned);
        m_pTurnedReader = std::make_unique<CDibOpen>(m_pTurnedImage.get(), true);
    }
    return m_pTurnedImage.get();
}

void CImageDoc::RestoreSourceImage()
{
    if (m_pSource)
        SetImage(*m_pSource);
}

QString CImageDoc::GetFileTitle() const { return QFileInfo(m_strImagePath).completeBaseName(); }

QString CImageDoc::SuggestedFileName(const QString& extension) const
{
    const QString analysis = AnalysisFilePath();
    const QString base = analysis.isEmpty() ? GetFileTitle() : QFileInfo(analysis).completeBaseName();
    QString suffix = extension;
    while (suffix.startsWith(QLatin1Char('*')) || suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    if (base.isEmpty())
        return QString();
    return suffix.isEmpty() ? base : base + QLatin1Char('.') + suffix;
}

QString CImageDoc::PolarityText(uint8_t mode, float tolerance) const
{
    CGelmoraApp* app = GetGelmoraApp();
    if (!app)
        return QString();
    if (mode == 1 || mode == 2)
        return app->LoadText(mode == 1 ? 554 : 553);
    return app->LoadText(555).replace(QStringLiteral("%3.2f"), QString::number(double(tolerance), 'f', 2));
}

void CImageDoc::SetPolarity(uint8_t mode, float tolerance)
{
    CBaseDib* buffer = m_pImage ? m_pImage->GetImage() : nullptr;
    uint8_t oldMode = 0;
    float oldTolerance = tolerance;
    if (buffer)
        buffer->GetPolarity(oldMode, oldTolerance);
    for (CBaseDib* b : {buffer, m_pSource ? m_pSource->GetImage() : nullptr,
                        m_pTurnedImage ? m_pTurnedImage->GetImage() : nullptr, m_pEnhStartBuffer.get()})
        if (b)
            b->SetPolarity(mode, tolerance);
    LogAuditAction(PolarityText(oldMode, oldTolerance), PolarityText(mode, tolerance), 44);
}

void CImageDoc::LogAuditAction(const QString& oldValue, const QString& newValue, int type)
{
    CGelmoraApp* app = GetGelmoraApp();
    if (!app || !app->IsAuditMode())
        return;
    CMainFrame* frame = app->GetMainFrame();
    const QString user = frame ? frame->LoginState().GetUserName() : QString();
    m_auditRecord.AddActionWithDetail(type, oldValue, newValue, user, &m_imageRecord, app->GetProductName(),
                                      CGelmoraApp::GetVersionText(), CGelmoraApp::GetComputerName(),
                                      m_strDocumentPath, app->GetAuditFolder());
    if (frame)
        frame->RestartLogoutTimer();
}

bool CImageDoc::SignApproval(CWnd* parent)
{
    CGelmoraApp* app = GetGelmoraApp();
    CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
    if (!app || !app->IsAuditMode() || !frame)
        return false;
    const CCFR21_LoginState& login = frame->LoginState();
    if (!MaySign(login, kActionApproved)) {
        // Records the refusal (or that nobody is logged in).
        SignImage(login, m_auditRecord, kActionApproved, QString(), &m_imageRecord, m_strDocumentPath);
        TellRecordText(884, MB_OK);
        return false;
    }
    SignResult result = SignResult::WrongPassword;
    CCFR21_GetPasswordDlg prompt(
        [&](const QString& password) {
            result = SignImage(login, m_auditRecord, kActionApproved, password, &m_imageRecord, m_strDocumentPath);
            return result == SignResult::Signed || result == SignResult::NotRecorded;
        },
        parent);
    prompt.m_strCaption = RecordText(883).replace(QStringLiteral("%s"), login.GetUserName());
    if (prompt.DoModal() != IDOK)
        return false;
    if (result == SignResult::NotRecorded) {
        TellRecordText(885, MB_OK);
        return false;
    }
    frame->RestartLogoutTimer();
    return true;
}

void CImageDoc::LogAuditTreatment(int type, int value)
{
    CGelmoraApp* app = GetGelmoraApp();
    if (!app || !app->IsAuditMode())
        return;
    CMainFrame* frame = app->GetMainFrame();
    const QString user = frame ? frame->LoginState().GetUserName() : QString();
    m_auditRecord.AddCountedAction(type, value, user, &m_imageRecord, app->GetProductName(),
                                   CGelmoraApp::GetVersionText(), CGelmoraApp::GetComputerName(), m_strDocumentPath,
                                   app->GetAuditFolder());
    if (frame)
        frame->RestartLogoutTimer();
}

void CImageDoc::LogAuditChange(const QString& value, int type)
{
    CGelmoraApp* app = GetGelmoraApp();
    if (!app || !app->IsAuditMode())
        return;
    CMainFrame* frame = app->GetMainFrame();
    const QString user = frame ? frame->LoginState().GetUserName() : QString();
    m_auditRecord.AddAction(type, value, user, &m_imageRecord, app->GetProductName(), CGelmoraApp::GetVersionText(),
                            CGelmoraApp::GetComputerName(), m_strDocumentPath, app->GetAuditFolder());
    if (frame)
        frame->RestartLogoutTimer();
}

// ---------------------------------------------------------------- reading

bool CImageDoc::OpenAuditArchive(const QString& path)
{
    if (!EndsWithCfr(path))
        return false;
    auto image = std::make_unique<CDib>();
    if (!image->NewImportImage() || !image->GetImage())
        return false;
    CCFR21_ImageRecord record;
    try {
        CFile file(path, CFile::modeRead | CFile::typeBinary);
        CArchive ar(&file, CArchive::load, 4096);
        record.Serialize(ar, image->GetImage());
    } catch (const CException&) {
        return false;
    }
    if (!image->GetImage()->Lock())
        return false;
    image->SetLevels(0, image->GetFullScale());
    image->RebuildDisplay(false, true);
    m_auditRecord.CopyFrom(record);
    // The image's record is the archive's current snapshot, and the
    // enhancement starts from it: the archive saved from this document
    // carries it on with the document's own actions.
    CCFR21_ImageRecord::CopyRecord(m_imageRecord, m_auditRecord.GetCurrentSnapshot());
    if (!m_pEnhStartRecord)
        m_pEnhStartRecord = std::make_unique<CImageRecord>();
    CCFR21_ImageRecord::CopyRecord(*m_pEnhStartRecord, m_imageRecord);
    if (m_auditRecord.HasPalette()) {
        const auto& p = m_auditRecord.GetPalette();
        m_palette.assign(p.begin(), p.end());
    }
    m_pImage = std::move(image);
    BuildDisplayImages();
    return true;
}

bool CImageDoc::OpenPlainImage(const QString& path)
{
    if (EndsWithCfr(path))
        return false;
    auto image = std::make_unique<CDib>();
    CMemFileBuffer annotationBlock, stateBlock, recordBlock;
    if (!image->LoadImageFile(QFileInfo(path).suffix(), path, false, &annotationBlock, &stateBlock, &recordBlock))
        return false;
    m_nImageState = 0;
    if (annotationBlock.IsFilled() && annotationBlock.GetAllocatedLength() > 0)
        m_nImageState = 1;
    if (stateBlock.IsFilled() && stateBlock.GetAllocatedLength() > 0) {
        const SPaletteBlock block = ReadPaletteBlock(stateBlock.GetBuffer(), stateBlock.GetAllocatedLength());
        m_nImageState = 1;
        if (block.hasPalette)
            m_palette.assign(block.palette.begin(), block.palette.end());
        if (block.hasCode)
            m_nPaletteCode = block.paletteCode;
        if (block.hasDocRange) {
            m_nDisplayLow = block.docLow;
            m_nDisplayHigh = block.docHigh;
        }
        if (block.hasImageRange)
            image->SetLevels(block.imageLow, block.imageHigh);
        if (block.hasGamma)
            image->SetGamma(block.gamma);
        if (block.hasFrozen)
            image->FreezeDisplay(block.frozen != 0);
        if (block.hasInverted) {
            m_bInvertedPalette = block.inverted;
            m_nImageState = 2;
        }
        image->RebuildDisplay(false, true);
    }
    bool named = false;
    if (recordBlock.IsFilled() && recordBlock.GetAllocatedLength() > 0) {
        // The block holds the record in its archive form, as both programs
        // write it; the memory form of the hand-over is taken as well.
        CImageRecord record;
        bool read = false;
        try {
            CMemFile mem(QByteArray(reinterpret_cast<const char*>(recordBlock.GetBuffer()),
                                    qsizetype(recordBlock.GetAllocatedLength())));
            CArchive ar(&mem, CArchive::load);
            read = record.Serialize(ar);
        } catch (const CException&) {
            read = false;
        }
        if (!read) {
            record = CImageRecord();
            read = record.ReadFromMemory(recordBlock.GetBuffer(), recordBlock.GetAllocatedLength()) >= 0;
        }
        if (read) {
            m_imageRecord = record;
            named = true;
        }
    }
    if (!named) {
        const int dot = path.lastIndexOf(QLatin1Char('.'));
        m_imageRecord.SetImageName(dot > 0 ? path.left(dot) : path);
    }
    m_pImage = std::move(image);
    BuildDisplayImages();
    return true;
}

bool CImageDoc::OpenImageFile(const QString& path)
{
    // In the audit mode only an audit archive opens, with its record; outside
    // it only an image that is no audit archive. A file the mode refuses, that
    // cannot be opened or is too large is not read at all.
    const bool ok = ReasonOfTheMode(path).isEmpty() && ReasonBeforeReading(path, false).isEmpty() &&
                    (AuditModeNow() ? OpenAuditArchive(path) : OpenPlainImage(path));
    if (!ok) {
        ReportUnreadableImage(path);
        return false;
    }
    m_strDocumentPath = path;
    m_strImagePath = path;
    return true;
}

bool CImageDoc::OpenOldAnalysisFile(const QString& path)
{
    const QString last = path.right(4);
    m_bOldAnalysisFile = 1;
    CLoadOldData importer;
    if (last == QLatin1String(".CCI")) {
        if (!importer.LoadColonyFile(*this, path))
            return false;
        m_strDocumentPath = path;
        m_strImagePath = path;
        m_pSource = std::make_unique<CDib>();
        m_pSource->CopyPixelsOnlyFrom(*m_pImage);
        m_pAnalyse->type = CAnalyse::Colonies;
        m_pAnalyse->loaded = 1;
        return true;
    }
    if (!OpenImageFile(path))
        return false;
    m_pSource = std::make_unique<CDib>();
    m_pSource->CopyPixelsOnlyFrom(*m_pImage);
    m_pAnalyse->loaded = 1;
    if (last == QLatin1String(".MWI")) {
        m_pAnalyse->type = CAnalyse::MolecularWeight;
        return importer.LoadMwFiles(*this, path);
    }
    m_pAnalyse->type = CAnalyse::OpticalDensity;
    m_pAnalyse->SetOdMode(1);
    return importer.LoadOdFiles(*this, path);
}

BOOL CImageDoc::OnOpenDocument(const QString& path)
{
    // Old analysis files go by their extension exactly as written: a
    // lower-case one is an ordinary image.
    if (IsOldAnalysisPath(path))
        return OpenOldAnalysisFile(path) ? TRUE : FALSE;
    // An analysis file brings its image and its analysis; the main frame
    // then shows the analysis window.
    if (IsAnalysisFilePath(path)) {
        if (!LoadAnalysisFile(path))
            return FALSE;
        SetModifiedFlag(FALSE);
        if (CGelmoraApp* app = GetGelmoraApp())
            app->AddToRecentFileList(path);
        return TRUE;
    }
    if (!OpenImageFile(path))
        return FALSE;
    if (!CDocument::OnOpenDocument(path))
        return FALSE;
    if (CGelmoraApp* app = GetGelmoraApp()) {
        app->AddToRecentFileList(path);
        if (CBaseDib* buffer = m_pImage->GetImage())
            buffer->SetPolarity(app->GetOpenPolarity(), app->GetOpenTolerance());
        LogAuditAction(QString(), PolarityText(app->GetOpenPolarity(), app->GetOpenTolerance()), 44);
    }
    m_pSource = std::make_unique<CDib>();
    m_pSource->CopyPixelsOnlyFrom(*m_pImage);
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (m_imageRecord.GetImageName().isEmpty())
        m_imageRecord.SetImageName(dot > 0 ? path.left(dot) : path);
    return TRUE;
}

bool CImageDoc::ReceiveClipboardImage()
{
    if (!CKDDataExchange(0).IsAvailable())
        return false;
    // The image library reads the block: it marks the buffer with the depth
    // the block names (a 12-bit gel travels in a 16-bit buffer) and takes the
    // display window that came with it.
    if (!InstalledHandOverPaste())
        InstallRecordHandOverPaste();
    auto pasted = std::make_unique<CDib>();
    CImageRecord record;
    uint8_t flag = 1, paletteKind = 1, inverted = 0;
    const CGlobalMemory* block = pasted->PasteHandOver(nullptr, &flag, &record, &paletteKind, &inverted);
    if (!block || !pasted->GetImage() || !pasted->GetImage()->Lock())
        return false;
    m_pImage = std::move(pasted);
    BuildDisplayImages();
    m_imageRecord = record;
    m_nPaletteCode = paletteKind;
    m_bInvertedPalette = inverted;
    return true;
}

BOOL CImageDoc::OnNewDocument()
{
    if (IsNewDocumentFromCrop())
        return NewDocumentFromCrop();
    if (!ReceiveClipboardImage())
        return FALSE;
    if (CGelmoraApp* app = GetGelmoraApp(); app && app->GetMainFrame())
        app->GetMainFrame()->BringWindowToTop();
    m_bHandOver = 1;
    m_pSource = std::make_unique<CDib>();
    m_pSource->CopyPixelsOnlyFrom(*m_pImage);
    if (!CDocument::OnNewDocument())
        return FALSE;
    // The record's file name; a drive-letter path of the acquisition
    // computer is put on drive C. A plain name ("Acquisition", a new image)
    // or a path of this platform has no drive letter and stays as it is.
    QString name = m_imageRecord.GetImageName();
    const bool unc = name.startsWith(QStringLiteral("\\\\")) || name.startsWith(QStringLiteral("//"));
    const bool drive = name.size() > 2 && name[0].isLetter() && name[1] == u':' &&
                       (name[2] == u'\\' || name[2] == u'/');
    if (drive && !unc)
        name[0] = u'C';
    SetPathName(name.isEmpty() ? GetTitle() : name, FALSE);
    return TRUE;
}

QString CImageDoc::PseudoColorFile(int n) const
{
    return WorkingFile(QStringLiteral("%1_%2_%3.tmp").arg(QStringLiteral("PseudoColor"), GetTitle()).arg(n));
}

void CImageDoc::LoadPseudoColors(int32_t code)
{
    CGradient design;
    design.SetPresetKind(code);
    m_nPaletteCode = code;
    if (code == 0) {
        // This document's design of its pseudo-colour count, else the
        // user's last design, else the default one.
        bool read = false;
        for (const QString& path : {PseudoColorFile(m_nPseudoColorCount), WorkingFile(QStringLiteral("PseudoColor.tmp"))}) {
            if (!QFileInfo::exists(path))
                continue;
            try {
                CFile file(path, CFile::modeRead | CFile::typeBinary);
                CArchive ar(&file, CArchive::load, 4096);
                CGradient stored;
                stored.Serialize(ar);
                design = stored;
                read = true;
            } catch (const CException&) {
            }
            break;
        }
        if (!read) {
            design = CGradient();
            while (design.GetPegCount() > 0)
                design.DeletePeg(0);
            design.SetStartPegColour(RGB(255, 19, 13));
            design.SetEndPegColour(RGB(0, 0, 0));
            design.InsertPeg(RGB(179, 250, 48), 94.0f / 255.0f);
            design.InsertPeg(RGB(62, 169, 247), 179.0f / 255.0f);
            design.SetUseBackground(false);
        }
        design.SetPresetKind(0);
    } else {
        COLORREF start = 0, end = 0;
        if (design.ApplyPresetKind(code, start, end)) {
            // Kind 4 takes its preset's colours crosswise.
            design.SetStartPegColour(code == 4 ? end : start);
            design.SetEndPegColour(code == 4 ? start : end);
        }
    }
    uint8_t table[3 * 256] = {};
    design.FillColourTable(table, 256);
    // The palette holds the table in reverse entry order (blue, green, red, 0).
    m_palette.assign(1024, 0);
    for (int k = 0; k < 256; ++k)
        std::copy_n(table + 3 * (255 - k), 3, m_palette.begin() + 4 * k);
}

void CImageDoc::SetSplitPercents(int first, int second)
{
    POSITION pos = GetFirstViewPosition();
    while (pos) {
        CView* view = GetNextView(pos);
        if (auto* frame = view ? dynamic_cast<CImageSplitter*>(view->GetParentFrame()) : nullptr) {
            frame->SetSplitPercent(first);
            frame->SetSplitPercent(second);
            return;
        }
    }
}

namespace {

std::vector<QByteArray> ReadDesignFiles(const CImageDoc& doc, int count)
{
    std::vector<QByteArray> designs;
    for (int n = 1; n <= count; ++n) {
        QFile file(doc.PseudoColorFile(n));
        designs.push_back(file.open(QIODevice::ReadOnly) ? file.read(1 << 20) : QByteArray());
    }
    return designs;
}

void WriteDesignFiles(const CImageDoc& doc, const std::vector<QByteArray>& designs)
{
    for (size_t n = 0; n < designs.size(); ++n)
        SaveFileSafely(doc.PseudoColorFile(int(n) + 1), [&](CFile& file) {
            file.Write(designs[n].constData(), size_t(designs[n].size()));
        });
}

} // namespace

bool CImageDoc::LoadAnalysisFile(const QString& path)
{
    SAnalysisRead read;
    AnalysisReadResult result;
    if (const QString before = ReasonBeforeReading(path, true); !before.isEmpty()) {
        ReportUnreadableAnalysis(path, before);
        return false;
    }
    try {
        CFile file(path, CFile::modeRead | CFile::typeBinary);
        CArchive ar(&file, CArchive::load, 4096);
        result = ReadAnalysisFile(ar, *this, AuditModeNow(), read);
    } catch (const CException&) {
        ReportUnreadableAnalysis(path);
        return false;
    }
    if (result == AnalysisReadResult::Refused) {
        ReportUnreadableAnalysis(path, AuditModeNow() ? QStringLiteral("The file was not saved in the audit mode.")
                                                      : QStringLiteral("The file was saved in the audit mode."));
        return false;
    }
    // The title names the analysis file; the designs go with that title.
    SetPathName(path, FALSE);
    WriteDesignFiles(*this, read.designs);
    m_strDocumentPath = path;
    UpdateFrameTitles();
    PostMode(ModeForLoadedAnalysis(m_pAnalyse->type, m_pAnalyse->odMode));
    return true;
}

bool CImageDoc::SaveAnalysisFile(const QString& path)
{
    const std::vector<QByteArray> designs = ReadDesignFiles(*this, m_pImageOps->CountPseudoColor());
    const bool audit = AuditModeNow();
    const bool saved = SaveFileSafely(path, [&](CFile& file) {
        CArchive ar(&file, CArchive::store, 4096);
        WriteAnalysisFile(ar, *this, audit, designs);
        ar.Close();
    });
    if (!saved)
        return false;
    // The document is now this analysis file: its title names it, and the
    // designs follow the title.
    SetPathName(path, FALSE);
    WriteDesignFiles(*this, designs);
    m_savedBody = AnalysisBodyBytes();
    m_bChangesDiscarded = false;
    UpdateFrameTitles();
    return true;
}

void CImageDoc::UpdateFrameTitles()
{
    // The analysis and image windows show the document's title, the main
    // window the program's name with it.
    POSITION pos = GetFirstViewPosition();
    while (pos)
        if (CView* view = GetNextView(pos))
            if (auto* child = dynamic_cast<CMDIChildWnd*>(view->GetParentFrame()); child && child->GetSafeHwnd())
                child->SetWindowText(GetTitle());
    CGelmoraApp* app = GetGelmoraApp();
    if (CMainFrame* main = app ? app->GetMainFrame() : nullptr)
        main->RefreshTitle();
}

bool CImageDoc::LoadTemplateArchive(const QString& path)
{
    std::vector<QByteArray> designs;
    if (const QString before = ReasonBeforeReading(path, true); !before.isEmpty()) {
        ReportUnreadableAnalysis(path, before);
        return false;
    }
    try {
        CFile file(path, CFile::modeRead | CFile::typeBinary);
        CArchive ar(&file, CArchive::load, 4096);
        ReadTemplateBody(ar, *this, designs);
    } catch (const CException&) {
        ReportUnreadableAnalysis(path);
        return false;
    }
    WriteDesignFiles(*this, designs);
    return true;
}

bool CImageDoc::SaveTemplateArchive(const QString& path)
{
    const std::vector<QByteArray> designs = ReadDesignFiles(*this, m_pImageOps->CountPseudoColor());
    return SaveFileSafely(path, [&](CFile& file) {
        CArchive ar(&file, CArchive::store, 4096);
        WriteAnalysisBody(ar, *this, true, designs);
        ar.Close();
    });
}

namespace {

// The box of a file that could not be written.
void ReportWriteError()
{
    CGelmoraApp* app = GetGelmoraApp();
    oz::CMessageBoxRequest box;
    box.text = app ? app->LoadText(231) : QStringLiteral("Write file error!");
    box.caption = app ? app->LoadText(232) : QString();
    box.type = MB_OK | MB_ICONEXCLAMATION;
    box.textId = 231;
    oz::MessageBoxService().Show(box);
}

} // namespace

bool CImageDoc::SaveAnalysisAs()
{
    CGelmoraApp* app = GetGelmoraApp();
    if (!app)
        return false;
    oz::CFileDialogRequest request;
    request.open = false;
    request.flags = oz::OFN_OVERWRITEPROMPT | oz::OFN_HIDEREADONLY;
    request.filter = app->LoadText(275);
    request.defaultExt = QStringLiteral("Ana");
    request.initialFolder = app->GetImageFolder();
    // The name suggested: the analysis file's own, else the image's with ".Ana".
    if (const QString current = AnalysisFilePath(); !current.isEmpty()) {
        request.fileName = QFileInfo(current).fileName();
        request.initialFolder = QFileInfo(current).absolutePath();
    } else if (!m_strImagePath.isEmpty()) {
        request.fileName = QFileInfo(m_strImagePath).completeBaseName() + QStringLiteral(".Ana");
    }
    oz::CFileDialogAnswer answer;
    if (!oz::CommonDialogService().File(request, answer) || answer.paths.isEmpty())
        return false;
    QString path = answer.paths.front();
    if (QFileInfo(path).suffix().isEmpty())
        path += answer.filterIndex == 2 ? QStringLiteral(".Par") : QStringLiteral(".Ana");
    bool ok;
    if (QFileInfo(path).suffix().compare(QStringLiteral("ANA"), Qt::CaseInsensitive) == 0) {
        LogAuditAction(m_strImagePath, path, 18);
        ok = SaveAnalysisFile(path);
    } else {
        LogAuditAction(m_strTemplatePath, path, 43);
        ok = SaveTemplateArchive(path);
        if (ok)
            m_strTemplatePath = path;
    }
    if (!ok)
        ReportWriteError();
    return ok;
}

QString CImageDoc::AnalysisFilePath() const
{
    return IsAnalysisFilePath(GetPathName()) ? GetPathName() : QString();
}

bool CImageDoc::SaveAnalysis()
{
    const QString path = AnalysisFilePath();
    if (path.isEmpty())
        return SaveAnalysisAs();
    LogAuditAction(m_strImagePath, path, 18);
    if (SaveAnalysisFile(path))
        return true;
    ReportWriteError();
    return false;
}

bool CImageDoc::HasOpenAnalysis() const
{
    const int type = m_pAnalyse ? int(m_pAnalyse->type) : int(CAnalyse::None);
    if (type != CAnalyse::MolecularWeight && type != CAnalyse::OpticalDensity && type != CAnalyse::Colonies)
        return false;
    POSITION pos = GetFirstViewPosition();
    while (pos)
        if (dynamic_cast<CFormImageView*>(GetNextView(pos)))
            return true;
    return false;
}

namespace {

// Fields of an analysis set to fixed values for as long as this lives, then
// put back, in the reverse order.
class CFieldsAside
{
public:
    CFieldsAside() = default;
    CFieldsAside(const CFieldsAside&) = delete;
    CFieldsAside& operator=(const CFieldsAside&) = delete;
    ~CFieldsAside()
    {
        for (auto it = m_restore.rbegin(); it != m_restore.rend(); ++it)
            (*it)();
    }
    template <class T>
    void Set(T& field, T value)
    {
        m_restore.push_back([&field, old = std::exchange(field, value)] { field = old; });
    }
    // A value kept behind a setter: set now, restore when this ends.
    void Call(const std::function<void()>& set, std::function<void()> restore)
    {
        set();
        m_restore.push_back(std::move(restore));
    }

private:
    std::vector<std::function<void()>> m_restore;
};

// What the user looks at rather than what the analysis holds: the page the
// analysis stands on, the scale its image (and an optical-density grid) is
// drawn at, the lane the optical-density rectangles stand on (and its
// rectangle in the analysis frame), the lane the background page shows, the
// lanes the result table shows, the calibration points and curve, how
// the spots' quantities are reckoned on the step shown and the quantities
// (and reference volumes) so reckoned, the image's polarity once worked
// out, and for a colony count also the tool switched on, the table's drawing
// mode (which follows the tab) and the busy flag of a run.
void SetViewStateAside(CFieldsAside& aside, CAnalyse& analyse)
{
    const auto zoom = [&](CZoomAnalyseParam& z) {
        aside.Set(z.m_zoomX, 1.0);
        aside.Set(z.m_zoomY, 1.0);
    };
    CMwAnalyse* lanes = analyse.type == CAnalyse::MolecularWeight ? analyse.mw.get()
        : analyse.type == CAnalyse::OpticalDensity              ? analyse.od.get()
                                                                : nullptr;
    if (lanes) {
        aside.Set(lanes->group, uint8_t(0));
        aside.Set(lanes->step, uint8_t(0));
        aside.Set(lanes->frame.zoomX, 1.0);
        aside.Set(lanes->frame.zoomY, 1.0);
        zoom(lanes->zoom);
        // The image's polarity as worked out, when it is not the user's choice.
        aside.Set(lanes->lightComputed, decltype(lanes->lightComputed)(0));
        if (lanes->lightAutomatic)
            aside.Set(lanes->lightBackground, decltype(lanes->lightBackground)(0));
        // The lane the background page shows.
        aside.Set(lanes->background.currentLane, decltype(lanes->background.currentLane)(0));
    }
    if (COdAnalyse* od = analyse.type == CAnalyse::OpticalDensity ? analyse.od.get() : nullptr) {
        // The lanes shown selected in the lane list (the lane the picture
        // shows selected, or those picked in the list).
        aside.Set(od->rects.selectedLanes, std::vector<int32_t>{});
        aside.Set(od->rects.currentLane, int32_t(0));
        // The lane whose spots are shown and the lanes the result table shows.
        aside.Set(od->separation.lane, int32_t(0));
        aside.Set(od->separation.tableLanes, std::vector<uint16_t>{});
        // The spots' quantities are reckoned the way the step shown asks
        // (from the reference spots, from the calibration curve) out of what
        // the analysis holds.
        aside.Set(od->reference.mode, decltype(od->reference.mode)(0));
        for (const auto& lane : od->lanes)
            if (lane) {
                aside.Set(lane->spotQuantities, std::vector<double>{});
                aside.Set(lane->referenceVolume, decltype(lane->referenceVolume)(0));
            }
        // A reference lane without reference spots or quantity of its own is
        // shown with every spot chosen and the quantity typed last, as its
        // page takes them when it is entered.
        if (CMwLaneParam* reference = od->Lane(od->reference.referenceLane)) {
            if (reference->referenceSpots.empty()) {
                std::vector<uint16_t> every(reference->bandPositions.size());
                std::iota(every.begin(), every.end(), uint16_t(0));
                aside.Set(reference->referenceSpots, std::move(every));
            }
            if (!(reference->referenceQuantity > 0.0))
                aside.Set(reference->referenceQuantity, od->reference.quantities[1]);
        }
        // The calibration points and the curve through them are taken again
        // from the spots each time the calibration step is entered, and the
        // curve is drawn where the window has room; what the user decides
        // there is which points the curve leaves out.
        COdCalibParam& calibration = od->calibration;
        std::vector<uint8_t> leftOut;
        for (size_t j = 0; j < calibration.usedFlags.size() && j < calibration.rawValues.size(); ++j)
            if (!calibration.usedFlags[j] && calibration.rawValues[j] != 0)
                leftOut.push_back(uint8_t(std::min<size_t>(j, 255)));
        aside.Set(calibration.usedFlags, std::move(leftOut));
        aside.Set(calibration.rawValues, std::vector<uint32_t>{});
        aside.Set(calibration.rawMinimum, uint32_t(0));
        aside.Set(calibration.rawMaximum, uint32_t(0));
        aside.Set(calibration.valueMinimum, 0.0);
        aside.Set(calibration.valueMaximum, 0.0);
        aside.Set(calibration.slope, 0.0);
        aside.Set(calibration.intercept, 0.0);
        for (double& c : calibration.coefficients)
            aside.Set(c, 0.0);
        aside.Set(calibration.coefficientCount, int16_t(0));
        aside.Set(calibration.graphRect, MwRect{});
        // The frame holds the rectangle of the lane that is current.
        aside.Set(od->frame.rect, MwRect{});
        CKDAutoDoRectTracker& grid = od->rects.grid;
        aside.Call([&grid] { grid.SetZoom(1.0, 1.0); },
                   [&grid, x = grid.GetZoomX(), y = grid.GetZoomY()] { grid.SetZoom(x, y); });
    }
    if (CColCntAnalyse* c = analyse.type == CAnalyse::Colonies ? analyse.colonies.get() : nullptr) {
        for (uint8_t* b : {&c->panelMode, &c->page, &c->drawingMode})
            aside.Set(*b, uint8_t(0));
        for (int32_t* i : {&c->selectionMode, &c->cutLineMode, &c->exclusionDeleting, &c->exclusionEditing, &c->busy,
                           &c->polarityComputed, &c->polarityValue})
            aside.Set(*i, 0);
        zoom(c->zoom);
    }
}

} // namespace

QByteArray CImageDoc::AnalysisBodyBytes()
{
    if (!m_pAnalyse)
        return QByteArray();
    // Going from page to page and zooming change nothing the user would save.
    CFieldsAside aside;
    SetViewStateAside(aside, *m_pAnalyse);
    CMemFile mem;
    CArchive ar(&mem, CArchive::store);
    WriteAnalysisBody(ar, *this, false, {});
    ar.Close();
    return mem.Data();
}

bool CImageDoc::AnalysisChanged()
{
    return HasOpenAnalysis() && !m_bChangesDiscarded && AnalysisBodyBytes() != m_savedBody;
}

void CImageDoc::MarkAnalysisUnchanged()
{
    m_savedBody = AnalysisBodyBytes();
    m_bChangesDiscarded = false;
}

BOOL CImageDoc::IsModified()
{
    return CDocument::IsModified() || AnalysisChanged();
}

BOOL CImageDoc::SaveModified()
{
    if (!AnalysisChanged())
        return CDocument::SaveModified();
    CGelmoraApp* app = GetGelmoraApp();
    oz::CMessageBoxRequest box;
    box.text = QStringLiteral("Do you want to save analysis first ?");
    box.caption = app ? app->GetProductName() : QString();
    box.type = MB_YESNOCANCEL | MB_ICONQUESTION;
    switch (oz::MessageBoxService().Show(box)) {
    case IDYES: return SaveAnalysis() ? TRUE : FALSE;
    case IDNO: m_bChangesDiscarded = true; return TRUE;
    default: return FALSE;
    }
}

// Save of an analysis writes its analysis file (asking a name the first
// time); of a plain image, the image.
void CImageDoc::OnFileSave()
{
    if (HasOpenAnalysis())
        SaveAnalysis();
    else
        SaveImage();
}

// File > Close: the document's windows close, after the save question of a
// changed analysis (Cancel keeps them).
void CImageDoc::OnFileClose()
{
    if (!SaveModified())
        return;
    OnCloseDocument();
}

void CImageDoc::OnFileSaveAs()
{
    if (HasOpenAnalysis())
        SaveAnalysisAs();
    else
        SaveImage();
}

BOOL CImageDoc::OnSaveDocument(const QString& path)
{
    (void)path;
    SaveImage();
    return TRUE;
}

void CImageDoc::OnCloseDocument()
{
    CGelmoraApp* app = GetGelmoraApp();
    CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
    CDocument::OnCloseDocument();
    if (frame && frame->HasNoActiveChild())
        frame->PostMessage(WM_LAST_WINDOW_CLOSED, 0, 0);
}

bool CImageDoc::ConfirmSaveWithComments()
{
    if (m_pAnalyse->type != CAnalyse::Enhancement || m_annotations.GetCount() == 0)
        return false;
    CGelmoraApp* app = GetGelmoraApp();
    oz::CMessageBoxRequest box;
    box.text = app ? app->LoadText(273) : QString();
    box.caption = app ? app->GetProductName() : QString();
    box.type = MB_YESNO | MB_ICONWARNING;
    box.textId = 273;
    return oz::MessageBoxService().Show(box) == IDYES;
}

bool CImageDoc::SaveGlpFile(const QString& pathWithoutExtension, const QString& extension)
{
    const QString name = pathWithoutExtension + extension;
    const QByteArray text = m_imageRecord.ReportText(false, &name).toUtf8();
    return SaveFileSafely(pathWithoutExtension + QStringLiteral(".GLP"),
                          [&](CFile& file) { file.Write(text.constData(), size_t(text.size())); });
}

namespace {

// The filter list without its closing '|' (the lists end in "||").
QString WithoutLastBar(QString filter)
{
    if (filter.endsWith(QLatin1Char('|')))
        filter.chop(1);
    return filter;
}

} // namespace

bool CImageDoc::SaveWithBlocks(QString path, int saveType)
{
    std::unique_ptr<CMemFileBuffer> stateBlock;
    if (m_palette.size() == 1024) {
        SPaletteBlock block;
        std::copy(m_palette.begin(), m_palette.end(), block.palette.begin());
        block.paletteCode = m_nPaletteCode;
        block.docLow = m_nDisplayLow;
        block.docHigh = m_nDisplayHigh;
        block.imageLow = m_pImage->GetLow();
        block.imageHigh = m_pImage->GetHigh();
        block.gamma = m_pImage->GetGamma();
        block.frozen = m_pImage->IsDisplayFrozen() ? 1 : 0;
        block.inverted = m_bInvertedPalette;
        const QByteArray bytes = WritePaletteBlock(block);
        stateBlock = std::make_unique<CMemFileBuffer>();
        try {
            stateBlock->GetFile()->Write(bytes.constData(), size_t(bytes.size()));
        } catch (const CException&) {
            stateBlock.reset();
        }
    }
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const QString keptName = m_imageRecord.GetImageName();
    m_imageRecord.SetImageName(dot > 0 ? path.left(dot) : path);
    auto recordBlock = std::make_unique<CMemFileBuffer>();
    try {
        m_imageRecord.SerializeFile(recordBlock->GetFile(), false);
    } catch (const CException&) {
        recordBlock.reset();
    }
    std::unique_ptr<CMemFileBuffer> annotationBlock;
    if (m_annotations.GetCount() > 0) {
        annotationBlock = std::make_unique<CMemFileBuffer>();
        try {
            CArchive ar(annotationBlock->GetFile(), CArchive::store, 4096);
            m_annotations.Serialize(ar, 0);
            ar.Close();
        } catch (const CException&) {
            annotationBlock.reset();
        }
    }
    const uint8_t* palette = m_palette.size() == 1024 ? m_palette.data() : nullptr;
    const int result = m_pImage->SaveImageFile(path, saveType, false, nullptr, true, palette, annotationBlock.get(),
                                               stateBlock.get(), recordBlock.get(), false, -1);
    if (result == 0) {
        m_imageRecord.SetImageName(keptName);
        ReportWriteError();
    }
    return result == CDib::kSaveWritten;
}

bool CImageDoc::SaveAuditArchive(const QString& pathIn)
{
    CGelmoraApp* app = GetGelmoraApp();
    QString path = pathIn;
    if (!path.endsWith(QStringLiteral(".CFR"), Qt::CaseInsensitive))
        path += QStringLiteral(".CFR");
    // An audit archive is never written over, nor one whose name differs
    // only in letter case.
    if (CCFR21_ImageRecord::ArchiveNameTaken(path)) {
        TellRecordText(871, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    LogAuditAction(m_strImagePath, path, 18);
    CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
    const QString user = frame ? frame->LoginState().GetUserName() : QString();
    // The archive is written from a copy: a failed write leaves the
    // document's record and the old file as they were.
    CCFR21_ImageRecord archive;
    archive.CopyFrom(m_auditRecord);
    archive.SetCurrentSnapshot(m_pEnhStartRecord ? *m_pEnhStartRecord : m_imageRecord, user);
    // The archive carries its content hash, journalled before the file is written.
    QString why;
    if (!app || !archive.SaveArchive(path, m_pImage->GetImage(), app->GetAuditFolder(), user, &why)) {
        ReportWriteError();
        return false;
    }
    m_auditRecord.CopyFrom(archive);
    // The document is now the archive just written: its trail goes on
    // there, and that is the file the audit viewer checks.
    m_strDocumentPath = path;
    m_strImagePath = path;
    SetPathName(path, FALSE);
    SetModifiedFlag(FALSE);
    return true;
}

CFormImageView* CImageDoc::GetImagePane() const
{
    POSITION pos = GetFirstViewPosition();
    while (pos)
        if (auto* pane = dynamic_cast<CFormImageView*>(GetNextView(pos)))
            return pane;
    return nullptr;
}

CFormImageView* CImageDoc::FindFormImageView() const
{
    POSITION pos = GetFirstViewPosition();
    while (pos) {
        auto* pane = dynamic_cast<CFormImageView*>(GetNextView(pos));
        if (pane && pane->GetSafeHwnd() && pane->ImageControl().GetImage())
            return pane;
    }
    return nullptr;
}

bool CImageDoc::RenderShownImage(CBaseDib& target)
{
    CFormImageView* pane = FindFormImageView();
    if (!pane)
        return false;
    CStaticImgView& control = pane->ImageControl();
    CClientDC dc(&control);
    return control.CopyToBitmap(&dc, &target);
}

void CImageDoc::OnEditCopy()
{
    if (CFormImageView* pane = FindFormImageView())
        pane->SendMessage(WM_TOOLBAR_OPERATION, kOpClipboard, 0);
}

void CImageDoc::OnUpdateEditCopy(CCmdUI* pCmdUI) { pCmdUI->Enable(FindFormImageView() != nullptr); }

bool CImageDoc::SaveImage()
{
    CGelmoraApp* app = GetGelmoraApp();
    if (!app || !m_pImage || !m_pImage->GetImage())
        return false;
    const bool audit = app->IsAuditMode();
    // 1. The kind of save.
    bool screenCopy = audit && ConfirmSaveWithComments();
    const bool full = audit ? !screenCopy : m_pImage->GetImage()->GetBitCount() != 8;
    // 2. The dialog.
    oz::CFileDialogRequest request;
    request.open = false;
    request.flags = oz::OFN_OVERWRITEPROMPT | oz::OFN_HIDEREADONLY;
    request.initialFolder = app->GetImageFolder();
    request.filterIndex = app->GetOpenFilterIndex();
    request.filter = app->LoadText(full ? 230 : 233);
    const bool auditList = audit && full;
    if (auditList) {
        request.filter = WithoutLastBar(app->LoadText(519)) + request.filter;
        request.defaultExt = QStringLiteral("CFR");
        request.filterIndex = 1;
    }
    request.fileName = GetFileTitle();
    oz::CFileDialogAnswer answer;
    if (!oz::CommonDialogService().File(request, answer) || answer.paths.isEmpty())
        return false;
    const QString path = answer.paths.front();
    // The filter chosen, counted in the image list (0: the audit archive).
    const int filter = auditList ? answer.filterIndex - 1 : answer.filterIndex;
    // 3. BMP and JPEG, and every 8-bit format, may keep the annotations drawn in.
    if (!audit && ((full && (filter == 3 || filter == 4)) || !full))
        screenCopy = ConfirmSaveWithComments();
    // Save types of the image writer: 1, 2 TIFF, 3 BMP, 4 JPEG, 5 APX.
    static const int kShortTypes[] = {1, 1, 4, 3};
    const int saveType = full ? std::clamp(filter, 1, 5) : kShortTypes[std::clamp(filter, 0, 3)];
    bool saved;
    if (auditList && filter <= 0) {
        saved = SaveAuditArchive(path);
    } else if (screenCopy) {
        // 4. The image as shown, with its annotations drawn in by the image
        // control of the analysis image pane (the image itself without one).
        CDib shown;
        CBaseDib rendered;
        if (RenderShownImage(rendered) && rendered.Lock())
            shown.MakeScaledCopy(rendered, 0, 0, rendered.GetWidth(), rendered.GetHeight(), false);
        else
            shown.CopyFrom(*m_pImage);
        QString target = path;
        saved = shown.SaveImageFile(target, saveType, false, nullptr, false, nullptr, nullptr, nullptr, nullptr,
                                    false, -1) == CDib::kSaveWritten;
        if (!saved)
            ReportWriteError();
    } else {
        saved = SaveWithBlocks(path, saveType);
        if (saved)
            SetModifiedFlag(FALSE);
    }
    // 7. The GLP side file.
    if (saved && !audit && !screenCopy && (!full || saveType == 3 || saveType == 4)) {
        QFileInfo info(path);
        const QString ext = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
        SaveGlpFile(ext.isEmpty() ? path : path.left(path.size() - ext.size()), ext);
    }
    app->RememberFileChoice(path, answer.filterIndex);
    return saved;
}

bool CImageDoc::AskTemplateFile()
{
    CGelmoraApp* app = GetGelmoraApp();
    if (!app)
        return false;
    oz::CFileDialogRequest request;
    request.open = true;
    request.flags = oz::OFN_HIDEREADONLY | oz::OFN_FILEMUSTEXIST;
    request.filter = app->LoadText(309);
    request.defaultExt = QStringLiteral("Par");
    request.initialFolder = app->GetImageFolder();
    request.filterIndex = app->GetOpenFilterIndex();
    oz::CFileDialogAnswer answer;
    if (!oz::CommonDialogService().File(request, answer) || answer.paths.isEmpty())
        return false;
    QString path = answer.paths.front();
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".Par");
    LoadTemplateArchive(path);
    app->RememberFileChoice(path, answer.filterIndex);
    LogAuditAction(m_strTemplatePath, path, 42);
    m_strTemplatePath = path;
    return true;
}

const CCommandMap* CImageDoc::GetCommandMap() const
{
    using M = CCommandMapOf<CImageDoc>;
    static const CCommandMap map({
        M::Command(ID_FILE_SAVE, &CImageDoc::OnFileSave),
        M::Command(ID_FILE_SAVE_AS, &CImageDoc::OnFileSaveAs),
        M::Command(ID_FILE_CLOSE, &CImageDoc::OnFileClose),
        M::Command(ID_EDIT_COPY_IMAGE, &CImageDoc::OnEditCopy),
        M::UpdateCommandUI(ID_EDIT_COPY_IMAGE, &CImageDoc::OnUpdateEditCopy),
    }, CDocument::GetCommandMap());
    return &map;
}

} // namespace lanix
