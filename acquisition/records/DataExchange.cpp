#include "acquisition/records/DataExchange.h"

#include "acquisition/records/ByteStream.h"
#include "acquisition/records/Glp.h"
#include "acquisition/records/ImageRecord.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/ImportImage.h"
#include "platform/core/GlobalMemory.h"
#include "platform/messages/Messages.h"
#include "platform/services/Services.h"

#include <QGuiApplication>

#include <cmath>
#include <cstring>

namespace {

const char* FormatName(uint8_t direction)
{
    switch (direction) {
    case 0: return "Image Capture to Image Analysis";
    case 1: return "Image Analysis to Image Capture";
    default: return nullptr;
    }
}

// The platform's clipboard: the system's, or the one the processes of a
// session share without a screen.
bool HasClipboard()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

CKDDataExchange::CKDDataExchange(uint8_t direction)
{
    if (const char* name = FormatName(direction)) {
        m_name = QString::fromLatin1(name);
        m_format = RegisterWindowMessage(m_name);
    }
}

QString CKDDataExchange::MimeType(const QString& formatName)
{
    return QStringLiteral("application/x-registered-format;value=\"%1\"").arg(formatName);
}

bool CKDDataExchange::IsAvailable() const
{
    return HasClipboard() && m_format && oz::ClipboardService().Formats().contains(MimeType(m_name));
}

QByteArray CKDDataExchange::BuildBlock(uint8_t handOverFlag, const CBaseDib& image, const CImageRecord& record,
                                       int32_t low, int32_t high, float gamma, uint8_t paletteKind, uint8_t sharpen,
                                       uint8_t inverted)
{
    CGLP glp;
    record.ExportToGLP(glp);
    const QByteArray glpForm = glp.MemoryForm();
    const QByteArray recordForm = record.MemoryForm();
    const int32_t g = int32_t(glpForm.size());
    const int32_t r = record.GetMemorySize();
    QByteArray pixels;
    if (!image.IsEmpty()) {
        const CGlobalMemory& block = image.GetHandle();
        pixels = QByteArray(reinterpret_cast<const char*>(const_cast<CGlobalMemory&>(block).Lock()),
                            qsizetype(block.Size()));
        const_cast<CGlobalMemory&>(block).Unlock();
    }
    const int32_t d = int32_t(pixels.size());
    uint8_t depth = 8;
    if (image.Is10Bit())
        depth = 10;
    if (image.Is12Bit())
        depth = 12;
    if (image.Is14Bit())
        depth = 14;
    if (image.Is16Bit())
        depth = 16;

    CByteWriter w;
    w.U8(7);
    w.U8(handOverFlag);
    w.U8(0);
    w.U8(0);
    w.I32(g);
    w.I32(d);
    w.bytes.append(glpForm);
    w.bytes.append(pixels);
    w.U8(depth);
    w.I32(low);
    w.I32(high);
    QByteArray area = recordForm;
    area.resize(r, '\0');
    w.bytes.append(area);
    w.F32(gamma);
    w.U8(paletteKind);
    w.U8(sharpen);
    w.U8(inverted);
    return w.bytes;
}

bool CKDDataExchange::ReadBlock(const uint8_t* block, size_t size, uint8_t& handOverFlag, CBaseDib& image,
                                CImageRecord& record, uint8_t& depthOut, uint8_t& paletteKindOut, uint8_t& sharpenOut,
                                uint8_t& invertedOut)
{
    m_bLastRead = false;
    CByteReader in(block, size);
    CImageRecord newRecord;
    uint8_t flag = 0, depth = 255, palette = paletteKindOut, sharpen = sharpenOut, inverted = invertedOut;
    bool optional = false;
    int32_t low = 0, high = 0;
    float gamma = 1.0f;
    const uint8_t* pixels = nullptr;
    size_t pixelBytes = 0;
    try {
        const uint8_t version = in.U8();
        flag = in.U8();
        in.Skip(2);
        const int32_t g = in.Count(1);
        const int32_t d = in.I32();
        if (d < 0)
            throw CArchiveException(CArchiveException::badIndex);
        CGLP glp;
        {
            in.Need(size_t(g));
            CByteReader glpIn(in.Position(), size_t(g));
            glp.ReadFromMemory(glpIn);
            in.Skip(size_t(g));
        }
        in.Need(size_t(d));
        pixels = in.Position();
        pixelBytes = size_t(d);
        if (version >= 2) {
            in.Skip(size_t(d));
            depth = in.U8();
            if (version >= 3) {
                low = in.I32();
                high = in.I32();
                optional = true;
            }
        }
        if (version <= 4) {
            newRecord.ImportFromGLP(glp);
        } else {
            // The record area runs to the trailer: 4 bytes of gamma from version 6, 3 more from version 7.
            const size_t trailer = version >= 7 ? 7 : version == 6 ? 4 : 0;
            in.Need(trailer);
            const size_t area = in.Left() - trailer;
            if (newRecord.ReadFromMemory(in.Position(), area) < 0)
                throw CArchiveException(CArchiveException::badIndex);
            in.Skip(area);
            if (version >= 6)
                gamma = in.F32();
            if (version >= 7) {
                palette = in.U8();
                sharpen = in.U8();
                inverted = in.U8();
            }
        }
    } catch (const CArchiveException&) {
        return false;
    }
    // A bitmap the image buffer refuses (24-bit, or one claiming more bytes
    // than it has) leaves the buffer as it was; the rest of the block is taken.
    if (pixelBytes)
        (void)image.SetFromPackedDIB(pixels, pixelBytes);
    if (palette == 255)
        palette = 1;
    if (!(gamma >= 0.05f) || !std::isfinite(gamma))
        gamma = 1.0f;
    if (inverted > 1)
        inverted = 0;
    sharpen = 0;
    handOverFlag = flag;
    record = newRecord;
    record.m_nExposureTime = newRecord.m_nExposureTime; // assignment leaves the exposure time out
    record.m_savedContrast.CopyFrom(newRecord.m_savedContrast);
    record.m_savedBrightness.CopyFrom(newRecord.m_savedBrightness);
    record.m_savedMovements.CopyFrom(newRecord.m_savedMovements);
    record.m_savedOthers.CopyFrom(newRecord.m_savedOthers);
    depthOut = depth;
    paletteKindOut = palette;
    sharpenOut = sharpen;
    invertedOut = inverted;
    m_bOptional = optional;
    if (optional) {
        m_nLow = low;
        m_nHigh = high;
    }
    m_fGamma = gamma;
    m_bLastRead = true;
    return true;
}

void CKDDataExchange::CopyToClipboard(HWND, uint8_t handOverFlag, const CBaseDib& image, const CImageRecord& record,
                                      int32_t low, int32_t high, float gamma, uint8_t paletteKind, uint8_t sharpen,
                                      uint8_t inverted)
{
    if (!HasClipboard() || !m_format)
        return;
    const QByteArray block =
        BuildBlock(handOverFlag, image, record, low, high, gamma, paletteKind, sharpen, inverted);
    // The clipboard is not emptied first: the block joins what is there.
    oz::IClipboardService& clipboard = oz::ClipboardService();
    std::vector<std::pair<QString, QByteArray>> formats;
    const QString own = MimeType(m_name);
    for (const QString& f : clipboard.Formats())
        if (f != own)
            formats.emplace_back(f, clipboard.GetData(f));
    formats.emplace_back(own, block);
    clipboard.SetData(formats);
}

int CKDDataExchange::PasteFromClipboard(HWND, uint8_t& handOverFlag, CBaseDib& image, CImageRecord& record,
                                        uint8_t& depth, uint8_t& paletteKind, uint8_t& sharpen, uint8_t& inverted)
{
    if (!IsAvailable())
        return 0;
    oz::IClipboardService& clipboard = oz::ClipboardService();
    const QByteArray block = clipboard.GetData(MimeType(m_name));
    ReadBlock(reinterpret_cast<const uint8_t*>(block.constData()), size_t(block.size()), handOverFlag, image, record,
              depth, paletteKind, sharpen, inverted);
    clipboard.Empty();
    return 1;
}

bool CKDDataExchange::GetOptionalFields(int32_t& low, int32_t& high, float& gamma) const
{
    if (!m_bOptional)
        return false;
    low = m_nLow;
    high = m_nHigh;
    gamma = m_fGamma;
    return true;
}

bool CRecordHandOverPaste::Paste(HWND owner, uint8_t& handOverFlag, CImportImage& target, CImageRecord* record,
                                 uint8_t& depth, uint8_t& paletteKind, uint8_t& sharpen, uint8_t& inverted,
                                 bool& hasWindow, DisplayWindow& window)
{
    CKDDataExchange exchange(0);
    CImageRecord own;
    CImageRecord& into = record ? *record : own;
    if (exchange.PasteFromClipboard(owner, handOverFlag, target, into, depth, paletteKind, sharpen, inverted) == 0
        || !exchange.LastBlockWasRead())
        return false;
    hasWindow = exchange.GetOptionalFields(window.low, window.high, window.gamma);
    return true;
}

void InstallRecordHandOverPaste()
{
    static CRecordHandOverPaste paste;
    InstallHandOverPaste(&paste);
}
