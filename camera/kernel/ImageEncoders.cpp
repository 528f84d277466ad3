/*
 * Turns an image record into a file whose format follows from the extension of its name.
 * WriteImageFile looks up an encoder in one shared list, gives it the destination and calls
 * WriteImage, which has Encode fill a temporary file and then renames it. The raw, BMP and TIFF
 * encoders send their bytes through WBaseStream, which remembers a failed write so that one check
 * of Good after Close is enough. InitImageEncoders has to run before a lookup can succeed, and
 * FreeImageEncoders destroys the encoders handed out.
 */
#include "camera/kernel/ImageEncoders.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace lumakern {

// ---------------------------------------------------------------- stream

WBaseStream::~WBaseStream()
{
    // Close comes first because it still flushes m_buffer, which FreeBuffer releases.
    Close();
    FreeBuffer();
}

bool WBaseStream::AllocateBuffer()
{
    if (!m_buffer)
        m_buffer = static_cast<uint8_t*>(std::malloc(kBufferSize));
    return m_buffer != nullptr;
}

void WBaseStream::FreeBuffer()
{
    std::free(m_buffer);
    m_buffer = nullptr;
}

// Ends a file that is still open, then starts with a cleared failure flag and position. The buffer
// is kept from file to file. The Put methods need a successful Open, as they write to the buffer
// without checking it.
bool WBaseStream::Open(const char* fileName)
{
    Close();
    m_failed = false;
    if (!fileName || !AllocateBuffer())
        return false;
    m_file = std::fopen(fileName, "wb");
    if (!m_file)
        return false;
    m_opened = true;
    m_pos = 0;
    m_flushed = 0;
    return true;
}

void WBaseStream::Close()
{
    if (m_opened) {
        // Has to run while m_opened is still true, because Flush returns at once otherwise.
        Flush();
        if (std::fclose(m_file) != 0)
            m_failed = true;
        m_file = nullptr;
    }
    m_opened = false;
}

void WBaseStream::Flush()
{
    if (!m_opened || m_pos == 0)
        return;
    if (std::fwrite(m_buffer, 1, size_t(m_pos), m_file) != size_t(m_pos))
        m_failed = true;
    // Counted even after a short write, so GetPos gives the bytes put so far; the error is carried
    // by m_failed alone.
    m_flushed += m_pos;
    m_pos = 0;
}

void WBaseStream::PutByte(int value)
{
    m_buffer[m_pos++] = static_cast<uint8_t>(value);
    // Flushing as soon as the buffer is full keeps m_pos below kBufferSize between calls, so there
    // is room for the next byte.
    if (m_pos == kBufferSize)
        Flush();
}

void WBaseStream::PutBytes(const void* data, int count)
{
    auto* from = static_cast<const uint8_t*>(data);
    while (count > 0) {
        // With m_pos at 32000 and count 1000, the first piece is 768 bytes, which fills and
        // flushes the buffer; the other 232 go to its start.
        int piece = std::min(count, kBufferSize - m_pos);
        std::memcpy(m_buffer + m_pos, from, size_t(piece));
        m_pos += piece;
        from += piece;
        count -= piece;
        if (m_pos == kBufferSize)
            Flush();
    }
}

// Low byte first whatever the host's byte order, as BMP and "II" TIFF files need: 1078 (0x0436)
// goes out as 36 04.
void WBaseStream::PutWord(int value)
{
    PutByte(value & 0xFF);
    PutByte((value >> 8) & 0xFF);
}

void WBaseStream::PutDWord(uint32_t value)
{
    PutByte(int(value & 0xFF));
    PutByte(int((value >> 8) & 0xFF));
    PutByte(int((value >> 16) & 0xFF));
    PutByte(int((value >> 24) & 0xFF));
}

// ---------------------------------------------------------------- writer base

namespace {

// The encoders rely on this check: TIFF, for one, divides by the row length, which a zero width
// would make zero.
bool UsableRecord(const CamImage* r)
{
    return r && ImagePixels(r) && r->width > 0 && r->height > 0 && (r->bits == 8 || r->bits == 16) &&
           (r->channels == 1 || r->channels == 3 || r->channels == 4);
}

std::atomic<unsigned> g_tempCounter{0};

} // namespace

bool BaseImageEncoder::SetDestination(const char* fileName)
{
    m_fileName = fileName ? fileName : "";
    return true;
}

bool BaseImageEncoder::WriteImage(const CamImage* record)
{
    if (m_fileName.empty() || !UsableRecord(record))
        return false;
    // For shot.png and counter 7 this is shot.png.~7part. It lies in the destination's directory,
    // so the rename does not have to cross file systems.
    std::string temp = m_fileName + ".~" + std::to_string(g_tempCounter.fetch_add(1)) + "part";
    bool ok = Encode(temp.c_str(), *record);
    if (ok && std::rename(temp.c_str(), m_fileName.c_str()) != 0)
        ok = false;
    if (!ok)
        std::remove(temp.c_str());
    return ok;
}

// ---------------------------------------------------------------- raw

bool RawEncoder::Encode(const char* path, const CamImage& r)
{
    WBaseStream out;
    if (!out.Open(path))
        return false;
    const uint8_t* pixels = ImagePixels(&r);
    const auto* head = reinterpret_cast<const uint8_t*>(&r);
    int headerLength = r.headerLength;
    if (pixels == head + headerLength) {
        // One buffer: the record and the camera's header bytes behind it.
        out.PutBytes(head, headerLength);
    } else {
        // Record and pixels in separate blocks: the record, then zeros up to
        // the header length, so a reader still finds the pixels there.
        int recordPart = std::min(headerLength, kRecordSize);
        // At most kRecordSize bytes are taken from the record, since the header bytes do not
        // follow it in this layout.
        out.PutBytes(head, recordPart);
        for (int i = recordPart; i < headerLength; ++i)
            out.PutByte(0);
    }
    // Rows go out in stored order, with no flip, channel swap or loss of depth, unlike in the
    // other encoders.
    const size_t rowBytes = ImageRowBytes(&r);
    for (int y = 0; y < r.height; ++y)
        out.PutBytes(pixels + y * rowBytes, int(rowBytes));
    out.Close();
    return out.Good();
}

// ---------------------------------------------------------------- BMP

bool BmpEncoder::Encode(const char* path, const CamImage& r)
{
    WBaseStream out;
    if (!out.Open(path))
        return false;
    const int width = r.width, height = r.height, channels = r.channels;
    const int rowLength = width * channels;
    // BMP rows end on a 4-byte boundary: 5 pixels of 3 channels make 15 bytes, padded to 16.
    const int padded = (rowLength + 3) & ~3;
    // The file header takes 14 bytes and the info header 40, together 54. Gray adds a palette of
    // 256 entries of 4 bytes, giving 1078.
    const uint32_t offset = channels == 1 ? 1078 : 54;
    out.PutBytes("BM", 2);
    out.PutDWord(uint32_t(padded) * uint32_t(height) + offset);
    out.PutWord(0);
    out.PutWord(0);
    out.PutDWord(offset);
    out.PutDWord(40);
    out.PutDWord(uint32_t(width));
    // A positive height declares bottom-up rows. The record is stored that way, so the loop below
    // copies rows without flipping them.
    out.PutDWord(uint32_t(height));
    out.PutWord(1);
    out.PutWord(channels * 8);
    for (int i = 0; i < 6; ++i)
        out.PutDWord(0);
    if (channels == 1) {
        for (int i = 0; i < 256; ++i) {
            out.PutByte(i);
            out.PutByte(i);
            out.PutByte(i);
            out.PutByte(0);
        }
    }
    const uint8_t* pixels = ImagePixels(&r);
    const size_t rowBytes = ImageRowBytes(&r);
    // Zeroed once, and only the first rowLength bytes are rewritten, so the padding stays zero.
    std::vector<uint8_t> row(static_cast<size_t>(padded), 0);
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = pixels + y * rowBytes;
        // Only the high byte of a 16-bit sample is kept. BGR order is already what BMP expects.
        if (r.bits == 16) {
            for (int i = 0; i < rowLength; ++i)
                row[size_t(i)] = src[2 * i + 1];
        } else {
            std::memcpy(row.data(), src, size_t(rowLength));
        }
        out.PutBytes(row.data(), padded);
    }
    out.Close();
    return out.Good();
}

// ---------------------------------------------------------------- TIFF

namespace {

// Writes one 12-byte directory entry. value holds the data itself if that fits in four bytes,
// otherwise the file offset of the data.
void PutEntry(WBaseStream& out, int tag, int type, uint32_t count, uint32_t value)
{
    out.PutWord(tag);
    out.PutWord(type);
    out.PutDWord(count);
    out.PutDWord(value);
}

constexpr int kShort = 3;
constexpr int kLong = 4;

} // namespace

// Writes the strips, then the lists that do not fit into an entry, then the directory. In this
// order each offset can be read from GetPos before it is needed; only the directory's own offset
// in the header must be patched afterwards.
bool TiffEncoder::Encode(const char* path, const CamImage& r)
{
    WBaseStream out;
    if (!out.Open(path))
        return false;
    const int width = r.width, height = r.height, channels = r.channels;
    const int sampleBytes = r.bits == 16 ? 2 : 1;
    const int rowLength = width * channels * sampleBytes;
    // Aims at strips of up to 8 KB. Width 640 in 8-bit RGB gives 1920 bytes a row, so 4 rows per
    // strip, and height 480 makes 120 strips. A row above 8192 bytes gets a strip of its own.
    int rowsPerStrip = std::max(1, 8192 / rowLength);
    rowsPerStrip = std::min(rowsPerStrip, height);
    const int strips = (height + rowsPerStrip - 1) / rowsPerStrip;

    out.PutBytes("II", 2);
    out.PutWord(42);
    out.PutDWord(0);

    std::vector<uint32_t> offsets(static_cast<size_t>(strips)), counts(static_cast<size_t>(strips));
    const uint8_t* pixels = ImagePixels(&r);
    const size_t rowBytes = ImageRowBytes(&r);
    std::vector<uint8_t> row(static_cast<size_t>(rowLength));
    // Runs down to 0 across all strips, since the top row comes first in the file and last in the
    // record.
    int recordRow = height - 1;
    for (int s = 0; s < strips; ++s) {
        offsets[size_t(s)] = uint32_t(out.GetPos());
        int rows = std::min(rowsPerStrip, height - s * rowsPerStrip);
        for (int k = 0; k < rows; ++k, --recordRow) {
            const uint8_t* src = pixels + size_t(recordRow) * rowBytes;
            if (channels == 1) {
                out.PutBytes(src, rowLength);
                continue;
            }
            std::memcpy(row.data(), src, size_t(rowLength));
            const int pixelBytes = channels * sampleBytes;
            for (int x = 0; x < width; ++x) {
                uint8_t* p = row.data() + x * pixelBytes;
                // Trades the first and third samples, BGR to RGB; at 16 bits, bytes 0 and 1 change
                // places with 4 and 5. A fourth channel stays where it is.
                for (int b = 0; b < sampleBytes; ++b)
                    std::swap(p[b], p[2 * sampleBytes + b]);
            }
            out.PutBytes(row.data(), rowLength);
        }
        counts[size_t(s)] = uint32_t(rows) * uint32_t(rowLength);
    }

    // Strip byte counts are 16-bit values unless a strip is longer than 65535
    // bytes (a single row that wide), which only a 32-bit count can hold.
    bool longCounts = false;
    for (uint32_t c : counts)
        longCounts = longCounts || c > 0xFFFF;

    uint32_t offsetList = 0, countList = 0, bitsList = 0;
    // One strip needs no list. Two strips need only the offset list while their counts fit 16
    // bits, as both counts then share one entry. Other cases need both lists.
    if (strips >= 3 || (strips == 2 && longCounts)) {
        offsetList = uint32_t(out.GetPos());
        for (uint32_t o : offsets)
            out.PutDWord(o);
        countList = uint32_t(out.GetPos());
        for (uint32_t c : counts) {
            if (longCounts)
                out.PutDWord(c);
            else
                out.PutWord(int(c));
        }
    } else if (strips == 2) {
        offsetList = uint32_t(out.GetPos());
        out.PutDWord(offsets[0]);
        out.PutDWord(offsets[1]);
    }
    if (channels > 1) {
        bitsList = uint32_t(out.GetPos());
        for (int c = 0; c < channels; ++c)
            out.PutWord(r.bits);
    }

    const uint32_t directory = uint32_t(out.GetPos());
    // The number of entries below. It has to change with them, and their tags have to stay in
    // ascending order.
    out.PutWord(9);
    PutEntry(out, 256, kLong, 1, uint32_t(width));
    PutEntry(out, 257, kLong, 1, uint32_t(height));
    PutEntry(out, 258, kShort, uint32_t(channels), channels == 1 ? uint32_t(r.bits) : bitsList);
    PutEntry(out, 259, kLong, 1, 1);
    PutEntry(out, 262, kShort, 1, channels == 1 ? 1 : 2);
    PutEntry(out, 273, kLong, uint32_t(strips), strips == 1 ? offsets[0] : offsetList);
    PutEntry(out, 277, kShort, 1, uint32_t(channels));
    PutEntry(out, 278, kLong, 1, uint32_t(rowsPerStrip));
    // Follows the same cases as the lists above. Two short counts are packed with the first in the
    // low half, so that it comes first in the file.
    if (strips == 1)
        PutEntry(out, 279, kLong, 1, counts[0]);
    else if (strips == 2 && !longCounts)
        PutEntry(out, 279, kShort, 2, counts[0] | (counts[1] << 16));
    else
        PutEntry(out, 279, longCounts ? kLong : kShort, uint32_t(strips), countList);
    out.PutDWord(0);
    out.Close();
    if (!out.Good())
        return false;

    // The directory offset goes to byte 4 once the file is complete.
    std::FILE* f = std::fopen(path, "r+b");
    if (!f)
        return false;
    const uint8_t at[4] = {uint8_t(directory), uint8_t(directory >> 8), uint8_t(directory >> 16),
                           uint8_t(directory >> 24)};
    bool ok = std::fseek(f, 4, SEEK_SET) == 0 && std::fwrite(at, 1, 4, f) == 4;
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}

// ---------------------------------------------------------------- writer list

namespace {

std::vector<std::unique_ptr<BaseImageEncoder>>& EncoderList()
{
    // Never deleted, so the vector is not torn down by static destruction at exit;
    // FreeImageEncoders destroys only its contents.
    static auto* list = new std::vector<std::unique_ptr<BaseImageEncoder>>;
    return *list;
}

bool IsAlnum(char c)
{
    // The cast matters where char is signed: std::isalnum is undefined for negative values other
    // than EOF.
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// The run of letters and digits after the last full stop; empty when none.
std::string FileExtension(const char* fileName)
{
    if (!fileName)
        return {};
    size_t length = std::strlen(fileName);
    if (length < 2)
        return {};
    const char* dot = std::strrchr(fileName, '.');
    if (!dot)
        return {};
    std::string ext;
    for (const char* p = dot + 1; IsAlnum(*p) && ext.size() < 128; ++p)
        ext += *p;
    return ext;
}

} // namespace

void InitImageEncoders()
{
    auto& list = EncoderList();
    // Lets a repeated call rebuild the list without duplicates. Encoder pointers obtained before
    // it dangle afterwards.
    list.clear();
    list.push_back(std::make_unique<RawEncoder>());
    list.push_back(std::make_unique<BmpEncoder>());
    list.push_back(std::make_unique<JpegEncoder>());
    list.push_back(std::make_unique<TiffEncoder>());
    list.push_back(std::make_unique<PngEncoder>());
}

void FreeImageEncoders()
{
    EncoderList().clear();
}

bool DescriptionMatchesExtension(const char* description, const char* fileName)
{
    std::string ext = FileExtension(fileName);
    if (ext.empty() || !description)
        return false;
    const char* p = std::strchr(description, '(');
    if (!p)
        return false;
    for (; *p; ++p) {
        if (*p != '.')
            continue;
        const char* q = p + 1;
        size_t n = 0;
        while (n < ext.size() && q[n] &&
               std::tolower(static_cast<unsigned char>(q[n])) == std::tolower(static_cast<unsigned char>(ext[n])))
            ++n;
        // The extension has to end here too. For scan.TIF and "(*.tiff;*.tif)", the first entry
        // matches three letters but goes on with f and is passed over; the second ends at the
        // bracket and matches.
        if (n == ext.size() && !IsAlnum(q[n]))
            return true;
    }
    return false;
}

// The list keeps ownership of the result. Null means that no description matched, as with an empty
// list or a name without an extension.
BaseImageEncoder* FindImageEncoder(const char* fileName)
{
    for (auto& encoder : EncoderList()) {
        if (DescriptionMatchesExtension(encoder->GetDescription(), fileName))
            return encoder.get();
    }
    return nullptr;
}

bool WriteImageFile(const char* fileName, const CamImage* record)
{
    if (!record || !(record->channels == 1 || record->channels == 3 || record->channels == 4))
        return false;
    BaseImageEncoder* encoder = FindImageEncoder(fileName);
    if (!encoder)
        return false;
    encoder->SetDestination(fileName);
    return encoder->WriteImage(record);
}

bool WriteImageFormats(const CamImage* record, const std::string& baseName, int formats, bool withRaw)
{
    static const struct {
        int bit;
        const char* extension;
    } order[] = {{kFormatRaw, ".raw"}, {kFormatJpeg, ".jpg"}, {kFormatBmp, ".bmp"}, {kFormatPng, ".png"},
                 {kFormatTiff, ".tif"}};
    bool ok = true;
    for (const auto& step : order) {
        if (!(formats & step.bit) || (step.bit == kFormatRaw && !withRaw))
            continue;
        // The call stands left of && so that a failed format does not stop the later ones. With
        // formats 10, .jpg is written first, then .tif; with 0, nothing is written and the result
        // is true.
        ok = WriteImageFile((baseName + step.extension).c_str(), record) && ok;
    }
    return ok;
}

} // namespace lumakern
