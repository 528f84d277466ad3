// The image series of the image view: a programmed number of exposures,
// each with its own time and followed by its own wait, every image written
// to disk under a numbered name as soon as it is taken and, in the
// cumulative modes, the running sum written beside it. It runs as mode 3 of
// the acquisition; code 3 starts it and stops it.
#include "acquisition/document/AcquisitionModesEnv.h"
#include "acquisition/document/AcquisitionTables.h"
#include "acquisition/document/ImageButtonStrip.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageDocEnv.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImageViewAcquisitionUtil.h"
#include "acquisition/document/ImageViewEnv.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/hardware/VideoCatalogue.h"
#include "acquisition/hardware/series/SeriesFiles.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/protocols/bar/DlgModifProtocol.h"
#include "platform/services/CommonDialogs.h"
#include "platform/services/Services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>
#include <vector>

using namespace oz::acqview;
using oz::document::AcquisitionEnv;
using oz::document::ModesEnv;

namespace {

// The save dialog does not create a test file in the audit folder.
constexpr uint32_t kNoTestFileCreate = 0x10000;

// The parts of a chosen path: drive ("C:" or empty), folder (with its final
// separator), name and extension (with its dot, or empty). Both separators
// are understood.
struct SPathParts
{
    QString drive, folder, name, ext;
};

SPathParts SplitPath(const QString& path)
{
    SPathParts parts;
    QString rest = path;
    if (rest.size() >= 2 && rest[1] == QLatin1Char(':') && rest[0].isLetter()) {
        parts.drive = rest.left(2);
        rest = rest.mid(2);
    }
    const qsizetype slash = std::max(rest.lastIndexOf(QLatin1Char('/')), rest.lastIndexOf(QLatin1Char('\\')));
    parts.folder = rest.left(slash + 1);
    rest = rest.mid(slash + 1);
    const qsizetype dot = rest.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        parts.name = rest.left(dot);
        parts.ext = rest.mid(dot);
    } else {
        parts.name = rest;
    }
    return parts;
}

bool AuditMode()
{
    const auto& f = oz::document::Env().auditMode;
    return f && f();
}

// The extension every file of the series is written with.
QString SeriesExtension()
{
    return AuditMode() ? QStringLiteral(".CFR") : QStringLiteral(".TIF");
}

QString ImageFileName(const QString& base, int number, const QString& ext)
{
    return QStringLiteral("%1_%2%3").arg(base).arg(number).arg(ext);
}

QString SumFileName(const QString& base, int number, const QString& ext)
{
    return QStringLiteral("%1_%2Sum%3").arg(base).arg(number).arg(ext);
}

QString WorkingFolder()
{
    const auto& f = oz::document::ViewEnv().workingFolder;
    return f ? f() : QString();
}

// The histogram of the whole current image (empty without one).
std::vector<uint32_t> CurrentHistogram(CImagesDoc* doc)
{
    std::vector<uint32_t> counts;
    doc->ComputeCurrentHistogram(0, 0, 0, 0);
    const int last = doc->GetCurrentHistogramMax();
    counts.resize(size_t(std::max(last + 1, 0)));
    for (int i = 0; i <= last; ++i)
        counts[size_t(i)] = doc->GetCurrentHistogramValue(i);
    doc->FreeCurrentHistogram();
    return counts;
}

} // namespace

// ---------------------------------------------------------------- steps

void CImageView::StartSeriesStep()
{
    CImagesDoc* doc = GetImagesDoc();
    CAcqProtocol* p = Protocol();
    if (!doc || !p || doc->GetImageCount() == 0)
        return;
    CCarte& carte = Facade();
    // 1. Every image of the series is taken into image 1.
    SelectImage(doc, 1, false);
    Pause(100);
    // 2. The start of the series.
    if (m_seriesIndex == 0) {
        if (p->GetSerialExposureTimes()->empty())
            return;   // nothing is programmed: nothing starts
        m_userSelectedImage = -1;
        m_userSelectedDuringSeries = 0;
        if (!AskSeriesFileName())
            return;
        m_seriesCount = uint8_t(std::min<size_t>(p->GetSerialExposureTimes()->size(), 255));
        bool open = false;
        if (carte.GetDoorOpen(open))
            m_doorOpen = open ? 1 : 0;
        SetAcquisitionMode(oz::acq::kModeSeries);
        m_acquisitionKind = 3;
        m_seriesRunning = 1;
        KillGuardTimer();
        if (IsPanelVisible(reinterpret_cast<const CWnd*>(m_protocolPanel.get()))) {
            // The protocol panel comes back when the catalogue closes.
            m_protocolPanel->ShowWindow(SW_HIDE);
            m_protocolPanelPending = 1;
            SetProtocolButtonState(true);
        }
        if (m_cataloguePanel) {
            m_cataloguePanel->ClearSeries();
            if (!IsPanelVisible(m_cataloguePanel.get()))
                ToggleCataloguePanel(-1);
        }
    }
    // 3.
    NotifyAcquisitionMode(m_acquisitionMode);
    ApplyAcquisitionSettings(false, false, false);
    carte.StopCapture(0);
    // 4. The exposure of this image (long exposures clamped where they must be).
    const std::vector<int32_t>& times = *p->GetSerialExposureTimes();
    int32_t t = m_seriesIndex < times.size() ? times[m_seriesIndex] : p->GetExposureSettings()->exposureTime;
    ClampLongExposure(&t);
    // 5.
    ModesEnv().showSeriesImage(m_seriesIndex);
    // 6.
    if (!carte.IsCameraType12()) {
        StartProgress(1000, t / 1000, false);
        carte.StartExposure(t, false, this, 0);
    } else {
        {
            oz::CWaitCursor wait;
            carte.StartExposure(t, false, this, 0);
        }
        StartProgress(1000, t / 1000, false);
    }
    // 7.
    if (m_userSelectedImage >= 0) {
        SelectImage(doc, m_userSelectedImage, false);
        if (m_buttonStrip)
            m_buttonStrip->ScrollToImageVisible(m_userSelectedImage);
    }
}

void CImageView::OnSeriesFrame()
{
    CImagesDoc* doc = GetImagesDoc();
    CAcqProtocol* p = Protocol();
    // A frame of the camera while the series waits for its next image (or
    // after it ended) is not an image of the series.
    if (!m_seriesRunning || m_seriesCountdownTimer || !doc || !p || doc->GetImageCount() == 0)
        return;
    CCarte& carte = Facade();
    // The wait before the next image counts from here: writing this image
    // is part of it, so the images follow each other as programmed.
    m_seriesFrameAtMs = oz::ClockService().NowMs();
    // 1.
    if (doc->GetCurrentImageNumber() != 1)
        SelectImage(doc, 1, false);
    if (!TakeFrame(false)) {
        // No frame could be pulled: the exposure goes on and the next one is taken.
        KeepWatchdogArmed();
        return;
    }
    // 2. Camera type 1 leaves its reduced display.
    if (carte.GetCameraType() == 1)
        RedrawImage(*this);
    // 3.-4.
    doc->SetCurrentFrameComplete(true);
    QString name = SaveSeriesImage(false);
    Pause(200);
    QString shown = name;
    // 5. The running sum.
    if (p->IsCumulativeSerial() && m_seriesIndex > 0) {
        doc->SetCurrentFrameComplete(true);
        SaveSeriesSum(doc);
        RebindImage(*this);   // the sum rebuilt the display the control shows
        const QString sumName = SaveSeriesImage(true);
        Pause(200);
        doc->SetCurrentFrameComplete(true);
        if (m_cataloguePanel && m_cataloguePanel->IsSummed())
            shown = sumName;
    }
    // 6. The image joins the document, unless everything stays in one view.
    if (!p->GetSingleView() && doc->GetImageCount() < CImagesDoc::kMaxImages) {
        ModesEnv().keepCatalogue();
        const int before = doc->GetImageCount();
        if (doc->OpenImageFile(shown, 1) && doc->GetImageCount() > before) {
            doc->SetCurrentImage(doc->GetImageCount());
            // Read back from the file just written: nothing of it is unsaved.
            doc->SetCurrentModified(false);
            doc->SetCurrentFrameComplete(true);
            int low = 0, high = 0;
            doc->ApplyAutoLevelsToCurrent(low, high);
            doc->SetCurrentDisplayRange(low, high);
            if (!m_userSelectedDuringSeries)
                m_userSelectedImage = doc->GetImageCount();
        }
        RebindImage(*this);   // the control shows the current image's new display
    }
    // 7.
    {
        int low = 0, high = 0;
        doc->ApplyAutoLevelsToCurrent(low, high);
        doc->SetCurrentDisplayRange(low, high);
        doc->SetCurrentMin(low);
        doc->SetCurrentMax(high);
    }
    // 8. Saturation: more than 10 pixels at the full scale of the image's depth.
    bool saturated = false;
    if (p->GetStopAtSaturation()) {
        const std::vector<uint32_t> counts = CurrentHistogram(doc);
        saturated = !counts.empty() && counts.back() > 10;
    }
    // 9.
    if (!saturated && m_seriesIndex + 1 < m_seriesCount) {
        carte.StopCapture(0);
        StartSeriesWait();
    } else {
        m_seriesRunning = 0;
        carte.StopCapture(0);
        if (saturated)
            BoxText(575);
        RefreshAfterImageChange();
        SetAcquisitionMode(oz::acq::kModeStopped);
        NotifyAcquisitionMode(oz::acq::kModeStopped);
        if (m_cataloguePanel)
            m_cataloguePanel->Reset();
        if (carte.IsCameraType12() && m_binningIndex == 0)
            RedrawWindow(nullptr, nullptr, RDW_INVALIDATE);
    }
    // 10.
    RebindImage(*this);
    if (m_userSelectedImage >= 0) {
        SelectImage(doc, m_userSelectedImage, false);
        if (m_buttonStrip)
            m_buttonStrip->ScrollToImageVisible(m_userSelectedImage);
    }
}

// ---------------------------------------------------------------- the wait

void CImageView::StartSeriesWait()
{
    CAcqProtocol* p = Protocol();
    if (m_timer1050)
        KillTimer(oz::acq::kTimerProgress);
    m_timer1050 = 0;
    const std::vector<int32_t>* waits = p ? p->GetSerialWaitTimes() : nullptr;
    const int32_t w = waits && m_seriesIndex < waits->size() ? std::max((*waits)[m_seriesIndex], 0) : 0;
    AcquisitionEnv().panelsProgressRange(0, w / 1000, false);
    const uint64_t now = oz::ClockService().NowMs();
    const uint64_t from = m_seriesFrameAtMs && m_seriesFrameAtMs <= now ? m_seriesFrameAtMs : now;
    m_seriesWaitEndMs = from + uint64_t(w);
    m_remainingMs = int32_t(m_seriesWaitEndMs > now ? m_seriesWaitEndMs - now : 0);
    // A tick a second shows the time left; the last one falls when the wait
    // ends (a wait under a second, or none, is one short tick).
    m_seriesCountdownTimer = SetTimer(oz::acq::kTimerSeriesWait, UINT(std::clamp(m_remainingMs, 1, 1000)));
}

void CImageView::OnSeriesWaitTick()
{
    if (!m_seriesCountdownTimer)
        return;
    CAcqProtocol* p = Protocol();
    const std::vector<int32_t>* waits = p ? p->GetSerialWaitTimes() : nullptr;
    const int32_t w = waits && m_seriesIndex < waits->size() ? std::max((*waits)[m_seriesIndex], 0) : 0;
    const uint64_t now = oz::ClockService().NowMs();
    m_remainingMs = int32_t(m_seriesWaitEndMs > now ? m_seriesWaitEndMs - now : 0);
    const int remaining = m_remainingMs / 1000;
    AcquisitionEnv().panelsRemainingTime(w / 1000 - remaining, remaining);
    if (m_remainingMs > 0) {
        m_seriesCountdownTimer = SetTimer(oz::acq::kTimerSeriesWait, UINT(std::min(m_remainingMs, 1000)));
        return;
    }
    KillTimer(oz::acq::kTimerSeriesWait);
    m_seriesCountdownTimer = 0;
    ++m_seriesIndex;
    if (m_seriesIndex < m_seriesCount)
        StartSeriesStep();
}

void CImageView::StopSeries()
{
    if (m_seriesCountdownTimer)
        KillTimer(oz::acq::kTimerSeriesWait);
    m_seriesCountdownTimer = 0;
    StopAcquisition(false);
    if (m_cataloguePanel)
        m_cataloguePanel->Reset();
}

// ---------------------------------------------------------------- the files

bool CImageView::AskSeriesFileName()
{
    CImagesDoc* doc = GetImagesDoc();
    CAcqProtocol* p = Protocol();
    if (!doc || !p || doc->GetImageCount() == 0)
        return false;
    const bool audit = AuditMode();
    const QString kept = doc->GetCurrentFileName();
    const QString proposed = doc->MakeCurrentFileName(false);
    oz::CFileDialogRequest request;
    request.open = false;
    request.filter = Text(audit ? 387 : 549);
    request.filterIndex = 1;
    request.initialFolder = p->GetSaveFolder();
    request.fileName = proposed;
    request.flags = oz::OFN_EXPLORER | oz::OFN_OVERWRITEPROMPT | oz::OFN_HIDEREADONLY | (audit ? kNoTestFileCreate : 0);
    oz::CFileDialogAnswer answer;
    if (!oz::CommonDialogService().File(request, answer) || answer.paths.isEmpty() ||
        answer.paths.front().isEmpty()) {
        doc->SetCurrentFileName(kept);
        return false;
    }
    const QString chosen = answer.paths.front();
    m_seriesBaseName = chosen;
    m_seriesFileType = uint8_t(std::clamp(answer.filterIndex, 1, 2));
    const SPathParts parts = SplitPath(chosen);
    if (!ConfirmSeriesOverwrite(parts.drive, parts.folder, parts.name, parts.ext)) {
        doc->SetCurrentFileName(kept);
        return false;
    }
    DeleteSeriesFiles(parts.drive, parts.folder, parts.name, parts.ext);
    if (parts.name.compare(SplitPath(proposed).name, Qt::CaseInsensitive) == 0 && p->GetFileNameMode() == 0) {
        const auto& env = oz::document::Env();
        if (env.getImageIndex && env.saveImageIndex)
            env.saveImageIndex(env.getImageIndex() + 1);
    }
    m_seriesBaseName = parts.drive + parts.folder + parts.name;
    if (p->GetOpenLastFolder())
        p->SetLastFolder(parts.drive + parts.folder);
    return true;
}

bool CImageView::ConfirmSeriesOverwrite(const QString& drive, const QString& folder, const QString& name, QString ext)
{
    // The names are checked with the extension the series writes (a file
    // system that tells case apart would otherwise miss "_1.TIF" for
    // "_1.tif"), the running sums included.
    (void)ext;
    const QString written = SeriesExtension();
    CAcqProtocol* p = Protocol();
    m_seriesCount = p ? uint8_t(std::min<size_t>(p->GetSerialExposureTimes()->size(), 255)) : 0;
    const QString base = drive + folder + name;
    const bool sums = p && p->IsCumulativeSerial();
    bool exists = false;
    for (int i = 1; i <= m_seriesCount && !exists; ++i)
        exists = QFileInfo::exists(ImageFileName(base, i, written)) ||
                 (sums && i >= 2 && QFileInfo::exists(SumFileName(base, i, written)));
    if (!exists)
        return true;
    if (AuditMode()) {
        // An audit archive is never written over.
        BoxText(871);
        return false;
    }
    return BoxText(291, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void CImageView::DeleteSeriesFiles(const QString& drive, const QString& folder, const QString& name, const QString& ext)
{
    // The catalogue's working files of an earlier series of the same name:
    // the thumbnails of "<name up to its last underscore>_<anything>".
    (void)ext;
    const qsizetype underscore = name.lastIndexOf(QLatin1Char('_'));
    const QString working = WorkingFolder();
    if (underscore < 0 || working.isEmpty())
        return;
    const QString stem = drive + folder + name.left(underscore) + QLatin1Char('_');
    // The thumbnail name of a path that begins with stem begins with the
    // name of stem (without its ".xxx").
    QString prefix = ThumbnailName(stem);
    prefix.chop(4);
    const QDir dir(working);
    for (const QString& file : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (file.startsWith(prefix) && file.endsWith(QLatin1String(".xxx")))
            QFile::remove(dir.filePath(file));
    }
}

QString CImageView::SaveSeriesImage(bool sum)
{
    CImagesDoc* doc = GetImagesDoc();
    if (!doc || doc->GetImageCount() == 0)
        return QString();
    const QString ext = SeriesExtension();
    const int number = m_seriesIndex + 1;
    QString name = sum ? SumFileName(m_seriesBaseName, number, ext) : ImageFileName(m_seriesBaseName, number, ext);
    // 2. Names and the series counter of the record.
    doc->SetCurrentFileName(name);
    CImageRecord& record = doc->GetCurrentImageRecord();
    record.SetImageName(name);
    record.SetSeriesInfo(sum, QStringLiteral("%1/%2").arg(number).arg(m_seriesCount));
    // 3.-4. The file, with the display state and the record.
    oz::CWaitCursor wait;
    CImageDoc* image = doc->GetCurrentImage();
    if (AuditMode()) {
        QString saved;
        doc->SaveCurrentArchive(name, &saved);
    } else {
        const bool deep = BitDepthCode() != 4;
        // A failed write is reported by the image (text 224); the series goes on.
        image->SaveImage(name, m_seriesFileType ? m_seriesFileType : 1, false, false, deep, this);
    }
    // 5. A thumbnail of an older file of that name is stale.
    const QString working = WorkingFolder();
    if (!working.isEmpty()) {
        const QString thumbnail = GetThumbnailPath(name, working);
        if (QFileInfo(thumbnail).size() > 0)
            QFile::remove(thumbnail);
    }
    AddToCatalogue(name);
    return name;
}

void CImageView::SaveSeriesSum(CImagesDoc* doc)
{
    if (!doc || doc->GetImageCount() == 0 || m_seriesIndex < 1)
        return;
    const QString ext = SeriesExtension();
    // 1. The previous sum: image 1 itself for the second image.
    const QString previous = m_seriesIndex == 1 ? ImageFileName(m_seriesBaseName, 1, ext)
                                                : SumFileName(m_seriesBaseName, m_seriesIndex, ext);
    // 2.
    FindSumLevel(doc, 10);
    // 3. new = current + previous - sum level, within the depth's range;
    // images of another size or depth are not combined.
    CDib* dib = doc->GetCurrentDib();
    if (AuditMode()) {
        CImageDoc archive(QString(), false);
        bool paletteLoaded = false;
        bool read = false;
        try {
            read = archive.OpenCFR(previous, paletteLoaded);
        } catch (const CException&) {
            read = false;
        }
        CBaseDib* current = dib ? dib->GetImage() : nullptr;
        CBaseDib* other = archive.GetDib() ? archive.GetDib()->GetImage() : nullptr;
        if (read && current && other) {
            current->AddMinusOffset(*other, m_sumLevel, 0);
            doc->RebuildCurrentDisplay(false);
        }
    } else if (dib) {
        dib->AddFileIntoImage(previous, QStringLiteral("TIF"), m_sumLevel, false, doc->GetCurrentDisplayKind() == 2);
    }
    // 4.-5.
    doc->SetCurrentFrameComplete(true);
    int low = 0, high = 0;
    doc->ApplyAutoLevelsToCurrent(low, high);
    doc->SetCurrentDisplayRange(low, high);
    doc->SetCurrentFrameComplete(true);
    doc->ApplyCurrentPalette();
}

void CImageView::FindSumLevel(CImagesDoc* doc, int count)
{
    if (!doc || doc->GetImageCount() == 0)
        return;
    CDib* dib = doc->GetCurrentDib();
    if (!dib || !dib->IsHighBitDepth())
        return;   // an 8-bit image keeps the level
    const std::vector<uint32_t> counts = CurrentHistogram(doc);
    m_sumLevel = 0;
    for (size_t level = 1; level + 1 < counts.size(); ++level) {
        if (counts[level] > uint32_t(std::max(count, 0))) {
            m_sumLevel = int(level);
            break;
        }
    }
}

void CImageView::AddToCatalogue(const QString& nameIn)
{
    CImagesDoc* doc = GetImagesDoc();
    CVideoCatalogue* catalogue = m_cataloguePanel.get();
    if (!doc || doc->GetImageCount() == 0 || !catalogue)
        return;
    int low = 0, high = 0;
    doc->GetCurrentDisplayRange(low, high);
    QString name = nameIn;
    name.replace(QLatin1String(".TIZ"), QLatin1String(".Tif"));
    if (AuditMode() && !name.contains(QLatin1String(".CFR")))
        name += QLatin1String(".Cfr");
    const bool summedImage = name.contains(QLatin1String("Sum."));
    const bool first = name.contains(QLatin1String("_1."));
    const bool entered = catalogue->IsSummed() ? (summedImage || first) : !summedImage;
    if (!entered)
        return;
    catalogue->AddCapture(name, low, high, doc->GetCurrentFullScale() + 1, 1);
    catalogue->Refresh();
}
