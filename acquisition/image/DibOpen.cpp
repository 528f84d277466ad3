// CDibOpen: integer access to the pixels of a displayed image.
#include "acquisition/image/DibOpen.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/image/DibAccess.h"
#include "acquisition/image/DeviceContext.h"
#include "acquisition/image/DisplayServices.h"
#include "acquisition/image/ImageDisplay.h"
#include "acquisition/image/ImportImage.h"
#include "acquisition/image/IntBuffer.h"
#include "platform/core/File.h"

#include <QBrush>
#include <QColor>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QString>
#include <QRect>
#include <QRegion>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <stdexcept>

// Reads and writes the samples of a displayed image as plain integers, and also builds and paints
// a separate display picture and draws profile and histogram graphs. The constructor only picks
// the image; Open locks it and caches its layout, and Close unlocks it. The sample methods depend
// on m_pBits, which is null while closed. Rows are stored bottom-up, and 16-bit samples are
// shifted down on reading and up on writing. The display picture m_pDisplay is owned here, while
// the picked image is only locked and unlocked.
CDibOpen::CDibOpen(CDib* owner, bool asDisplayed) : m_pOwner(owner)
{
    if (!owner)
        return;
    CBaseDib* source = owner->GetImage();
    if (asDisplayed)
        m_pImage = source && source->IsColour() ? source : owner->GetDisplayImage();
    else
        m_pImage = source;
}

CDibOpen::~CDibOpen()
{
    // The image's lock has to be given back here, since m_pImage itself is not deleted.
    Close();
    delete m_pDisplay;
}

// Repeated calls are harmless: once m_pHeader is set, Open returns true without locking again, so
// a single Close balances any number of calls.
bool CDibOpen::Open()
{
    if (m_pHeader)
        return true;
    if (!m_pImage || m_pImage->IsEmpty())
        return false;
    uint8_t* base = m_pImage->Lock();
    oz::dib::Layout l;
    // Width, height and stride must each fit in 16 bits because the first two and m_nStride are
    // cached as uint16_t. A refused image is unlocked again if the lock had succeeded, and the
    // members stay as they were.
    if (!base || !oz::dib::GetLayout(base, m_pImage->GetSize(), l) ||
        (l.bitCount != 8 && l.bitCount != 16 && l.bitCount != 24) || l.width > 0xFFFF || l.height > 0xFFFF ||
        l.stride > 0xFFFF) {
        if (base)
            m_pImage->Unlock();
        return false;
    }
    // m_pHeader doubles as the "is locked" mark for Open and Close, so it is set only once the
    // layout has passed.
    m_pHeader = base;
    m_nWidth = uint16_t(l.width);
    m_nHeight = uint16_t(l.height);
    m_nBitCount = l.bitCount;
    m_nStride = uint16_t(l.stride);
    m_nRowBytes = uint32_t(l.stride);
    m_pBits = base + l.bitsOffset;
    return true;
}

// Clears m_pBits along with the header, which turns the sample methods into no-ops or zero results
// until the next Open. The cached width, height and depth keep their old values.
void CDibOpen::Close()
{
    if (!m_pHeader)
        return;
    m_pImage->Unlock();
    m_pHeader = nullptr;
    m_pBits = nullptr;
}

// Number of unused low bits in a 16-bit word whose sample sits at the top: 16 less the sample
// depth. A 12-bit sample of 4095 is stored as 4095 << 4 = 65520, so the shift is 4. Without an
// owner or import image, and for kKdiSource, words are taken as they are.
int CDibOpen::Shift() const
{
    if (!m_pOwner || m_pOwner->GetSourceKind() == CDib::kKdiSource)
        return 0;
    const CImportImage* image = m_pOwner->GetImportImage();
    if (!image)
        return 0;
    return image->Is14Bit() ? 2 : image->Is12Bit() ? 4 : image->Is10Bit() ? 6 : 0;
}

// Does no checking of its own: callers must first make sure that m_pBits is set and the point is
// Inside. With a height of 100, y = 0 lies 99 strides into the data and y = 99 lies at m_pBits
// itself.
uint8_t* CDibOpen::PixelAddress(int x, int y) const
{
    return m_pBits + size_t(m_nBitCount / 8) * size_t(x) + size_t(m_nRowBytes) * size_t(m_nHeight - 1 - y);
}

int32_t CDibOpen::ReadPixel(int x, int y) const
{
    const uint8_t* p = PixelAddress(x, y);
    if (m_nBitCount == 8)
        return p[0];
    if (m_nBitCount == 24)
        return int32_t(ReadSample24(p));
    // Open admits only 8, 16 and 24 bits, so this is the 16-bit case. With 12-bit samples the word
    // 0x1230 reads as 0x123.
    return int32_t(oz::dib::Rd16(p) >> Shift());
}

// Values are cut to the sample size, not clamped: 256 written to an 8-bit image becomes 0, and so
// does 4096 with a shift of 4. Callers must keep values in range.
void CDibOpen::WritePixel(int x, int y, int32_t value)
{
    uint8_t* p = PixelAddress(x, y);
    if (m_nBitCount == 8)
        p[0] = uint8_t(value);
    else if (m_nBitCount == 24)
        WriteSample24(p, uint32_t(value));
    else
        oz::dib::Wr16(p, uint16_t(uint32_t(value) << Shift()));
}

// The runs below read and write as ReadPixel and WritePixel do, with the
// depth and the samples' shift looked up once per run instead of per sample.
namespace {

// step is the signed distance in bytes between samples, so the same code serves rows (one pixel
// forward) and columns (one stride back). The two early loops give the same results as the switch
// below. Bounds are the caller's business.
void ReadRun(int bitCount, int shift, const uint8_t* p, std::ptrdiff_t step, int count, int32_t* out)
{
    // Runs along a row: samples side by side, which the compiler turns into
    // vector loads.
    if (bitCount == 8 && step == 1) {
        for (int i = 0; i < count; ++i)
            out[i] = p[i];
        return;
    }
    if (bitCount == 16 && step == 2) {
        // The word is put together from its bytes, low byte first, so the result does not depend
        // on the machine's byte order or on the alignment of p.
        for (int i = 0; i < count; ++i)
            out[i] = int32_t(uint32_t(p[2 * i] | p[2 * i + 1] << 8) >> shift);
        return;
    }
    switch (bitCount) {
    case 8:
        for (int i = 0; i < count; ++i, p += step)
            out[i] = p[0];
        break;
    case 24:
        for (int i = 0; i < count; ++i, p += step)
            out[i] = int32_t(ReadSample24(p));
        break;
    default:
        for (int i = 0; i < count; ++i, p += step)
            out[i] = int32_t(oz::dib::Rd16(p) >> shift);
        break;
    }
}

void WriteRun(int bitCount, int shift, uint8_t* p, std::ptrdiff_t step, int count, const int32_t* in)
{
    // Runs along a row, as in ReadRun.
    if (bitCount == 8 && step == 1) {
        for (int i = 0; i < count; ++i)
            p[i] = uint8_t(in[i]);
        return;
    }
    if (bitCount == 16 && step == 2) {
        for (int i = 0; i < count; ++i) {
            const uint16_t w = uint16_t(uint32_t(in[i]) << shift);
            // Samples are stored low byte first, so a little-endian machine can copy the word
            // whole; memcpy is used because p need not be aligned for 16-bit access.
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(p + 2 * size_t(i), &w, 2);
            } else {
                p[2 * i] = uint8_t(w);
                p[2 * i + 1] = uint8_t(w >> 8);
            }
        }
        return;
    }
    switch (bitCount) {
    case 8:
        for (int i = 0; i < count; ++i, p += step)
            p[0] = uint8_t(in[i]);
        break;
    case 24:
        for (int i = 0; i < count; ++i, p += step)
            WriteSample24(p, uint32_t(in[i]));
        break;
    default:
        for (int i = 0; i < count; ++i, p += step)
            oz::dib::Wr16(p, uint16_t(uint32_t(in[i]) << shift));
        break;
    }
}

} // namespace

void CDibOpen::GetRow(int x, int y, int count, int32_t* out) const
{
    if (count <= 0)
        return;
    // All or nothing: a run that leaves the image is returned as zeros, including the part that
    // lies inside. With a width of 100, x = 98 and count = 3 give 101 > 100 and three zeros. The
    // sum is taken in 64 bits so that a large count can't overflow it.
    if (!m_pBits || !Inside(x, y) || x + int64_t(count) > m_nWidth) {
        std::fill(out, out + count, 0);
        return;
    }
    // Shift() is asked for only at 16 bits; samples of 8 and 24 bits are not shifted.
    ReadRun(m_nBitCount, m_nBitCount == 16 ? Shift() : 0, PixelAddress(x, y), m_nBitCount / 8, count, out);
}

void CDibOpen::PutRow(int x, int y, int count, const int32_t* in)
{
    // Where GetRow would answer with zeros, nothing at all is written; a run is not trimmed to the
    // part that fits.
    if (count <= 0 || !m_pBits || !Inside(x, y) || x + int64_t(count) > m_nWidth)
        return;
    WriteRun(m_nBitCount, m_nBitCount == 16 ? Shift() : 0, PixelAddress(x, y), m_nBitCount / 8, count, in);
}

// Rows lie bottom-up: the next row down is one stride back.
void CDibOpen::GetColumn(int x, int y, int count, int32_t* out) const
{
    if (count <= 0)
        return;
    // The whole run must fit, as in GetRow: with a height of 100, y = 98 and count = 2 are read,
    // while count = 3 gives zeros.
    if (!m_pBits || !Inside(x, y) || y + int64_t(count) > m_nHeight) {
        std::fill(out, out + count, 0);
        return;
    }
    ReadRun(m_nBitCount, m_nBitCount == 16 ? Shift() : 0, PixelAddress(x, y), -std::ptrdiff_t(m_nRowBytes), count,
            out);
}

void CDibOpen::PutColumn(int x, int y, int count, const int32_t* in)
{
    // A column that would pass the bottom of the image is dropped whole, like a row in PutRow.
    if (count <= 0 || !m_pBits || !Inside(x, y) || y + int64_t(count) > m_nHeight)
        return;
    WriteRun(m_nBitCount, m_nBitCount == 16 ? Shift() : 0, PixelAddress(x, y), -std::ptrdiff_t(m_nRowBytes), count,
             in);
}

// Writes the data as it lies in memory: bottom row first, row padding included and 16-bit words
// unshifted. ReadBits expects that same form. A total of 70000 bytes goes out as 32768, 32768 and
// 4464.
void CDibOpen::WriteBits(CFile& file) const
{
    if (!m_pBits)
        return;
    const size_t total = size_t(m_nRowBytes) * m_nHeight;
    for (size_t done = 0; done < total;) {
        const size_t n = std::min<size_t>(32768, total - done);
        file.Write(m_pBits + done, n);
        done += n;
    }
}

bool CDibOpen::ReadBits(CFile& file)
{
    if (!m_pBits)
        return false;
    const uint64_t total = uint64_t(m_nRowBytes) * m_nHeight;
    // The file must be exactly as long as the image data, and this is tested before any sample is
    // touched.
    if (file.GetLength() != total || total >= (uint64_t(1) << 32))
        return false;
    for (uint64_t done = 0; done < total;) {
        const size_t n = size_t(std::min<uint64_t>(32768, total - done));
        // A short read stops here with the earlier blocks already in the image, so after false the
        // samples may be a mix of old and new.
        if (file.Read(m_pBits + done, n) != n)
            return false;
        done += n;
    }
    return true;
}

// Asks the owner's source image, which need not be the image opened here when the object was made
// with asDisplayed.
bool CDibOpen::IsSourceInverted() const
{
    CBaseDib* source = m_pOwner ? m_pOwner->GetImage() : nullptr;
    return source && source->DetectPolarity(nullptr) != 0;
}

// Without an owner the answer is the full scale of 8-bit samples, which goes with the zero extra
// bits below.
int CDibOpen::GetFullScale() const { return m_pOwner ? m_pOwner->GetFullScale() : 255; }

int CDibOpen::GetExtraBits() const { return m_pOwner ? m_pOwner->GetExtraBits() : 0; }

// Both corners are included, so out needs x1 - x0 + 1 places and y1 must not be less than y0.
// Points outside the image add 0 but still count in the divisor: two rows of 100 and two rows
// outside give 200 / 4 = 50.
void CDibOpen::ColumnMeans(int x0, int y0, int x1, int y1, int32_t* out) const
{
    for (int x = x0; x <= x1; ++x) {
        int64_t sum = 0;
        for (int y = y0; y <= y1; ++y)
            sum += Inside(x, y) && m_pBits ? ReadPixel(x, y) : 0;
        out[x - x0] = int32_t(sum / (y1 - y0 + 1));
    }
}

// The same rule turned round, one mean per row: x1 must not be less than x0, and points outside
// pull the mean down.
void CDibOpen::RowMeans(int x0, int y0, int x1, int y1, int32_t* out) const
{
    for (int y = y0; y <= y1; ++y) {
        int64_t sum = 0;
        for (int x = x0; x <= x1; ++x)
            sum += Inside(x, y) && m_pBits ? ReadPixel(x, y) : 0;
        out[y - y0] = int32_t(sum / (x1 - x0 + 1));
    }
}

// Unlike ColumnMeans, only points inside both the image and the region enter the divisor, so two
// samples of 100 among four rows give 100, not 50. A column with no such point gives 0.
void CDibOpen::ColumnMeansInRegion(int x0, int y0, int x1, int y1, int32_t* out, const QRegion& region) const
{
    for (int x = x0; x <= x1; ++x) {
        int64_t sum = 0, count = 0;
        for (int y = y0; y <= y1; ++y) {
            if (m_pBits && Inside(x, y) && region.contains(QPoint(x, y))) {
                sum += ReadPixel(x, y);
                ++count;
            }
        }
        out[x - x0] = count ? int32_t(sum / count) : 0;
    }
}

// Row counterpart of ColumnMeansInRegion, with the same divisor and the same 0 for a row that
// misses the region.
void CDibOpen::RegionRowMeans(int x0, int y0, int x1, int y1, int32_t* out, const QRegion& region) const
{
    for (int y = y0; y <= y1; ++y) {
        int64_t sum = 0, count = 0;
        for (int x = x0; x <= x1; ++x) {
            if (m_pBits && Inside(x, y) && region.contains(QPoint(x, y))) {
                sum += ReadPixel(x, y);
                ++count;
            }
        }
        out[y - y0] = count ? int32_t(sum / count) : 0;
    }
}

// Summed in 64 bits, since a long run of large samples can exceed 32 bits.
int64_t CDibOpen::SumValues(int count, const int32_t* values)
{
    int64_t sum = 0;
    for (int i = 0; i < count; ++i)
        sum += values[i];
    return sum;
}

// Straight-line interpolation between the vertices, whose positions should ascend. For positions
// 10 and 20 with values 100 and 200, p = 13 gives 100 + 100 * 3 / 10 = 130. If the lists differ in
// length, the surplus of the longer one is ignored; if either is empty, it throws.
int CDibOpen::InterpolateAt(const std::vector<uint16_t>& values, const std::vector<uint16_t>& positions, int p)
{
    const size_t n = std::min(values.size(), positions.size());
    if (n == 0)
        throw std::invalid_argument("empty polyline");
    for (size_t i = 0; i + 1 < n; ++i) {
        if (positions[i] <= p && p <= positions[i + 1]) {
            // Two vertices at one position would make the divisor below zero, so the first one's
            // value is taken.
            if (positions[i] == positions[i + 1])
                return values[i];
            return values[i] + (int(values[i + 1]) - int(values[i])) * (p - positions[i]) /
                                   (int(positions[i + 1]) - int(positions[i]));
        }
    }
    // Past either end the line goes on flat at the value of the nearest end vertex.
    return p < positions[0] ? values[0] : values[n - 1];
}

// Averages the middle half of the lane on each row, leaving out a quarter at either edge. With
// edges at L = 10 and R = 49, n is 20 and the run starts at 20, so columns 20 to 39 are read. x0
// and x1 serve only to limit the run's length.
void CDibOpen::LaneProfile(int x0, int y0, int x1, int y1, const std::vector<uint16_t>& leftX,
                           const std::vector<uint16_t>& leftY, const std::vector<uint16_t>& rightX,
                           const std::vector<uint16_t>& rightY, int32_t* out) const
{
    const int room = x1 - x0 + 1;
    std::vector<int32_t> line(static_cast<size_t>(std::max(room, 1)));
    for (int y = y0; y <= y1; ++y) {
        const int L = InterpolateAt(leftX, leftY, y);
        const int R = InterpolateAt(rightX, rightY, y);
        // At least 1, so that the division below is defined even where the edges meet or cross,
        // and at most the size of line, so that GetRow stays within it.
        const int n = std::min(std::max((R - L + 1) / 2, 1), std::max(room, 1));
        GetRow(L + n / 2, y, n, line.data());
        // Only the low byte of the mean is kept; means of 8-bit samples pass through unchanged.
        out[y - y0] = int32_t((SumValues(n, line.data()) / n) & 0xFF);
    }
}

bool CDibOpen::CopyToIntBuffer(CIntBuffer& buffer, int x0, int y0, int x1, int y1) const
{
    return CopyToIntBufferAt(buffer, x0, y0, x1, y1, 0, 0);
}

// Copies the inclusive rectangle so that its corner lands at (dx, dy) in the buffer. Rows go
// through GetRow, so one that leaves the image arrives as zeros. An empty width copies nothing and
// still returns true.
bool CDibOpen::CopyToIntBufferAt(CIntBuffer& buffer, int x0, int y0, int x1, int y1, int dx, int dy) const
{
    // Noted before Lock is called, so that a buffer the caller had locked stays locked on return
    // and only a lock taken here is released.
    const bool wasLocked = buffer.IsLocked();
    if (!buffer.HasBlock() || !buffer.Lock())
        return false;
    const int w = x1 - x0 + 1;
    if (w > 0) {
        std::vector<int32_t> row(static_cast<size_t>(w));
        for (int i = 0; i <= y1 - y0; ++i) {
            GetRow(x0, y0 + i, w, row.data());
            buffer.PutRow(dx, dy + i, w, row.data());
        }
    }
    if (!wasLocked)
        buffer.Unlock();
    return true;
}

// The reverse copy, reading from the buffer's (0, 0). Rows that don't fit in the image are dropped
// by PutRow, and the result is still true.
bool CDibOpen::CopyFromIntBuffer(CIntBuffer& buffer, int x0, int y0, int x1, int y1)
{
    const bool wasLocked = buffer.IsLocked();
    if (!buffer.HasBlock() || !buffer.Lock())
        return false;
    const int w = x1 - x0 + 1;
    if (w > 0) {
        std::vector<int32_t> row(static_cast<size_t>(w));
        for (int i = 0; i <= y1 - y0; ++i) {
            buffer.GetRow(0, i, w, row.data());
            PutRow(x0, y0 + i, w, row.data());
        }
    }
    if (!wasLocked)
        buffer.Unlock();
    return true;
}

void CDibOpen::DrawLine(int x0, int y0, int x1, int y1, int32_t value)
{
    if (!m_pBits)
        return;
    ForEachLinePoint(x0, y0, x1, y1, [&](int x, int y) {
        // Tested point by point, so a line may start or end outside the image and its inside part
        // is still drawn.
        if (Inside(x, y))
            WritePixel(x, y, value);
    });
}

void CDibOpen::DrawContrastLine(int x0, int y0, int x1, int y1, int32_t dark, int32_t bright)
{
    if (!m_pBits)
        return;
    ForEachLinePoint(x0, y0, x1, y1, [&](int x, int y) {
        // Samples up to bright are set to bright and those above it to dark. With dark = 50 and
        // bright = 200, a sample of 180 becomes 200 and one of 230 becomes 50. The comparison is
        // unsigned.
        if (Inside(x, y))
            WritePixel(x, y, uint32_t(ReadPixel(x, y)) <= uint32_t(bright) ? bright : dark);
    });
}

// ---- the own display image

const CBaseDib* CDibOpen::ShownImage() const
{
    // Makes the same choice as the constructor does for asDisplayed: a colour source is shown as
    // it is, anything else through the owner's display image.
    if (!m_pOwner)
        return nullptr;
    const CBaseDib* source = m_pOwner->GetImage();
    return source && source->IsColour() ? source : m_pOwner->GetDisplayImage();
}

void CDibOpen::CopyShownColours()
{
    const CBaseDib* shown = ShownImage();
    if (!shown || !m_pDisplay)
        return;
    // The colour table is reached through the header, so the shown image is locked just for the
    // copy; if the lock fails, m_pDisplay keeps its own colours.
    const uint8_t* header = shown->Lock();
    if (header) {
        CopyColorTableFromHeader(header, m_pDisplay);
        shown->Unlock();
    }
}

void CDibOpen::CreateDisplay(bool orange)
{
    delete m_pDisplay;
    m_pDisplay = new CBaseDib;
    // Gives back the lock on m_pImage before the source is mapped; the Open at the end takes it
    // again.
    Close();
    CBaseDib* source = m_pOwner ? m_pOwner->GetImage() : nullptr;
    if (source) {
        const bool copyColours = m_pOwner->GetSourceKind() == CDib::kImportSource && source->GetBitCount() == 8;
        const bool saturation = m_pOwner->GetShowSaturation();
        m_pDisplay->CreateDisplayFrom(source, copyColours, saturation, orange);
        UpdateDisplay(orange);
        // m_pDisplay has to be read afresh here, because UpdateDisplay may have deleted the
        // picture and made another.
        source->MapToDisplay(m_pDisplay, m_pOwner->GetLow(), m_pOwner->GetHigh(), false, m_pOwner->GetGamma(),
                             saturation, false);
    }
    Open();   // locked again, whether or not it was before
}

void CDibOpen::UpdateDisplay(bool orange)
{
    if (!m_pDisplay)
        return;
    CopyShownColours();
    const CBaseDib* shown = ShownImage();
    // When the display picture is marked but the shown image is not, a new palette isn't enough
    // and the picture is rebuilt. CreateDisplay itself calls this method, so a pointer to
    // m_pDisplay kept from before the call may no longer be valid.
    if (m_pDisplay->IsMarked() && !(shown && shown->IsMarked())) {
        m_pDisplay->ClearMarked();
        CreateDisplay(orange);
        return;
    }
    m_pDisplay->CreateDisplayPalette(m_pOwner && m_pOwner->GetShowSaturation(), orange);
}

bool CDibOpen::Paint(CDC* dc, const QRect& destination, const QRect& source, bool noStretch, bool orange)
{
    if (!m_pDisplay)
        return false;
    // Colours are refreshed at each painting, so a change in the shown image's colour table is
    // picked up without a call to CreateDisplay. The true below says only that there was a picture
    // to paint.
    UpdateDisplay(orange);
    m_pDisplay->PaintRect(dc, destination, source, noStretch);
    return true;
}

// Goes through the same steps as CreateDisplay, but with the threshold palette and mapping. The
// result belongs with PaintThreshold; Paint would put the ordinary palette back on it.
void CDibOpen::CreateDisplayMarked(int threshold, bool orange)
{
    delete m_pDisplay;
    m_pDisplay = new CBaseDib;
    Close();
    CBaseDib* source = m_pOwner ? m_pOwner->GetImage() : nullptr;
    if (source) {
        const bool copyColours = m_pOwner->GetSourceKind() == CDib::kImportSource && source->GetBitCount() == 8;
        const bool saturation = m_pOwner->GetShowSaturation();
        m_pDisplay->CreateDisplayFrom(source, copyColours, saturation, orange);
        UpdateThresholdDisplay();
        source->MapToThresholdDisplay(m_pDisplay, m_pOwner->GetLow(), m_pOwner->GetHigh(), false, threshold,
                                      m_pOwner->GetGamma(), saturation);
    }
    Open();
}

// Refreshes only the colours; unlike UpdateDisplay it doesn't look at the mark and doesn't rebuild
// the picture.
void CDibOpen::UpdateThresholdDisplay()
{
    if (!m_pDisplay)
        return;
    CopyShownColours();
    m_pDisplay->CreateThresholdPalette();
}

bool CDibOpen::PaintThreshold(CDC* dc, const QRect& destination, const QRect& source, bool noStretch)
{
    if (!m_pDisplay)
        return false;
    UpdateThresholdDisplay();
    m_pDisplay->PaintRect(dc, destination, source, noStretch);
    return true;
}

// ---- graphs

namespace {

// Red is in the lowest byte: 0xFF8040 gives red 64, green 128 and blue 255.
QColor FromColorRef(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

uint32_t Skin(uint32_t number) { return DisplayServices().SkinColour(number); }

// Component k of N steps from a to b, truncating toward a.
int Step(int a, int b, int k, int n) { return n == 0 ? a : a + (b - a) * k / n; }

// Each channel is stepped separately, so that a change in one byte can't carry into the next. A
// channel going from 0 to 200 is at 50 for k = 1 of n = 4.
QColor StepColour(uint32_t a, uint32_t b, int k, int n)
{
    return QColor(Step(int(a & 0xFF), int(b & 0xFF), k, n), Step(int((a >> 8) & 0xFF), int((b >> 8) & 0xFF), k, n),
                  Step(int((a >> 16) & 0xFF), int((b >> 16) & 0xFF), k, n));
}

// Restores the painter's pen and brush when it goes.
struct PainterState
{
    // save and restore work as a stack on the painter and have to stay paired; tying them to a
    // scope keeps them so on each way out.
    explicit PainterState(QPainter* p) : painter(p)
    {
        if (painter)
            painter->save();
    }
    ~PainterState()
    {
        if (painter)
            painter->restore();
    }
    QPainter* painter;
};

// Rectangle (left, top, right, bottom) as the platform draws it: the outline
// with the pen, the inside with the brush.
void DrawRectangle(QPainter* p, int left, int top, int right, int bottom)
{
    // right and bottom are exclusive, while a one-pixel pen draws one pixel beyond the width given
    // to drawRect. For left = 10 and right = 20 the width passed is 9 and the outline covers 10 to
    // 19.
    p->drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
}

} // namespace

void CDibOpen::FillSolid(CDC* dc, int x, int y, int width, int height, uint32_t colour)
{
    QPainter* p = dc ? dc->GetPainter() : nullptr;
    if (p && width > 0 && height > 0)
        p->fillRect(QRect(x, y, width, height), FromColorRef(colour));
}

void CDibOpen::FillGradient(CDC* dc, const QRect& rect, uint32_t colourA, uint32_t colourB, bool vertical)
{
    QPainter* p = dc ? dc->GetPainter() : nullptr;
    if (!p)
        return;
    // QRect::right() and bottom() name the last pixel inside, so the exclusive edges are worked
    // out from width and height.
    const int left = rect.left(), top = rect.top(), right = rect.left() + rect.width(),
              bottom = rect.top() + rect.height();
    if (vertical) {
        // Runs from colourA at the bottom to colourB at the top. For a height of 10 at top 0, D is
        // 9: k = 1 paints row 9, k = 8 paints row 2, and rows 0 and 1 are plain colourB.
        const int D = bottom - top - 1;
        p->fillRect(QRect(left, top, right - left, 2), FromColorRef(colourB));
        for (int k = 1; k <= D - 1; ++k)
            p->fillRect(QRect(left, top + 1 + D - k, right - left, 1), StepColour(colourA, colourB, k, D));
    } else {
        // Runs from colourA on the right to colourB on the left and covers two columns more than
        // the rectangle. The 129-wide strip of DrawHistogramGraph thus ends at x + 129, just
        // inside the outer frame's edge at x + 130.
        const int M = right - left + 2;
        for (int k = 1; k <= M; ++k)
            p->fillRect(QRect(left + M - k, top, 1, bottom - top), StepColour(colourA, colourB, k, M));
    }
}

// The colours are passed in swapped order, so colour1 ends up at the top or left. Nothing is drawn
// while m_bGradient is off.
void CDibOpen::DrawMarker(CDC* dc, const QRect& rect, uint32_t colour1, uint32_t colour2, bool vertical)
{
    if (m_bGradient)
        FillGradient(dc, rect, colour2, colour1, vertical);
}

QString CDibOpen::AxisLabel(int offset, int value)
{
    // The padding follows the offset along the axis, not the value: offset 25 with value 7 gives
    // three spaces, the 7 and the closing space. Longer values are not cut.
    const int width = offset < 10 ? 5 : offset < 100 ? 4 : 3;
    return QStringLiteral("%1 ").arg(value, width);
}

void CDibOpen::DrawValueAxis(CDC* dc, int h, int left, int top, int right, int bottom, int axisX, int graphTop,
                             const TextMetrics& metrics, bool labels, int low, int high)
{
    QPainter* p = dc ? dc->GetPainter() : nullptr;
    // Without labels the frame is left out too, not just the ticks and numbers.
    if (!labels || !p)
        return;
    DrawRectangle(p, left, top, right, bottom);
    p->setBrush(Qt::NoBrush);   // the null brush stays selected
    DrawRectangle(p, left - 1, top - 1, right + 1, bottom + 1);
    // The pen is kept because the labels change it; it is put back after each one so that the next
    // tick has the line colour again.
    const QPen pen = p->pen();
    const QBrush background = p->background();
    p->setBackground(FromColorRef(Skin(129)));
    // Pixels per level, with high not below low. Labels turn this round: for h = 128 and levels 0
    // to 255 the scale is 0.5, so the tick 25 pixels up is marked 50.
    const double scale = double(h) / double(high - low + 1);
    for (int l = 0; l < h; l += 25) {
        const int ty = graphTop + h - 1 - l;
        p->drawLine(axisX - 10, ty, axisX, ty);
        p->setPen(FromColorRef(Skin(138)));
        p->drawText(QPoint(axisX - (5 * metrics.averageCharWidth + 10), ty - metrics.height / 2 + metrics.height),
                    AxisLabel(l, int(l / scale) + low));
        p->setPen(pen);
    }
    p->setBackground(background);
}

// Draws the values down the page, one per row, with level running to the right over 128 pixels.
// Unless framed or pensOnly is set, the painter's current pen is used. A single value gives no
// curve, as a line needs two points.
void CDibOpen::DrawHistogramGraph(CDC* dc, int count, const int32_t* values, int x, int y, int low, int high,
                                  bool reverse, bool framed, bool pensOnly)
{
    QPainter* p = dc ? dc->GetPainter() : nullptr;
    if (!p || count <= 0 || !values)
        return;
    PainterState state(p);
    const QBrush brush(FromColorRef(Skin(137)));
    const QPen p1(FromColorRef(Skin(136)), 0);
    const QPen p2(FromColorRef(Skin(138)), 1);
    // For levels 0 to 255 a value of 200 lies at x + 100, or at x + 27 when reversed. Values are
    // not clamped, so one outside low to high is drawn outside the plot.
    const double scale = 128.0 / double(high - low + 1);
    auto point = [&](int i) {
        const int v = reverse ? high - values[i] : values[i] - low;
        return QPoint(x + int(scale * v), y + i);
    };
    if (framed) {
        p->setBrush(brush);
        p->setPen(p2);
        DrawRectangle(p, x - 1, y - 1, x + 128, y + count + 1);
        DrawRectangle(p, x - 2, y - 2, x + 131, y + count + 2);
        p->setPen(p1);
        // Comes after the frames, whose brush would otherwise paint over the gradient, and before
        // the curve, which has to lie on top.
        DrawMarker(dc, QRect(x - 1, y - 1, 129, count + 2), Skin(139), Skin(140), false);
    } else if (pensOnly) {
        p->setPen(p1);
    }
    QPoint last = point(0);
    for (int i = 1; i < count; ++i) {
        const QPoint next = point(i);
        // The bar goes in before the line of the same step, so that it doesn't cover it.
        if (framed && next.x() > x)
            p->fillRect(QRect(x, y + i, next.x() - x, 1), brush);
        p->drawLine(last, next);
        last = next;
    }
}

// Draws the values along the page, one per column, with level rising from the bottom row y + h -
// 1. For h = 100 and levels 0 to 255, a value of 128 is 50 pixels up, at y + 49.
void CDibOpen::DrawProfileGraph(CDC* dc, int count, const int32_t* values, int x, int y, const TextMetrics& metrics,
                                bool labels, int low, int high, int h, bool reverse, bool framed, bool pensOnly)
{
    QPainter* p = dc ? dc->GetPainter() : nullptr;
    if (!p || count <= 0 || !values)
        return;
    PainterState state(p);
    const QBrush brush(FromColorRef(Skin(137)));
    const QPen p1(FromColorRef(Skin(136)), 0);
    const QPen p2(FromColorRef(Skin(138)), 0);
    const double scale = double(h) / double(high - low + 1);
    auto point = [&](int i) {
        const int v = reverse ? high - values[i] : values[i] - low;
        return QPoint(x + i, y + h - 1 - int(scale * v));
    };
    if (framed) {
        p->setBrush(brush);
        p->setPen(p2);
        // Must come before DrawMarker, since its first rectangle is filled with the brush and
        // would hide the gradient. It can leave the painter without a brush, which is why the bars
        // below name theirs.
        DrawValueAxis(dc, h, x, y, x + count, y + h, x, y, metrics, labels, low, high);
        DrawMarker(dc, QRect(x, y, count, h), Skin(139), Skin(140), true);
        p->setPen(p1);
    } else if (pensOnly) {
        p->setPen(QPen(Qt::black, 0));
        p->setPen(p1);
    }
    QPoint last = point(0);
    for (int i = 1; i < count; ++i) {
        const QPoint next = point(i);
        // The bar reaches from the curve down to y + h - 3, leaving the last two rows of the plot
        // unfilled.
        if (framed && y + h - 2 > next.y())
            p->fillRect(QRect(x + i, next.y(), 1, y + h - 2 - next.y()), brush);
        p->drawLine(last, next);
        last = next;
    }
}

// Draws the curve only where the image point behind a value lies in the region. That point starts
// at (startColumn, startRow) and moves one column or one row per value, as alongX says.
void CDibOpen::DrawProfileWithAxes(CDC* dc, int count, const int32_t* values, int x, int y,
                                   const TextMetrics& metrics, bool labels, int low, int high, const QRegion& region,
                                   int startColumn, int startRow, bool alongX, int h, bool reverse)
{
    QPainter* p = dc ? dc->GetPainter() : nullptr;
    if (!p || count <= 0 || !values)
        return;
    PainterState state(p);
    const double scale = double(h) / double(high - low + 1);
    auto point = [&](int i) {
        const int v = reverse ? high - values[i] : values[i] - low;
        return QPoint(x + i, y + h - 1 - int(scale * v));
    };
    p->setBrush(QBrush(FromColorRef(Skin(137))));
    p->setPen(QPen(Qt::black, 0));
    DrawValueAxis(dc, h, x, y, x + count, y + h, x, y, metrics, labels, low, high);
    p->setPen(QPen(FromColorRef(Skin(136)), 0));
    QPoint pen = point(0);
    int c = startColumn, r = startRow;
    for (int i = 0; i < count; ++i) {
        if (region.contains(QPoint(c, r))) {
            const QPoint to = point(i);
            p->drawLine(pen, to);
            pen = to;
        } else if (i + 1 < count) {
            // Moves the start to the next value without drawing, so the curve breaks instead of
            // bridging the gap. If only value 3 is outside, the line ends at 2 and begins again at
            // 4. The test on i + 1 keeps point from reading past the last value.
            pen = point(i + 1);
        }
        if (alongX)
            ++c;
        else
            ++r;
    }
}
