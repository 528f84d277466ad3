// CImportImage: images read and written through the image-file library, and
// the progress window of a read.
#include "acquisition/image/ImportImage.h"

#include "acquisition/image/DibAccess.h"
#include "acquisition/image/DibRect.h"
#include "acquisition/image/ImageFileLibrary.h"
#include "acquisition/image/ImageMessages.h"
#include "acquisition/image/ImgStatu.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QPainter>
#include <QString>

#include <memory>
#include <set>

namespace {

constexpr int kTextLoadingImage = 133;   // "Loading image ..."

} // namespace

// The progress callback of a read: reports every fourth percent and lets the
// window repaint and the user's input through while the library reads.
int CImportImage::ReadProgress(imagelib::ProgressRecord* record, int total)
{
    if (!record)
        return 0;
    if (record->stopFlag && *record->stopFlag)
        return -1;
    int percent = total > 0 ? int(int64_t(record->counter) * 100 / total) : 0;
    if (record->counter == 0 || percent == 0)
        percent = 1;
    ++record->counter;
    if (percent % 4 != 0 && percent != 100)
        return 0;
    SendMessage(record->window, IMGStatu::kSetPercent, WPARAM(percent), 0);
    if (!(record->stopFlag && *record->stopFlag))
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return 0;
}

// ---- the progress window

IMGStatu::IMGStatu()
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("Image conversion"));
    setFixedSize(327, 55);   // 218 x 34 dialog units of an 8-point font
}

QString IMGStatu::PercentText(int percent) { return QStringLiteral("%1 %").arg(percent); }

const CMessageMap* IMGStatu::GetMessageMap() const
{
    static const TMessageMap<IMGStatu> map({{kSetPercent, &IMGStatu::OnSetPercent}});
    return &map;
}

LRESULT IMGStatu::OnSetPercent(WPARAM percent, LPARAM)
{
    m_nPercent = int(std::min<WPARAM>(percent, 100));
    repaint();
    return 0;
}

void IMGStatu::Finish()
{
    m_nPercent = 100;
    repaint();
}

void IMGStatu::paintEvent(QPaintEvent*)
{
    // Control 1001: at (11, 7), 200 x 16 dialog units.
    const QRect bar(16, 11, 300, 26);
    QPainter painter(this);
    const int split = bar.width() * m_nPercent / 100;
    painter.fillRect(QRect(bar.left(), bar.top(), split, bar.height()), QColor(0, 0, 255));
    painter.fillRect(QRect(bar.left() + split, bar.top(), bar.width() - split, bar.height()), QColor(192, 192, 192));
    painter.setPen(Qt::white);
    painter.drawText(bar.adjusted(0, 1, 0, 0), Qt::AlignHCenter | Qt::AlignTop, PercentText(m_nPercent));
}

// ---- the image

CImportImage::~CImportImage() { ReleaseLibraryImage(); }

void CImportImage::ReleaseLibraryImage()
{
    if (m_nLibraryImage != -1)
        imagelib::ReleaseImage(m_nLibraryImage);
    m_nLibraryImage = -1;
}

bool CImportImage::RebuildLibraryImage()
{
    ReleaseLibraryImage();
    oz::dib::Locked lock(*this);
    if (!lock.ok())
        return false;
    const int handle = imagelib::ImageFromPackedDib(lock.base(), GetSize());
    if (handle < 0)
        return false;
    m_nLibraryImage = handle;
    return true;
}

bool CImportImage::Rotate90()
{
    const bool ok = CBaseDib::Rotate90();
    if (ok)
        RebuildLibraryImage();
    return ok;
}

void CImportImage::PasteScaled(const CGlobalMemory& source, int x0, int y0, int x1, int y1, bool unscaled,
                               bool extendEdges)
{
    CBaseDib::PasteScaled(source, x0, y0, x1, y1, unscaled, extendEdges);
    RebuildLibraryImage();
}

CGlobalMemory* CImportImage::RotateBy(double angle)
{
    CGlobalMemory* result = CBaseDib::RotateBy(angle);
    if (result)
        RebuildLibraryImage();
    return result;
}

bool CImportImage::Invert()
{
    const bool ok = CBaseDib::Invert();
    if (ok)
        RebuildLibraryImage();
    return ok;
}

CGlobalMemory* CImportImage::ReadFile(const QString& path, bool progress)
{
    CImageWaitCursor wait;
    std::unique_ptr<IMGStatu> window;
    imagelib::ProgressRecord record;
    int stop = 0;
    if (progress) {
        window = std::make_unique<IMGStatu>();
        window->setWindowTitle(ImageText(kTextLoadingImage, QStringLiteral("Loading image ...")));
        window->show();
        record.window = window->GetSafeHwnd();
        record.counter = 0;
        record.stopFlag = &stop;
        imagelib::SetProgressCallback(&record, ReadProgress, true);
    }
    ReleaseLibraryImage();
    m_nLibraryImage = imagelib::ReadImageFile(path);
    if (window) {
        window->Finish();
        window->DestroyWindow();
        imagelib::SetProgressCallback(nullptr, nullptr, false);
        window.reset();
    }
    if (m_nLibraryImage < 0) {
        m_nLibraryImage = -1;
        return nullptr;
    }
    int width = 0, height = 0, bitCount = 0;
    CGlobalMemory block = imagelib::ImageToPackedDib(m_nLibraryImage, width, height, bitCount);
    if (!block) {
        ReleaseLibraryImage();
        return nullptr;
    }
    SetHandle(std::move(block));
    {
        oz::dib::Locked lock(*this);
        if (lock.ok()) {
            oz::dib::Wr16(lock.base() + 14, uint16_t(bitCount));
            if (bitCount == 8)
                imagelib::GetImagePalette(m_nLibraryImage, lock.base() + 40);
        }
    }
    Set16Bit(false);
    Set12Bit(false);
    Set10Bit(false);
    Set14Bit(false);
    const QString suffix = QFileInfo(path).suffix().left(3).toUpper();
    if (suffix == QStringLiteral("TIF") && ProbeTiff8WithoutPhotometric(path))
        imagelib::TreatAsBlackIsZero(m_nLibraryImage);
    return const_cast<CGlobalMemory*>(&GetHandle());
}

bool CImportImage::ProbeTiff8WithoutPhotometric(const QString& path)
{
    m_nBitsPerSample = 1;
    m_nPlanarConfig = 1;
    m_bPhotometricSeen = 0;
    m_bFillOrderSeen = 0;
    uint16_t compression = 1;
    CFile file(path, CFile::modeRead | CFile::shareDenyNone);
    const uint64_t length = file.GetLength();
    bool little = true;
    // Reads size bytes at offset; false when the file ends first.
    auto readAt = [&](uint64_t offset, uint8_t* out, size_t size) {
        if (offset > length || size > length - offset)
            return false;
        file.Seek(int64_t(offset), CFile::begin);
        return file.Read(out, size) == size;
    };
    auto number = [&](const uint8_t* p, int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= uint32_t(p[little ? i : bytes - 1 - i]) << (8 * i);
        return v;
    };
    uint8_t header[8];
    if (!readAt(0, header, 8))
        throw CArchiveException(CArchiveException::endOfFile, path);
    little = header[0] == 'I' && header[1] == 'I';
    uint32_t ifd = number(header + 4, 4);
    std::set<uint32_t> visited;
    while (ifd != 0 && visited.insert(ifd).second && visited.size() <= 4096) {
        uint8_t count[2];
        if (!readAt(ifd, count, 2))
            break;
        const uint32_t n = number(count, 2);
        std::vector<uint8_t> entries(12 * size_t(n));
        if (!readAt(uint64_t(ifd) + 2, entries.data(), entries.size()))
            break;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* e = entries.data() + 12 * size_t(i);
            const uint32_t tag = number(e, 2);
            const uint32_t type = number(e + 2, 2);
            const uint32_t c = number(e + 4, 4);
            if (tag == 262)
                m_bPhotometricSeen = 1;
            if (tag == 266)
                m_bFillOrderSeen = 1;
            if (type != 3 || (tag != 258 && tag != 259 && tag != 284))
                continue;
            uint16_t value = uint16_t(number(e + 8, 2));
            if (c >= 3) {
                uint8_t b[2];
                if (!readAt(number(e + 8, 4), b, 2))
                    continue;
                value = uint16_t(number(b, 2));
            }
            if (tag == 258)
                m_nBitsPerSample = value;
            else if (tag == 259)
                compression = value;
            else
                m_nPlanarConfig = value;
        }
        uint8_t next[4];
        if (!readAt(uint64_t(ifd) + 2 + entries.size(), next, 4))
            break;
        ifd = number(next, 4);
    }
    return m_nBitsPerSample == 8 && m_nPlanarConfig == 1 && compression == 1 && !m_bPhotometricSeen;
}

bool CImportImage::SaveAs(const QString& path, int formatCode, bool* diskFull, const DibRect& area,
                          const uint8_t* palette)
{
    if (diskFull)
        *diskFull = false;
    if (!RebuildLibraryImage())
        return false;
    if (palette)
        imagelib::SetImagePalette(m_nLibraryImage, palette);
    if (formatCode == imagelib::kFormatJpeg)
        imagelib::SetJpegQuality(80);
    int oldLeft = 0, oldTop = 0, oldWidth = 0, oldHeight = 0;
    bool areaSet = false;
    if (!area.IsEmpty() && imagelib::GetImageArea(m_nLibraryImage, oldLeft, oldTop, oldWidth, oldHeight) == 0) {
        imagelib::SetImageArea(m_nLibraryImage, area.left, area.top, area.right - area.left, area.bottom - area.top);
        areaSet = true;
    }
    const int result = imagelib::SaveImageFile(m_nLibraryImage, path, formatCode);
    // The library writes through a temporary file: a failed save leaves the
    // file at the path as it was, so there is nothing to delete.
    if (result == imagelib::kSaveOk && areaSet)
        imagelib::SetImageArea(m_nLibraryImage, oldLeft, oldTop, oldWidth, oldHeight);
    if (diskFull)
        *diskFull = result == imagelib::kSaveDiskFull;
    return result == imagelib::kSaveOk;
}
