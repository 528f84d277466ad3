/*
 * Keeps a disk cache of small copies of series images and prepares them for display. Loading takes
 * the cached file when it is current; otherwise it reads the image, chooses a grey window,
 * averages the pixels down, saves the result with a block of display state and reads it back. The
 * block's byte layout is shared between the code that writes it and ReadDisplayBlock, so both must
 * change together. A loaded thumbnail can then be given its block's colours and a minimum window.
 * Audit thumbnails use the same saving step with a shorter block.
 */
#include "acquisition/hardware/series/Thumbnail.h"

#include "acquisition/hardware/series/SeriesFiles.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/image/MemFileBuffer.h"

#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <QFileInfo>

#include <cstring>
#include <vector>

namespace {

constexpr int kSide = 100;
const QString kTiffFormat = QStringLiteral("*.tif");

// Assembled byte by byte, so the result depends neither on the host's byte order nor on alignment.
uint32_t read32le(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The inverse of FullScaleOfDepth; 0 marks a full scale that gets no thumbnail.
int depthOfFullScale(int fullScale)
{
    switch (fullScale) {
    case 255: return 8;
    case 1023: return 10;
    case 4095: return 12;
    case 16383: return 14;
    case 65535: return 16;
    default: return 0;
    }
}

// Lowest byte first, matching read32le: 65535 is stored as 255, 255, 0, 0.
void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Averages the 16-bit samples of the source down to 100 x 100: every
// thumbnail pixel is the mean of its block of source pixels (rows first,
// then columns). Both images are bottom-up with rows padded to 4 bytes.
void averageDown(const uint8_t* source, int width, int height, uint8_t* target)
{
    // Rounds the row up to a multiple of 4: 101 samples take 202 bytes and a stride of 204.
    const size_t sourceStride = (size_t(width) * 2 + 3) & ~size_t(3);
    const size_t targetStride = (size_t(kSide) * 2 + 3) & ~size_t(3);
    std::vector<uint32_t> columnStart(kSide + 1);
    // Block borders come from integer division, so uneven widths are spread out: 250 columns give
    // 0, 2, 5, 7, 10 and blocks of 2 and 3 columns in turn.
    for (int i = 0; i <= kSide; ++i)
        columnStart[size_t(i)] = uint32_t(int64_t(i) * width / kSide);
    std::vector<uint64_t> sums(kSide);
    for (int ty = 0; ty < kSide; ++ty) {
        const int y0 = int(int64_t(ty) * height / kSide);
        int y1 = int(int64_t(ty + 1) * height / kSide);
        // A source lower than 100 rows makes empty blocks, which are widened to one row: at height
        // 50 each source row serves two thumbnail rows.
        if (y1 <= y0)
            y1 = y0 + 1;
        std::fill(sums.begin(), sums.end(), 0);
        for (int y = y0; y < y1 && y < height; ++y) {
            const uint8_t* row = source + size_t(y) * sourceStride;
            for (int tx = 0; tx < kSide; ++tx) {
                uint32_t x0 = columnStart[size_t(tx)], x1 = columnStart[size_t(tx) + 1];
                if (x1 <= x0)
                    x1 = x0 + 1;
                uint64_t s = 0;
                for (uint32_t x = x0; x < x1 && x < uint32_t(width); ++x) {
                    uint16_t v;
                    std::memcpy(&v, row + size_t(x) * 2, 2);
                    s += v;
                }
                sums[size_t(tx)] += s;
            }
        }
        uint8_t* out = target + size_t(ty) * targetStride;
        for (int tx = 0; tx < kSide; ++tx) {
            uint32_t x0 = columnStart[size_t(tx)], x1 = columnStart[size_t(tx) + 1];
            // Repeats the widening used while summing; otherwise the pixel count would not match
            // the sum it divides.
            if (x1 <= x0)
                x1 = x0 + 1;
            const uint64_t n = uint64_t(std::min<int64_t>(x1, width) - x0) * uint64_t(std::min(y1, height) - y0);
            // Adding half the count rounds to nearest: a sum of 7 over 4 pixels gives (7 + 2) / 4
            // = 2.
            const uint16_t v = static_cast<uint16_t>(n ? (sums[size_t(tx)] + n / 2) / n : 0);
            std::memcpy(out + size_t(tx) * 2, &v, 2);
        }
    }
}

bool writeBlock(CMemFileBuffer& buffer, const std::vector<uint8_t>& bytes)
{
    // Turns a write exception into false, so that callers report it like their other failures.
    try {
        buffer.GetFile()->Write(bytes.data(), bytes.size());
        return true;
    } catch (const CException&) {
        return false;
    }
}

// Averages the whole source down to a 100 x 100 image of its depth with the
// display window low..high and saves it as TIFF with the display-state block.
bool SaveThumbnailOf(CDib& source, int low, int high, const std::vector<uint8_t>& bytes,
                     const ThumbnailPalette& palette, const QString& thumbnailPath)
{
    CDib thumbnail;
    // Takes over the source's full scale, so the samples keep their meaning and need no rescaling.
    if (!thumbnail.CreateImage(0, 16, source.GetFullScale(), kSide, kSide))
        return false;
    uint8_t* from = source.LockSourceBits();
    uint8_t* to = thumbnail.LockSourceBits();
    if (from && to)
        averageDown(from, source.GetWidth(), source.GetHeight(), to);
    // Each image is unlocked only if its lock succeeded, and before the failure return, so that
    // one good lock is not left held when the other fails.
    if (from)
        source.GetImage()->Unlock();
    if (to)
        thumbnail.GetImage()->Unlock();
    if (!from || !to)
        return false;
    // Window and gamma are set ahead of the rebuild, so that the display image is made with them.
    thumbnail.SetLevels(low, high);
    thumbnail.SetGamma(source.GetGamma());
    thumbnail.RebuildDisplay(false, false);

    CMemFileBuffer outBlock;
    if (!writeBlock(outBlock, bytes))
        return false;
    QString path = thumbnailPath;
    return thumbnail.SaveImageFile(path, 2, false, nullptr, true, palette.data(), nullptr, &outBlock, nullptr, false,
                                   0) == CDib::kSaveWritten;
}

} // namespace

ThumbnailPalette GreyPalette()
{
    ThumbnailPalette p{};
    for (int k = 0; k < 256; ++k) {
        p[size_t(k) * 4] = p[size_t(k) * 4 + 1] = p[size_t(k) * 4 + 2] = uint8_t(k);
        p[size_t(k) * 4 + 3] = 0;
    }
    return p;
}

bool ReadDisplayBlock(ThumbnailPalette& palette, CMemFileBuffer& block, bool& inverse, const ThumbnailPalette& fallback)
{
    const uint32_t length = block.IsFilled() ? block.GetAllocatedLength() : block.GetLength();
    if (length == 0) {
        palette = fallback;
        return true;
    }
    // 1024 palette bytes and five 4-byte values make 1044, the shortest block accepted.
    if (length < 1024 + 20)
        return false;
    const uint8_t* bytes = block.GetBuffer();
    std::memcpy(palette.data(), bytes, palette.size());
    // Palette kind and the four range and window values; the gamma only in
    // the longer form; the display option; the sharpen flag; then the
    // inverse flag when the block holds it.
    uint32_t at = 1024 + 20;
    // In the 1054-byte block that LoadThumbnail writes, at goes from 1044 past the gamma to 1048,
    // then past the option and the sharpen flag to 1053, the last byte. In a 1044-byte block it
    // reaches 1049, beyond the end, and inverse keeps the caller's value.
    if (length > 1048)
        at += 4;
    at += 4 + 1;
    if (at < length)
        inverse = bytes[at] != 0;
    return true;
}

bool LoadThumbnail(CDib& target, const QString& imagePath, const QString& thumbnailPath, CMemFileBuffer& block,
                   bool rebuild, bool direct, const ThumbnailPalette& fallbackPalette)
{
    const QString file = direct ? imagePath : thumbnailPath;
    if (!rebuild && QFileInfo::exists(file) && (direct || !IsThumbnailStale(thumbnailPath, imagePath))) {
        // A file that exists but cannot be read is no failure yet: control falls through and the
        // thumbnail is built from the image.
        if (target.LoadImageFile(kTiffFormat, file, false, nullptr, &block, nullptr)) {
            target.SetCatalogueImage(true);
            return true;
        }
    }

    // Build it anew from the image.
    CDib source;
    CMemFileBuffer sourceBlock;
    if (!source.LoadImageFile(kTiffFormat, imagePath, false, nullptr, &sourceBlock, nullptr))
        return false;
    const int fullScale = source.GetFullScale();
    const int depth = depthOfFullScale(fullScale);
    // averageDown reads two bytes per sample, so any other layout must be turned away here.
    if (!source.IsHighBitDepth() || source.GetBitCount() != 16 || depth == 0)
        return false;
    int low = 0, high = 0;
    // The source is dropped afterwards: its display need not be rebuilt.
    source.ComputeAutoLevels(&low, &high, 0, false, false, true, false);
    // For a 16-bit image with an automatic window of 1000..5000 the high becomes 1000 + 9728 =
    // 10728.
    high = ThumbnailHigh(depth, low, high);

    ThumbnailPalette palette{};
    bool inverse = false;
    // An image without a block already gets the fallback inside ReadDisplayBlock; this line covers
    // a block that is too short.
    if (!ReadDisplayBlock(palette, sourceBlock, inverse, fallbackPalette))
        palette = fallbackPalette;
    // The order and sizes from here on are what ReadDisplayBlock steps through; a value added in
    // the middle would shift the inverse flag.
    std::vector<uint8_t> bytes(palette.begin(), palette.end());
    put32(bytes, 0);                      // palette kind: grey
    put32(bytes, uint32_t(low));          // display range
    put32(bytes, uint32_t(high));
    put32(bytes, 0);                      // window
    put32(bytes, 65535);
    const float gamma = source.GetGamma();
    uint32_t gammaBits;
    // Stores the float's bit pattern unchanged, not its value converted to an integer.
    std::memcpy(&gammaBits, &gamma, 4);
    put32(bytes, gammaBits);
    put32(bytes, uint32_t(source.GetRangeMode()));
    bytes.push_back(source.GetSharpenDisplay() ? 1 : 0);
    bytes.push_back(inverse ? 1 : 0);

    if (!SaveThumbnailOf(source, low, high, bytes, palette, thumbnailPath))
        return false;
    // Reading the saved file back leaves target and block filled just as a cached thumbnail would.
    if (!target.LoadImageFile(kTiffFormat, thumbnailPath, false, nullptr, &block, nullptr))
        return false;
    target.SetCatalogueImage(true);
    return true;
}

bool ApplyThumbnailBlock(CDib& thumbnail, CMemFileBuffer& block, const ThumbnailPalette& fallbackPalette)
{
    ThumbnailPalette palette{};
    bool inverse = false;
    if (!ReadDisplayBlock(palette, block, inverse, fallbackPalette))
        return false;
    const uint32_t length = block.IsFilled() ? block.GetAllocatedLength() : block.GetLength();
    // Blocks written by LoadThumbnail have kind 0, so their thumbnails are shown with the grey
    // ramp even though the source's palette is stored in the block.
    if (length >= 1028) {
        const uint8_t* kind = block.GetBuffer() + 1024;
        if ((kind[0] | kind[1] | kind[2] | kind[3]) == 0)
            palette = GreyPalette();
    }
    CBaseDib* target = thumbnail.IsColor() ? thumbnail.GetImage() : thumbnail.GetDisplayImage();
    if (!target)
        return false;
    uint8_t* header = target->Lock();
    if (!header)
        return false;
    const int count = std::min(256, CBaseDib::GetColorCount(header));
    // The header's first four bytes hold its own size, and the colour table follows directly after
    // it.
    uint8_t* table = header + read32le(header);
    // With inverse set, entry 0 takes palette entry 255, entry 1 takes 254 and so on; the cap of
    // 256 keeps the index inside the palette.
    for (int k = 0; k < count; ++k)
        std::memcpy(table + size_t(k) * 4, palette.data() + size_t(inverse ? 255 - k : k) * 4, 4);
    target->Unlock();
    return true;
}

void EnsureMinimumSpan(CDib& thumbnail)
{
    const int span = DisplayMinimumSpan(depthOfFullScale(thumbnail.GetFullScale()));
    // A 12-bit window of 100..200 spans 100 levels, less than 312, and becomes 100..412. Only the
    // loaded thumbnail changes; nothing is saved.
    if (span > 0 && thumbnail.GetHigh() - thumbnail.GetLow() < span) {
        thumbnail.SetLevels(thumbnail.GetLow(), thumbnail.GetLow() + span);
        thumbnail.RebuildDisplay(false, false);
    }
}

bool BuildAuditThumbnail(CDib& image, const QString& thumbnailPath, const ThumbnailPalette& palette)
{
    const int depth = depthOfFullScale(image.GetFullScale());
    if (!image.IsHighBitDepth() || image.GetBitCount() != 16 || depth == 0 || depth == 8)
        return false;
    int low = 0, high = 0;
    // Unlike LoadThumbnail, this uses the automatic window as it comes, without widening it
    // through ThumbnailHigh.
    image.ComputeAutoLevels(&low, &high, 0, true, false, true, false);
    // The older, shorter block of the audit files: the palette and five zeros.
    std::vector<uint8_t> bytes(palette.begin(), palette.end());
    // Brings the block to 1044 bytes, just enough for ReadDisplayBlock, with a palette kind of 0
    // and no inverse flag.
    for (int i = 0; i < 5; ++i)
        put32(bytes, 0);
    return SaveThumbnailOf(image, low, high, bytes, palette, thumbnailPath);
}
