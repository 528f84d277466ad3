/*
 * Holds the state of one open image: the picture, its annotations, palettes, audit record and the
 * copy that Revert restores. Palette calls fill a stored palette and may derive a second one from
 * the display window; ApplyPalette then writes whichever is in force into the colour table of the
 * displayed bitmap. A change is known from a flag or from annotations that no longer serialise to
 * the bytes kept at the last clean point. Revert needs an earlier KeepRevertCopy, and CopyFrom
 * ends by making one. Settings, text and audit context come through the callbacks of Env().
 */
#include "acquisition/document/ImageDoc.h"

#include "acquisition/document/ImageDocEnv.h"
#include "acquisition/document/RectTracker.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/GdiObjects.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>

using oz::document::Env;
using oz::document::Text;

namespace {

// The audit action of a save ("Saved"): old and new value are the former and
// the written path.
constexpr int kSavedAction = 18;

// The colour table of an 8-bit packed bitmap, locked for the guard's life.
class TableLock
{
public:
    // Leaves table() null unless the image is a packed 8-bit bitmap with a 40-byte header and room
    // for 256 four-byte entries (40 + 1024 bytes), so callers must test the pointer.
    explicit TableLock(CBaseDib* image) : m_image(image)
    {
        if (!m_image || m_image->IsEmpty() || m_image->GetBitCount() != 8)
            return;
        uint8_t* p = m_image->Lock();
        if (!p)
            return;
        // Noted before the header is checked, so the destructor also unlocks an image whose table
        // was rejected.
        m_locked = true;
        uint32_t headerSize;
        std::memcpy(&headerSize, p, 4);
        if (headerSize == 40 && m_image->GetSize() >= 40 + 1024)
            m_table = p + 40;
    }
    ~TableLock()
    {
        if (m_locked)
            m_image->Unlock();
    }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;
    uint8_t* table() const { return m_table; }

private:
    CBaseDib* m_image;
    bool m_locked = false;
    uint8_t* m_table = nullptr;
};

// Copies three bytes and leaves the entry's fourth as it was, which lets the source be a triple or
// a four-byte entry.
void SetColour(uint8_t* entry, const uint8_t* from)
{
    entry[0] = from[0], entry[1] = from[1], entry[2] = from[2];
}

void SetGrey(uint8_t* entry, int g)
{
    entry[0] = entry[1] = entry[2] = uint8_t(g);
}

} // namespace

// ---------------------------------------------------------------- entry

CImageDoc::CImageDoc(const QString& name, bool isNew)
    : m_pDib(std::make_unique<CDib>()), m_isNew(isNew ? 1 : 0), m_name(name)
{
    // A new document starts on panel 0 only while the camera reports ready; a missing callback
    // counts as not ready and gives panel 1.
    m_displayStateLevel = isNew ? 2 : 0;
    m_panel = isNew ? 0 : 1;
    if (!Env().cameraReady || !Env().cameraReady())
        m_panel = 1;
    // The baseline for IsModified; without it a document with untouched annotations could already
    // count as changed.
    m_savedAnnotations = AnnotationBytes();
}

CImageDoc::~CImageDoc() = default;

// Serialises the annotations into memory so that two states can be compared byte by byte. The
// const_cast is there because Serialize also serves loading and is not const. A CException yields
// an empty array.
QByteArray CImageDoc::AnnotationBytes() const
{
    CMemFile memory;
    try {
        CArchive ar(&memory, CArchive::store, 4096);
        const_cast<CListCommentaire&>(m_annotations).Serialize(ar, 0);
        // Closing flushes the archive's buffer; the bytes read from the memory file below would
        // otherwise be incomplete.
        ar.Close();
    } catch (const CException&) {
        return {};
    }
    return memory.Data();
}

// The flag is tested first, so the annotations are serialised only when it is clear.
uint8_t CImageDoc::IsModified() const
{
    return m_modified || AnnotationBytes() != m_savedAnnotations ? 1 : 0;
}

void CImageDoc::SetModified(uint8_t modified)
{
    m_modified = modified;
    // Clearing the flag also moves the annotation baseline; otherwise edits already accounted for
    // would keep IsModified at 1.
    if (!modified)
        m_savedAnnotations = AnnotationBytes();
}

void CImageDoc::SetFrameComplete(uint8_t complete)
{
    m_frameComplete = complete;
    m_pDib->SetFrameComplete(complete != 0);
}

// Panel 0 is open to new documents only; for others the request is dropped and the current panel
// stays.
void CImageDoc::SetPanel(int panel)
{
    if (panel == 0 && !m_isNew)
        return;
    m_panel = panel;
}

void CImageDoc::SaveDisplayValues()
{
    m_savedLow = m_pDib->GetLow();
    m_savedHigh = m_pDib->GetHigh();
    m_savedGamma = m_pDib->GetGamma();
}

// Takes the other document's saved window and gamma, not its live ones, so SaveDisplayValues must
// have run there first. The range mode alone goes straight to this document's image.
void CImageDoc::CopyDisplayValues(const CImageDoc& other)
{
    m_savedLow = other.m_savedLow;
    m_savedHigh = other.m_savedHigh;
    m_savedGamma = other.m_savedGamma;
    m_pDib->SetRangeMode(other.m_pDib->GetRangeMode());
}

int CImageDoc::GetMaxPixelValue() const
{
    return m_pDib->GetNumLevels() - 1;
}

bool CImageDoc::GetSharpenDisplay() const
{
    return m_pDib->GetSharpenDisplay();
}

void CImageDoc::SetAnnotationMode(uint8_t mode)
{
    m_annotationMode = mode;
    // Entering mode 0 takes the snapshot that Revert puts back.
    if (mode == 0)
        m_annotationsSnapshot = m_annotations;
}

CKDAreaRectTracker* CImageDoc::GetTracker(int n) const
{
    return n == 0 || n == 1 ? m_pRegionTracker[size_t(n)].get() : nullptr;
}

// Replaces any earlier auxiliary image. A size of -1 means 10, and other values are raised to at
// least 1, so 0 and -5 both give 1.
void CImageDoc::CreateAuxDib(int width, int height)
{
    m_pAuxDib = std::make_unique<CBaseDib>();
    m_pAuxDib->CreateGrey(8, width == -1 ? 10 : std::max(width, 1), height == -1 ? 10 : std::max(height, 1), 255);
    m_auxDibNew = 1;
}

void CImageDoc::DeleteAuxDib()
{
    m_pAuxDib.reset();
}

void CImageDoc::KeepRevertRecord()
{
    m_pRevertRecord = std::make_unique<CImageRecord>(m_record);
}

void CImageDoc::KeepRevertCopy()
{
    m_pRevertDib = std::make_unique<CDib>();
    m_pRevertDib->CopyFrom(*m_pDib);
}

void CImageDoc::CopyFrom(const CImageDoc& source, bool countUp)
{
    // 1. Window, then the images and settings.
    m_pDib->SetLevels(source.m_pDib->GetLow(), source.m_pDib->GetHigh());
    m_pDib->SetGamma(source.m_pDib->GetGamma());
    m_pDib->Assign(*source.m_pDib, IsOrange());
    // 2. A new name.
    m_isNew = 0;
    // With the file name empty, MakeFileName generates one, so the copy doesn't offer the source's
    // name.
    m_fileName.clear();
    m_name = QStringLiteral("%1 %2").arg(Text(328)).arg(Env().newImageNumber(countUp));
    // 3.-4. Kinds, range and records.
    m_modified = 1;
    m_displayKind = source.m_displayKind;
    m_imageKind = source.m_imageKind;
    m_rangeLow = source.m_rangeLow;
    m_rangeHigh = source.m_rangeHigh;
    m_record.AssignWithExposure(source.m_record);
    m_auditRecord.CopyFrom(source.m_auditRecord);
    // 5. The stored palette, as it is.
    if (source.m_pPalette)
        SetPalette(source.m_pPalette->data(), false);
    // 6. View state.
    m_pseudoColorCount = source.m_pseudoColorCount;
    m_zoomPercent = source.m_zoomPercent;
    m_autofit = source.m_autofit;
    // Goes through the setter so that the flag in the image follows the document's.
    SetFrameComplete(0);
    m_panel = 1;
    m_scrollX = source.m_scrollX;
    m_scrollY = source.m_scrollY;
    // 7. The copy Revert goes back to.
    KeepRevertCopy();
    KeepRevertRecord();
    // 8.
    m_paletteReversed = source.m_paletteReversed;
    m_displayStateLevel = source.m_displayStateLevel;
    m_pDib->SetSharpenDisplay(source.m_pDib->GetSharpenDisplay());
}

bool CImageDoc::Revert()
{
    if (!m_pRevertDib)
        return false;
    // The kept image comes back with the display window it was kept with:
    // its picture is mapped as it was shown, not with the processed image's
    // window. The display choices that no processing step changes (gamma,
    // Clarity) stay as the user set them since it was kept.
    const float gamma = m_pDib->GetGamma();
    const bool sharpen = m_pDib->GetSharpenDisplay();
    m_pDib->SetLevels(m_pRevertDib->GetLow(), m_pRevertDib->GetHigh());
    m_pDib->Assign(*m_pRevertDib, IsOrange());
    if (gamma != m_pDib->GetGamma() || sharpen != m_pDib->GetSharpenDisplay()) {
        m_pDib->SetGamma(gamma);
        m_pDib->SetSharpenDisplay(sharpen);
        m_pDib->RebuildDisplay(IsOrange(), true);
    }
    if (CBaseDib* kept = m_pRevertDib->GetImage()) {
        uint8_t mode;
        float level;
        kept->GetPolarity(mode, level);
        m_pDib->SetPolarity(mode, level);
    }
    m_brightness = m_contrast = 50;
    if (m_pRevertRecord) {
        m_record.Reset(true);
        m_record.AssignWithExposure(*m_pRevertRecord);
    }
    m_annotations = m_annotationsSnapshot;
    // The list was just replaced, so a selection made in the old one must not be kept.
    m_pSelectedAnnotation = nullptr;
    m_displayKind = m_imageKind;
    return true;
}

void CImageDoc::DrawCaption(CDC* dc, int bottom) const
{
    if (!dc)
        return;
    const auto& env = Env();
    QStringList lines;
    if (env.printImageName())
        lines << m_filePath;
    if (env.printDateTime()) {
        QString date = env.dateText();
        if (date.startsWith(QLatin1Char(' ')))
            date.remove(0, 1);
        lines << date + QLatin1Char(' ') + env.timeText();
    }
    const QString text = env.printText();
    if (!text.isEmpty())
        lines << text;
    if (lines.isEmpty())
        return;
    CFont font;
    font.CreateFont(30, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, QStringLiteral("Arial"));
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    CFont* oldFont = dc->SelectObject(&font);
    dc->SetTextColor(COLORREF(env.printTextColour()));
    int y = bottom;
    for (const QString& line : lines) {
        y -= dc->GetTextExtent(line).cy;
        dc->TextOut(10, y, line);
    }
    // The font must be out of the device context before the local CFont is destroyed.
    dc->SelectObject(oldFont);
    dc->SetBkMode(oldMode);
}

QString CImageDoc::MakeFileName(bool useGenerated) const
{
    if (!m_fileName.isEmpty() && !useGenerated)
        return m_fileName;
    if (Env().fileNameMode() == 1)
        return Env().dateTimeText();
    // Pads the index to at least six digits: 42 becomes 000042, while 1234567 keeps its seven.
    return Env().imagePrefix() + QStringLiteral("%1").arg(Env().getImageIndex(), 6, 10, QLatin1Char('0'));
}

// Moves both levels down onto the grid of kMaxLevelPosition steps. A level outside the grid is
// taken as position 0.
void CImageDoc::SnapLevels(int& low, int& high) const
{
    const int levels = std::max(m_pDib->GetNumLevels(), 1);
    const double step = double(levels) / kMaxLevelPosition;
    auto position = [step](int level) {
        const double p = std::trunc(double(level) / step);
        return p < 0 || p > kMaxLevelPosition ? 0 : int(p);
    };
    const int pLow = position(low);
    int pHigh = position(high);
    // Widens a window that ends near the bottom of the scale: positions 0 and 10 become 0 and 39.
    // It is left alone if the new end would pass the last position.
    if (pHigh < 38 && pLow + 39 <= kMaxLevelPosition)
        pHigh = pLow + 39;
    // The last position maps to the number of levels, one above the highest value, hence the cap.
    low = std::min(int(std::trunc(pLow * step)), levels - 1);
    high = std::min(int(std::trunc(pHigh * step)), levels - 1);
}

// Judges by the file's last modification in local time, so rewriting an old file changes the
// answer. The limit itself counts as after, and a missing file gives false.
bool CImageDoc::IsFileAfterGammaChange(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    const QDateTime change(QDate(2012, 6, 12), QTime(0, 0), Qt::LocalTime);
    return info.lastModified().toLocalTime() >= change;
}

// ---------------------------------------------------------------- audit events

bool CImageDoc::LogAuditEvent(const QString& text, int code)
{
    // Outside audit mode there is nothing to record, and true lets callers carry on as after a
    // successful entry.
    if (!Env().auditMode())
        return true;
    const bool ok = m_auditRecord.AddAction(code, text, Env().userName(), m_pRevertRecord.get(), Env().cabinetTitle(),
                            Env().versionText(), Env().computerName(), AuditDocument(), Env().auditFolder());
    Env().restartLogoutTimer();
    return ok;
}

bool CImageDoc::LogAuditValue(int value, int code)
{
    if (!Env().auditMode())
        return true;
    const bool ok = m_auditRecord.AddCountedAction(code, value, Env().userName(), m_pRevertRecord.get(), Env().cabinetTitle(),
                                   Env().versionText(), Env().computerName(), AuditDocument(), Env().auditFolder());
    Env().restartLogoutTimer();
    return ok;
}

bool CImageDoc::AddAuditAction(const QString& first, const QString& second, int code)
{
    if (!Env().auditMode())
        return true;
    // For a save, the written path in second also serves as the audited document in place of
    // AuditDocument().
    const bool ok = m_auditRecord.AddActionWithDetail(code, first, second, Env().userName(), m_pRevertRecord.get(),
                                      Env().cabinetTitle(), Env().versionText(), Env().computerName(),
                                      code == kSavedAction ? second : AuditDocument(), Env().auditFolder());
    Env().restartLogoutTimer();
    return ok;
}

// ---------------------------------------------------------------- palettes

void CImageDoc::ApplyPalette(bool allowProtocolInverse)
{
    const uint8_t reversed = m_paletteReversed;
    const CPaletteEntries* source = m_pDisplayPalette ? m_pDisplayPalette.get() : m_pPalette.get();
    // BuildDisplayPalette has already worked the reversal into its entries, so the flag is put
    // aside here to avoid reversing twice; the last line restores it.
    if (m_pDisplayPalette)
        m_paletteReversed = 0;
    {
        // The inner block releases the lock before the calls below use the same image.
        TableLock shown(m_pDib->GetDisplayImage());
        if (uint8_t* table = shown.table()) {
            if (source) {
                // The two causes don't cancel out: if both hold, the palette is still reversed
                // once.
                const bool reverse = m_paletteReversed
                    || (allowProtocolInverse && Env().protocolInverse() && !m_frameComplete);
                for (int k = 0; k < 256; ++k)
                    std::memcpy(table + 4 * k, source->data() + 4 * (reverse ? 255 - k : k), 4);
            } else if (m_paletteReversed) {
                // With no palette to copy from, the table is swapped in place, so a second call on
                // the same table swaps it back.
                for (int k = 0; k < 128; ++k)
                    for (int b = 0; b < 4; ++b)
                        std::swap(table[4 * k + b], table[4 * (255 - k) + b]);
            }
        }
    }
    if (m_pDib->GetDisplayImage())
        m_pDib->SetShowSaturation(m_pDib->GetShowSaturation(), IsOrange());
    if (m_pAuxDib && m_pDib->GetDisplayImage())
        m_pAuxDib->CopyColorTable(m_pDib->GetDisplayImage());
    m_paletteReversed = reversed;
}

// Stores a copy of 256 four-byte entries, so the caller keeps its buffer. For display kind 4 with
// reverse set the copy itself is turned round, entry 0 taking colour 255; reverse also lets
// ApplyPalette honour the protocol's inversion.
void CImageDoc::SetPalette(const uint8_t* entries, bool reverse)
{
    if (!entries)
        return;
    if (!m_pPalette)
        m_pPalette = std::make_unique<CPaletteEntries>();
    const bool upsideDown = m_displayKind == 4 && reverse;
    for (int k = 0; k < 256; ++k)
        SetColour(m_pPalette->data() + 4 * k, entries + 4 * (upsideDown ? 255 - k : k));
    ApplyPalette(reverse);
}

void CImageDoc::SetPaletteFromTriples(const uint8_t* triples)
{
    if (!triples)
        return;
    if (!m_pPalette)
        m_pPalette = std::make_unique<CPaletteEntries>();
    for (int k = 0; k < 256; ++k)
        SetColour(m_pPalette->data() + 4 * k, triples + 3 * k);
    ApplyPalette(false);
}

// Maps the window low to high onto the stored palette, or onto greys if there is none, without
// altering that palette. Table entries up to the low end get colour 0, those above the high end
// colour 255.
void CImageDoc::BuildDisplayPalette(int low, int high, float gamma)
{
    if (!m_pDisplayPalette)
        m_pDisplayPalette = std::make_unique<CPaletteEntries>();
    const int64_t scale = int64_t(m_pDib->GetFullScale()) + 1;
    // Levels from 0 to full scale land on 0 to 255: with full scale 65535, low 8192 gives 32 and
    // high 40960 gives 160. A level equal to scale would give 256 and wrap to 0 in the cast.
    const int e = uint8_t(scale > 0 ? (int64_t(low) * 256) / scale : 0);
    const int d = uint8_t(scale > 0 ? (int64_t(high) * 256) / scale : 0);
    const float step = d > e ? 255.0f / float(d - e) : 0.0f;
    const float base = step * float(e);
    // Gamma 1 gives exponent 1, a straight line; gamma 0.5 gives 0.5 * 1.5 = 0.75, which lifts the
    // middle tones.
    const double exponent = std::isfinite(gamma) ? double(gamma) * (2.0 - double(gamma)) : 1.0;

    uint8_t* out = m_pDisplayPalette->data();
    const uint8_t* stored = m_pPalette ? m_pPalette->data() : nullptr;
    const bool reversed = m_paletteReversed != 0;
    auto colour = [&](uint8_t* entry, int index) {
        const int i = reversed ? 255 - index : index;
        if (stored)
            SetColour(entry, stored + 4 * i);
        else
            SetGrey(entry, i);
    };
    for (int i = 0; i <= e; ++i)
        colour(out + 4 * i, 0);
    for (int i = e + 1; i <= d; ++i) {
        // With ends 32 and 160 the step is 255 / 128, so entry 96 gives 127. Exponent 1 keeps it
        // at 127, and 0.75 raises it to 151.
        int v = int(std::trunc(step * float(i) - base));
        if (v < 1)
            v = 1;
        v = uint8_t(v);
        const double p = 256.0 * std::pow(double(v) / 256.0, exponent);
        const int index = uint8_t(std::isfinite(p) ? int64_t(std::trunc(p)) : 0);
        colour(out + 4 * i, index);
    }
    for (int i = d + 1; i < 256; ++i)
        colour(out + 4 * i, 255);
    ApplyPalette(false);
}

void CImageDoc::ClearDisplayPalette()
{
    if (!m_pDisplayPalette)
        return;
    m_pDisplayPalette.reset();
    ApplyPalette(false);
}

// Replaces a grey palette by an exact ramp in the same direction. Entries 0 and 255 are not tested
// for grey, but they are overwritten too. The displayed table changes only at the next
// ApplyPalette.
void CImageDoc::NormaliseGreyPalette()
{
    if (!m_pPalette)
        return;
    uint8_t* p = m_pPalette->data();
    for (int i = 1; i <= 254; ++i)
        if (p[4 * i] != p[4 * i + 1] || p[4 * i] != p[4 * i + 2])
            return;
    // The direction now lies in the entries themselves, so a flag left set would turn them round
    // again.
    m_paletteReversed = 0;
    bool rising = true;
    for (int i = 0; i < 253; ++i)
        if (p[4 * (i + 1)] <= p[4 * i]) {
            rising = false;
            break;
        }
    for (int i = 0; i < 256; ++i) {
        SetGrey(p + 4 * i, rising ? i : 255 - i);
        p[4 * i + 3] = 0;
    }
}

// With onlyOn set, a reversal already on stays on and nothing is marked as changed. Unless the
// grey ramp is needed below, the caller has to apply the palette itself.
void CImageDoc::TogglePaletteReversal(bool onlyOn)
{
    if (onlyOn && m_paletteReversed)
        return;
    m_paletteReversed = m_paletteReversed ? 0 : 1;
    m_record.SetInversionFlag(m_paletteReversed != 0);
    m_modified = 1;
    m_displayStateLevel = std::max(m_displayStateLevel, 2);
    // Storing a plain grey ramp gives ApplyPalette a source to read backwards, so repeated calls
    // give the same table instead of swapping it to and fro.
    if (m_paletteReversed && !m_pPalette) {
        uint8_t ramp[768];
        for (int i = 0; i < 256; ++i)
            ramp[3 * i] = ramp[3 * i + 1] = ramp[3 * i + 2] = uint8_t(i);
        SetPaletteFromTriples(ramp);
    }
}
