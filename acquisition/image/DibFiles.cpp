// Opening image files by their extension and saving them by save type.
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/image/DibRect.h"
#include "acquisition/image/ImageFileLibrary.h"
#include "acquisition/image/ImageMessages.h"
#include "acquisition/image/ImportImage.h"
#include "acquisition/image/Kdi.h"
#include "acquisition/image/MemFileBuffer.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/core/SafeSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryFile>
#include <QThread>

#include <memory>

namespace {

// The kText numbers go to ShowImageMessage and AskImageQuestion as text numbers, with
// kCaptionCabinetTitle as the caption.
constexpr int kTextCannotRead32BitBmp = 167;   // "Cannot read 32 bit per pixel Bmp files"
constexpr int kTextDiskFull = 168;             // "Not enough disk space to save file!"
constexpr int kTextConvertToGrey = 774;        // "The image read is a 24 bit per pixel image. ..."
constexpr int kCaptionCabinetTitle = 0;        // the message handler puts the cabinet's title

// Runs f and remembers the cause of a file exception before passing it on.
template <class F>
auto GuardCause(int& cause, F f) -> decltype(f())
{
    // The cause is written only on failure, so after a later success it still holds the earlier
    // one. The bare throw passes on the same exception object; exceptions of other types go
    // through unrecorded.
    try {
        return f();
    } catch (const CFileException& e) {
        cause = e.m_cause;
        throw;
    }
}

// A file that passes everything to another one and remembers the cause of
// the last file exception, so that a writer that only answers true or false
// still tells a full disk from other failures.
class CCauseRecordingFile : public CFile
{
public:
    // The target is held by reference and must outlive this object.
    explicit CCauseRecordingFile(CFile& target) : m_target(target) {}
    size_t Read(void* buffer, size_t count) override { return Guard([&] { return m_target.Read(buffer, count); }); }
    void Write(const void* buffer, size_t count) override
    {
        Guard([&] {
            m_target.Write(buffer, count);
            return 0;
        });
    }
    uint64_t Seek(int64_t offset, SeekPosition from) override
    {
        return Guard([&] { return m_target.Seek(offset, from); });
    }
    uint64_t GetPosition() const override { return m_target.GetPosition(); }
    uint64_t GetLength() const override { return m_target.GetLength(); }
    void SetLength(uint64_t length) override
    {
        Guard([&] {
            m_target.SetLength(length);
            return 0;
        });
    }
    void Flush() override
    {
        Guard([&] {
            m_target.Flush();
            return 0;
        });
    }
    void Close() override {}   // the safe save closes the real file
    void Abort() override {}
    int Cause() const { return m_cause; }

private:
    template <class F>
    auto Guard(F f) -> decltype(f())
    {
        return GuardCause(m_cause, f);
    }
    CFile& m_target;
    int m_cause = CFileException::none;
};

// The source's depth class: 10 to 16 significant bits held by an import image.
bool HasDepthFlag(const CDib& dib)
{
    // GetImportImage gives null unless the source kind is kImportSource, so a KDI source counts as
    // not deep here and takes the last two branches of SaveImageFile.
    const CImportImage* image = dib.GetImportImage();
    return image && image->HasDepthFlag();
}

QString UpperExtension(const QString& extension) { return extension.toUpper(); }

bool ContainsAny(const QString& text, std::initializer_list<const char*> parts)
{
    // The search is case-sensitive and finds parts anywhere in the text: callers pass the
    // extension through UpperExtension first, and "TIF" then also matches "TIFF".
    for (const char* p : parts)
        if (text.contains(QLatin1String(p)))
            return true;
    return false;
}

} // namespace

// ---- probes

bool CDib::IsTiff16File(const QString& path)
{
    // Nothing is caught in these probes, so an exception while opening or reading reaches the
    // caller. LoadImageFile and AddFileIntoImage call them inside a try block for that reason.
    CFile file(path, CFile::modeRead | CFile::shareDenyNone);
    return CBaseDib::IsTiff16(file);
}

bool CDib::IsBmp16File(const QString& path)
{
    CFile file(path, CFile::modeRead | CFile::shareDenyNone);
    return CImportImage::IsBmp16(file);
}

bool CDib::IsBmp24File(const QString& path)
{
    CFile file(path, CFile::modeRead | CFile::shareDenyNone);
    return CImportImage::IsBmp24(file);
}

bool CDib::IsBmp32File(const QString& path)
{
    CFile file(path, CFile::modeRead | CFile::shareDenyNone);
    return CImportImage::IsBmp32(file);
}

bool CDib::FileExistsNonEmpty(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return false;
    // Uses Open with its true or false answer instead of the opening constructor, so a file that
    // cannot be opened simply counts as absent. A directory or a file of length 0 gives false as
    // well.
    CFile file;
    return file.Open(path, CFile::modeRead | CFile::shareDenyNone) && file.GetLength() > 0;
}

// ---- opening

const CGlobalMemory* CDib::LoadImageFile(const QString& extension, const QString& path, bool progress,
                                         CMemFileBuffer* block1806, CMemFileBuffer* block1807,
                                         CMemFileBuffer* block1808)
{
    // The branches below run in order and the first match wins. MWI, ODI and CCI stand in both the
    // TIFF and the BMP list, so for them the probe of the file's content decides: a "cci" file is
    // tried as 16-bit TIFF, then 16-bit BMP, then 32-bit BMP, and goes to the library if none
    // fits.
    const QString ext = UpperExtension(extension);

    // 1. Raw camera frames.
    if (ext.contains(QLatin1String("RAW"))) {
        CImportImage* image = InstallImport();
        try {
            CFile file(path, CFile::modeRead | CFile::shareDenyWrite);
            image->ReadRaw(file);
        } catch (const CException&) {
            m_pImport.reset();
            return nullptr;
        }
        if (image->IsEmpty())
            return nullptr;
        // The upper level has to be set before RebuildDisplay, which maps the source through the
        // level window.
        m_nHigh = image->Is12Bit() ? 4095 : 255;
        RebuildDisplay(false, true);
        return &image->GetHandle();
    }

    // 2. The program's own 12- and 16-bit TIFF files.
    try {
        // The extension is tested first, so the file is opened for the probe only when the name
        // fits. An exception from the probe ends in the outer catch; the inner one covers the
        // reading and also drops the partly filled import image.
        if (ContainsAny(ext, {"TIF", "APX", "MWI", "ODI", "CCI"}) && IsTiff16File(path)) {
            CImportImage* image = InstallImport();
            int maximum = 0;
            bool read;
            try {
                CFile file(path, CFile::modeRead | CFile::shareDenyWrite);
                CArchive ar(&file, CArchive::load, 4096);
                read = image->ReadTiff(ar, maximum, block1806, block1807, block1808);
            } catch (const CException&) {
                m_pImport.reset();
                return nullptr;
            }
            if (!read)
                return nullptr;
            // The depth flags are tested from the deepest down. Without one, the maximum reported
            // by ReadTiff is used, but never less than 255: a maximum of 900 gives 900, one of 180
            // gives 255.
            m_nHigh = image->Is14Bit() ? 16383 : image->Is12Bit() ? 4095 : image->Is10Bit() ? 1023 : std::max(maximum, 255);
            RebuildDisplay(false, true);
            return &image->GetHandle();
        }

        // 3. 16-bit BMP files.
        if (ContainsAny(ext, {"BMP", "MWI", "ODI", "CCI"}) && IsBmp16File(path)) {
            CImportImage* image = InstallImport();
            bool read;
            try {
                CFile file(path, CFile::modeRead | CFile::shareDenyWrite);
                CArchive ar(&file, CArchive::load, 4096);
                read = image->ReadBmp16(ar);
            } catch (const CException&) {
                m_pImport.reset();
                return nullptr;
            }
            if (!read)
                return nullptr;
            // ReadBmp16 reports no maximum, so without a depth flag the upper level is the full
            // 16-bit range.
            m_nHigh = image->Is14Bit() ? 16383 : image->Is12Bit() ? 4095 : image->Is10Bit() ? 1023 : 65535;
            return &image->GetHandle();
        }

        // 4. 32-bit BMP files are refused.
        if (IsBmp32File(path)) {
            // This probe has no extension test, so each file that got past the branches above is
            // checked. The source is freed as well, leaving no image behind the null result.
            ShowImageMessage(kTextCannotRead32BitBmp, kCaptionCabinetTitle);
            FreeSource();
            return nullptr;
        }
    } catch (const CException&) {
        return nullptr;   // the file cannot be opened
    }

    // 5. Everything else through the image-file library.
    CImportImage* image = InstallImport();
    if (!image->ReadFile(path, progress)) {
        m_pImport.reset();
        return nullptr;
    }
    // The question is asked only for a 24-bit image with more than 256 levels, since the tests
    // before it fail first. If the user declines, or the conversion yields an empty image, the
    // colour pixels stay.
    if (image->GetNumLevels(true) > 256 && image->GetBitCount() == 24 &&
        AskImageQuestion(kTextConvertToGrey, kCaptionCabinetTitle)) {
        CImportImage grey;
        grey.ConvertColourToGrey(*image);
        if (!grey.IsEmpty())
            image->Copy(&grey);
    }
    {
        CBaseDib normalised;
        normalised.Copy(image);
        image->Copy(&normalised);
    }
    // Here the display is built directly and not through RebuildDisplay: the levels 0 and 4095 and
    // the gamma 1.0 are passed as constants, so m_nLow, m_nHigh and m_fGamma are neither read nor
    // changed.
    m_pDisplay = std::make_unique<CBaseDib>();
    m_pDisplay->CreateDisplayFrom(image, true, m_bShowSaturation != 0, false);
    image->MapToDisplay(m_pDisplay.get(), 0, 4095, true, 1.0f, false, false);
    return &image->GetHandle();
}

int CDib::LoadCompanionKdi(QString& path)
{
    if (path.isEmpty())
        return 0;
    // The caller's string itself is changed and stays so even when 0 is returned: "scan.Tif"
    // becomes "scan.TiZ". SaveImageFile makes the same change after a thumbnail. The test for an
    // empty path above keeps the index from becoming -1.
    path[path.size() - 1] = QChar('Z');
    if (!FileExistsNonEmpty(path))
        return 0;
    // The file is loaded into a local object first, so a failed load leaves the current source
    // untouched.
    auto kdi = std::make_unique<CKdi>();
    try {
        if (!kdi->Load(path))
            return 0;
    } catch (const CException&) {
        return 0;
    }
    // The old source must go before the new one is stored. The kind is set together with the
    // pointer because GetKdiImage returns null for any other kind.
    FreeSource();
    m_pKdi = std::move(kdi);
    m_nSourceKind = kKdiSource;
    RebuildDisplay(false, true);
    return 1;
}

int CDib::AddFileIntoImage(const QString& path, const QString& extension, int offset, bool useFullScale, bool orange)
{
    CBaseDib* source = GetImage();
    const QString ext = UpperExtension(extension);
    // The file is read into a separate image, so a failure at any point returns 0 with the source
    // and display unchanged.
    CImportImage temporary;
    try {
        if (ext.contains(QLatin1String("TIF")) && IsTiff16File(path)) {
            CFile file(path, CFile::modeRead | CFile::shareDenyWrite);
            CArchive ar(&file, CArchive::load, 4096);
            int maximum = 0;
            if (!temporary.ReadTiff(ar, maximum))
                return 0;
        } else if (ext.contains(QLatin1String("BMP")) && IsBmp16File(path)) {
            CFile file(path, CFile::modeRead | CFile::shareDenyWrite);
            CArchive ar(&file, CArchive::load, 4096);
            if (!temporary.ReadBmp16Into(ar))
                return 0;
        } else if (!temporary.ReadFile(path, false)) {
            return 0;
        }
    } catch (const CException&) {
        return 0;
    }
    // Without a source there is nothing to add to, yet the result is still 1 because the file was
    // read.
    if (source)
        source->AddMinusOffset(temporary, offset, useFullScale ? 1 : 0);
    RebuildDisplay(orange, true);
    return 1;
}

// ---- saving

int CDib::SaveImageFile(QString& path, int saveType, bool writeThumbnail, DibRect* region, bool keepDepth,
                        const uint8_t* palette, CMemFileBuffer* block1806, CMemFileBuffer* block1807,
                        CMemFileBuffer* block1808, bool jpegAdjust, int jpegAdjustMode)
{
    // 1.-2. Extension and format code of the save type.
    static const char* const kExtensions[] = {"", ".Tif", ".Tif", ".Bmp", ".Jpg", ".Apx"};
    static const int kFormats[] = {0, imagelib::kFormatTiff, imagelib::kFormatTiff, imagelib::kFormatBmp,
                                   imagelib::kFormatJpeg, imagelib::kFormatTiff};
    // Guards the two tables, whose entry 0 is only a filler. Types 1, 2 and 5 all write TIFF.
    if (saveType < 1 || saveType > 5)
        return 0;
    // An existing suffix is kept even if it does not suit the type: "scan.bmp" with type 4 is
    // written as JPEG under that name. "scan" with type 4 becomes "scan.Jpg", and the caller sees
    // the longer path.
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1String(kExtensions[saveType]);
    const int format = kFormats[saveType];

    // 3. The old file stays until the new one is complete: every writer goes
    // through a temporary file renamed over it.
    // 4. The region.
    CBaseDib* source = GetImage();
    // Declared outside the if block because region may point to it until the end of the method.
    // The lock only tests whether the image has a block; without one the region is 800 x 600.
    DibRect own;
    if (!region) {
        uint8_t* p = source ? source->Lock() : nullptr;
        if (p) {
            own = DibRect{0, 0, source->GetWidth(), source->GetHeight()};
            source->Unlock();
        } else {
            own = DibRect{0, 0, 800, 600};
        }
        region = &own;
    }
    bool diskFull = false;
    bool saved = false;

    // Works on a copy, so the palette change or inversion made for a JPEG below does not touch the
    // image on screen. Without a display the copy stays empty.
    auto copyOfDisplay = [&]() {
        auto copy = std::make_unique<CImportImage>();
        if (m_pDisplay)
            copy->Copy(m_pDisplay.get());
        return copy;
    };

    // Full depth is kept only when all three conditions hold. A deep image saved as type 2 with
    // keepDepth comes here; the same image without keepDepth, or saved as type 4, is written from
    // its 8-bit display in the next branch.
    if (HasDepthFlag(*this) && format == imagelib::kFormatTiff && keepDepth) {
        // a. The program's own TIFF writer.
        QString embedded;
        // Must live until SaveFileSafely has returned: its destructor removes the file, whose name
        // WriteTiff receives. If it cannot be opened, embedded stays empty and the save goes on.
        std::unique_ptr<QTemporaryFile> temporary;
        if (saveType == 1) {
            temporary = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("TempImageXXXXXX")));
            temporary->setAutoRemove(true);
            if (temporary->open()) {
                embedded = temporary->fileName();
                temporary->close();
                auto copy = copyOfDisplay();
                bool tempFull = false;
                copy->SaveAs(embedded, imagelib::kFormatPaletteTiff, &tempFull, *region);
                // A full disk here matters only if the main file fails too, since diskFull is read
                // after saved.
                diskFull = tempFull;
                // Waits until the embedded file can be opened, at most four tries with 100 ms
                // after each failure, then continues either way.
                for (int attempt = 0; attempt < 4; ++attempt) {
                    QFile probe(embedded);
                    if (probe.open(QIODevice::ReadOnly))
                        break;
                    QThread::msleep(100);
                }
            }
        }
        CFileException error;
        int cause = CFileException::none;
        saved = SaveFileSafely(path, [&](CFile& file) {
            CCauseRecordingFile recorded(file);
            CArchive ar(&recorded, CArchive::store, 4096);
            const bool ok = source->WriteTiff(ar, *region, block1806, block1807, block1808, embedded, saveType == 5);
            // Copied out because recorded ends with the lambda, while the cause is needed after
            // the save. The false answer is then turned into an exception, which is how the lambda
            // reports failure.
            cause = recorded.Cause();
            if (!ok)
                throw CFileException(cause == CFileException::none ? int(CFileException::genericException) : cause,
                                     path);
            // Closing writes out what the archive still buffers, so it belongs inside the lambda,
            // where a write error still makes the save fail.
            ar.Close();
        }, &error);
        if (!saved && (error.m_cause == CFileException::diskFull || cause == CFileException::diskFull))
            diskFull = true;
    } else if (HasDepthFlag(*this)) {
        // b. The 8-bit rendering of a deep image.
        auto copy = copyOfDisplay();
        if (jpegAdjust && jpegAdjustMode == 1 && format == imagelib::kFormatJpeg) {
            if (m_bShowSaturation)
                copy->CreateDisplayPalette(true, false);
            else
                copy->Invert();
        }
        saved = copy->SaveAs(path, format, &diskFull, *region);
    } else if (format == imagelib::kFormatTiff) {
        // c. The 8-bit or colour source itself.
        auto copy = std::make_unique<CImportImage>();
        // The only branch that passes on the caller's palette. A KDI source saved as TIFF also
        // comes here.
        if (source)
            copy->Copy(source);
        saved = copy->SaveAs(path, imagelib::kFormatTiff, &diskFull, *region, palette);
    } else {
        // d. The display of an 8-bit or colour source as BMP or JPEG.
        auto copy = copyOfDisplay();
        saved = copy->SaveAs(path, format, &diskFull, *region);
    }

    if (saved) {
        // The thumbnail is written only after the image itself, and its result does not affect the
        // return value. The caller's path then ends in Z, so a caller that needs the name of the
        // saved image must keep its own copy.
        if (writeThumbnail && m_pDisplay) {
            m_pDisplay->SaveThumbnail(path, region->left, region->top, region->right, region->bottom);
            path[path.size() - 1] = QChar('Z');
        }
        return kSaveWritten;
    }
    if (diskFull) {
        ShowImageMessage(kTextDiskFull, kCaptionCabinetTitle);
        return kSaveDiskFullReported;
    }
    return 0;
}

bool CDib::ExportTo(const QString& path)
{
    CImportImage* image = GetImportImage();
    if (!image || image->IsEmpty())
        return false;
    // The flag is filled but not passed on: a full disk gives false like any other failure, and no
    // message is shown.
    bool diskFull = false;
    return image->SaveAs(path, imagelib::kFormatByExtension, &diskFull, DibRect{});
}

bool CDib::OutputImage(const QString& path, const DibRect& rect)
{
    // A deep image is written from its 8-bit display, any other from the source; if the chosen
    // image is missing the result is false.
    CBaseDib* image = HasDepthFlag(*this) ? m_pDisplay.get() : GetImage();
    return image && image->SaveThumbnail(path, rect.left, rect.top, rect.right, rect.bottom);
}
