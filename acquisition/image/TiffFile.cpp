// The program's own TIFF files: uncompressed 16-bit grey images with a depth
// text and up to three private data blocks (tags 1806 to 1808), the APX form
// (the same file with the mark "DK") and the compatibility TIFF (an 8-bit
// palette copy in front of the 16-bit image); and the reader of these and of
// plain 12- and 16-bit grey TIFF files.
#include "acquisition/image/TiffFile.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/DibAccess.h"
#include "acquisition/image/DibRect.h"
#include "acquisition/image/LevelKernels.h"
#include "acquisition/image/MemFileBuffer.h"
#include "platform/core/Archive.h"
#include "platform/core/BitmapHeaders.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <QString>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <vector>

namespace {

std::atomic<int> g_dpiInformation{1};

enum : uint16_t { kTypeByte = 1, kTypeAscii = 2, kTypeShort = 3, kTypeLong = 4, kTypeRational = 5,
                  kTypeUndefined = 7 };

enum : uint16_t {
    kTagNewSubfileType = 254,
    kTagImageWidth = 256,
    kTagImageLength = 257,
    kTagBitsPerSample = 258,
    kTagCompression = 259,
    kTagPhotometric = 262,
    kTagImageDescription = 270,
    kTagStripOffsets = 273,
    kTagSamplesPerPixel = 277,
    kTagRowsPerStrip = 278,
    kTagStripByteCounts = 279,
    kTagXResolution = 282,
    kTagYResolution = 283,
    kTagPlanarConfiguration = 284,
    kTagResolutionUnit = 296,
    kTagDateTime = 306,
    kTagArtist = 315,
    kTagColorMap = 320,
    kTagBlock1806 = 1806,
    kTagBlock1807 = 1807,
    kTagBlock1808 = 1808,
};

// Bytes of one value of a field type; 0 for a type this reader does not know.
uint32_t TypeSize(uint16_t type)
{
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;   // BYTE, ASCII, SBYTE, UNDEFINED
    case 3: case 8: return 2;                   // SHORT, SSHORT
    case 4: case 9: case 11: return 4;          // LONG, SLONG, FLOAT
    case 5: case 10: case 12: return 8;         // RATIONAL, SRATIONAL, DOUBLE
    default: return 0;
    }
}

// True when the values of an entry fit in its 4-byte value field, where they
// then lie themselves instead of an offset to them. An unknown type keeps
// its field as an offset, except for a single value.
bool FitsInField(uint16_t type, uint32_t count)
{
    const uint32_t size = TypeSize(type);
    return size ? uint64_t(count) * size <= 4 : count <= 1;
}

constexpr int kMaxIfds = 4096;
// IFDs may overlap; the whole walk reads at most this many entries.
constexpr uint64_t kMaxEntries = uint64_t(1) << 20;

void Put16(std::vector<uint8_t>& v, uint16_t x)
{
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}

void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}

void PutEntry(std::vector<uint8_t>& v, uint16_t tag, uint16_t type, uint32_t count, uint32_t value)
{
    Put16(v, tag);
    Put16(v, type);
    Put32(v, count);
    Put32(v, value);
}

// A write to the file; a file exception whose cause is "none" is passed over.
void WriteOut(CFile& file, const void* data, size_t size)
{
    if (size == 0)
        return;
    try {
        file.Write(data, size);
    } catch (const CFileException& e) {
        if (e.m_cause != CFileException::none)
            throw;
    }
}

void WritePartsOut(CFile& file, const std::vector<CFile::ConstPart>& parts)
{
    try {
        file.WriteParts(parts.data(), parts.size());
    } catch (const CFileException& e) {
        if (e.m_cause != CFileException::none)
            throw;
    }
}

// ---- the 8-bit TIFF that goes in front of a compatibility TIFF

struct EmbeddedTiff
{
    std::vector<std::array<uint8_t, 12>> entries;   // as read, little-endian
    std::vector<uint8_t> strips;                     // all strips, one after the other
    std::vector<uint8_t> countsTable;                // the strip byte counts table (several strips)
    std::vector<uint8_t> colourMap;
    uint32_t stripCount = 0;
    size_t countSize = 4;                            // bytes per entry of the counts table
    bool countsInField = false;                      // the counts lie in their entry's value field
};

// Reads the little-endian TIFF at path, written by the image-file layer.
// False when it cannot be opened, is malformed or does not fit in memory.
bool ReadEmbeddedTiff(const QString& path, EmbeddedTiff& out)
{
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone))
        return false;
    const uint64_t length = file.GetLength();
    if (length > (uint64_t(1) << 31))
        return false;
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(size_t(length));
        if (file.Read(bytes.data(), bytes.size()) != bytes.size())
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const CFileException&) {
        return false;
    }
    file.Abort();
    using oz::dib::Rd16;
    using oz::dib::Rd32;
    auto fits = [&](uint64_t offset, uint64_t size) { return offset <= bytes.size() && size <= bytes.size() - offset; };
    if (!fits(0, 8) || bytes[0] != 'I' || bytes[1] != 'I')
        return false;
    const uint32_t ifd = Rd32(&bytes[4]);
    if (!fits(ifd, 2))
        return false;
    const uint16_t n = Rd16(&bytes[ifd]);
    if (!fits(uint64_t(ifd) + 2, uint64_t(n) * 12))
        return false;
    uint32_t width = 0, height = 0, stripOffsets = 0, stripCounts = 0, colourMap = 0, colourCount = 0;
    uint32_t countsCount = 0, countsField = 0;   // the counts entry's count and the position of its value field
    uint16_t offsetsType = kTypeLong, countsType = kTypeLong;
    bool haveOffsets = false;
    for (uint16_t i = 0; i < n; ++i) {
        std::array<uint8_t, 12> e;
        std::memcpy(e.data(), &bytes[ifd + 2 + 12 * size_t(i)], 12);
        const uint16_t tag = Rd16(&e[0]);
        const uint16_t type = Rd16(&e[2]);
        const uint32_t count = Rd32(&e[4]);
        const uint32_t value = type == kTypeShort && count == 1 ? Rd16(&e[8]) : Rd32(&e[8]);
        switch (tag) {
        case kTagImageWidth: width = value; break;
        case kTagImageLength: height = value; break;
        case kTagStripOffsets:
            stripOffsets = value;
            out.stripCount = count;
            offsetsType = type;
            haveOffsets = true;
            break;
        case kTagStripByteCounts:
            stripCounts = value;
            countsType = type;
            countsCount = count;
            countsField = uint32_t(ifd + 2 + 12 * size_t(i) + 8);
            break;
        case kTagColorMap:
            colourMap = value;
            colourCount = count;
            break;
        case kTagDateTime:
        case kTagArtist: std::memset(&e[4], 0, 4); break;
        default: break;
        }
        out.entries.push_back(e);
    }
    if (!haveOffsets || out.stripCount == 0 || width == 0 || height == 0)
        return false;
    try {
        if (out.stripCount == 1) {
            const uint64_t size = uint64_t(width) * height;
            if (!fits(stripOffsets, size))
                return false;
            out.strips.assign(bytes.begin() + stripOffsets, bytes.begin() + stripOffsets + size_t(size));
        } else {
            // Offsets are 32-bit; the counts table holds SHORT or LONG entries.
            const size_t countSize = countsType == kTypeShort ? 2 : 4;
            const uint64_t tableBytes = uint64_t(out.stripCount) * 4;
            const uint64_t countsBytes = uint64_t(out.stripCount) * countSize;
            if (offsetsType != kTypeLong || (countsType != kTypeShort && countsType != kTypeLong))
                return false;
            // Two SHORT counts lie in the entry itself.
            out.countsInField = FitsInField(countsType, countsCount) && countsBytes <= 4;
            if (out.countsInField)
                stripCounts = countsField;
            if (!fits(stripOffsets, tableBytes) || !fits(stripCounts, countsBytes))
                return false;
            out.countSize = countSize;
            for (uint32_t s = 0; s < out.stripCount; ++s) {
                const uint32_t offset = Rd32(&bytes[stripOffsets + 4 * size_t(s)]);
                const uint32_t count = countSize == 2 ? Rd16(&bytes[stripCounts + 2 * size_t(s)])
                                                      : Rd32(&bytes[stripCounts + 4 * size_t(s)]);
                if (!fits(offset, count) || out.strips.size() + count > (size_t(1) << 31))
                    return false;
                out.strips.insert(out.strips.end(), bytes.begin() + offset, bytes.begin() + offset + count);
            }
            out.countsTable.assign(bytes.begin() + stripCounts, bytes.begin() + stripCounts + size_t(countsBytes));
        }
        if (colourCount) {
            const uint64_t size = uint64_t(colourCount) * 2;
            if (!fits(colourMap, size))
                return false;
            out.colourMap.assign(bytes.begin() + colourMap, bytes.begin() + colourMap + size_t(size));
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// ---- reading

struct Entry
{
    uint16_t type = 0;
    uint32_t count = 0;
    uint32_t value = 0;       // cut to the type's width
    uint64_t fieldPos = 0;    // position of the 4-byte value field
    bool inField = false;     // the values lie in the value field itself

    // Where the entry's values lie: in its value field when they fit there,
    // else at the offset the field holds.
    uint64_t DataPos() const { return inField ? fieldPos : value; }
};

// Random access to the file with every offset checked against its length: a
// read beyond the end throws endOfFile before anything is allocated for it.
class TiffSource
{
public:
    // A file on disk is read from a view of it in memory where the system
    // gives one (each byte copied once, no system call per read).
    explicit TiffSource(CFile& file)
        : m_file(file), m_view(file), m_length(m_view ? m_view.size() : file.GetLength())
    {
    }

    uint64_t Length() const { return m_length; }
    bool Fits(uint64_t offset, uint64_t size) const { return offset <= m_length && size <= m_length - offset; }

    void Read(uint64_t offset, void* buffer, size_t size)
    {
        if (!Fits(offset, size))
            throw CArchiveException(CArchiveException::endOfFile, m_file.GetFilePath());
        if (size == 0)
            return;
        if (m_view) {
            std::memcpy(buffer, m_view.data() + offset, size);
            return;
        }
        m_file.Seek(int64_t(offset), CFile::begin);
        if (m_file.Read(buffer, size) != size)
            throw CArchiveException(CArchiveException::endOfFile, m_file.GetFilePath());
    }
    // The bytes at offset in the file's view in memory, or nullptr for a file
    // read without one.
    const uint8_t* InView(uint64_t offset, uint64_t size) const
    {
        if (!Fits(offset, size))
            throw CArchiveException(CArchiveException::endOfFile, m_file.GetFilePath());
        return m_view ? m_view.data() + offset : nullptr;
    }
    // Consecutive bytes from offset into the buffers of parts in turn.
    void ReadParts(uint64_t offset, const std::vector<CFile::Part>& parts)
    {
        uint64_t size = 0;
        for (const CFile::Part& p : parts)
            size += p.size;
        if (!Fits(offset, size))
            throw CArchiveException(CArchiveException::endOfFile, m_file.GetFilePath());
        if (size == 0)
            return;
        if (m_view) {
            const uint8_t* from = m_view.data() + offset;
            for (const CFile::Part& p : parts) {
                std::memcpy(p.buffer, from, p.size);
                from += p.size;
            }
            return;
        }
        m_file.Seek(int64_t(offset), CFile::begin);
        if (m_file.ReadParts(parts.data(), parts.size()) != size)
            throw CArchiveException(CArchiveException::endOfFile, m_file.GetFilePath());
    }
    uint16_t U16(uint64_t offset)
    {
        uint8_t b[2];
        Read(offset, b, 2);
        return m_bigEndian ? uint16_t((b[0] << 8) | b[1]) : uint16_t(b[0] | (b[1] << 8));
    }
    uint32_t U32(uint64_t offset)
    {
        uint8_t b[4];
        Read(offset, b, 4);
        return m_bigEndian ? (uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3])
                           : (uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0]);
    }

    bool m_bigEndian = false;

private:
    CFile& m_file;
    CFileView m_view;
    uint64_t m_length;
};

// Reads the 8-byte header; false for an unknown mark, a version below 42 or
// no first IFD.
bool ReadHeader(TiffSource& src, uint32_t& firstIfd)
{
    uint8_t mark[2];
    src.Read(0, mark, 2);
    if ((mark[0] == 'I' && mark[1] == 'I') || (mark[0] == 'D' && mark[1] == 'K'))
        src.m_bigEndian = false;
    else if (mark[0] == 'M' && mark[1] == 'M')
        src.m_bigEndian = true;
    else
        return false;
    if (src.U16(2) < 42)
        return false;
    firstIfd = src.U32(4);
    return firstIfd != 0;
}

// Walks the IFD chain; entries of later IFDs overwrite earlier ones. Stops
// at a next offset of 0, one outside the file, one already visited (a
// cycle) or after kMaxIfds directories. onIfd is called with each IFD's
// entries before they are merged.
template <class OnIfd>
void WalkIfds(TiffSource& src, uint32_t firstIfd, std::map<uint16_t, Entry>& merged, OnIfd onIfd)
{
    std::set<uint32_t> visited;
    uint64_t entriesRead = 0;
    uint32_t ifd = firstIfd;
    while (ifd != 0 && src.Fits(ifd, 2) && visited.insert(ifd).second && int(visited.size()) <= kMaxIfds) {
        const uint16_t n = src.U16(ifd);
        entriesRead += n;
        if (entriesRead > kMaxEntries)
            break;
        if (!src.Fits(uint64_t(ifd) + 2, uint64_t(n) * 12 + 4))
            throw CArchiveException(CArchiveException::endOfFile);
        std::map<uint16_t, Entry> entries;
        for (uint16_t i = 0; i < n; ++i) {
            const uint64_t at = uint64_t(ifd) + 2 + 12 * uint64_t(i);
            const uint16_t tag = src.U16(at);
            Entry e;
            e.type = src.U16(at + 2);
            e.count = src.U32(at + 4);
            e.fieldPos = at + 8;
            e.inField = FitsInField(e.type, e.count);
            e.value = e.type == kTypeShort ? src.U16(at + 8) : src.U32(at + 8);
            if ((e.type == kTypeByte || e.type == kTypeAscii) && tag != kTagImageDescription)
                e.value &= 0xFF;
            entries[tag] = e;
        }
        onIfd(entries);
        for (const auto& [tag, e] : entries)
            merged[tag] = e;
        ifd = src.U32(uint64_t(ifd) + 2 + 12 * uint64_t(n));
    }
}

// The bits per sample of an entry: the value, or the first of a list that
// does not fit in the value field.
uint32_t BitsPerSampleOf(TiffSource& src, const Entry& e)
{
    if (e.type == kTypeShort && e.count > 2)
        return src.U16(e.value);
    return e.value;
}

// A strip table of count SHORT or LONG entries, in the entry's value field
// when it fits there (two SHORTs or one LONG), else at its offset.
std::vector<uint32_t> ReadTable(TiffSource& src, const Entry& e)
{
    const size_t entrySize = e.type == kTypeShort ? 2 : 4;
    const uint64_t at = uint64_t(e.count) * entrySize <= 4 ? e.fieldPos : e.value;
    if (!src.Fits(at, uint64_t(e.count) * entrySize))
        throw CArchiveException(CArchiveException::endOfFile);
    std::vector<uint32_t> table(e.count);
    std::vector<uint8_t> raw(size_t(e.count) * entrySize);
    src.Read(at, raw.data(), raw.size());
    for (uint32_t i = 0; i < e.count; ++i) {
        const uint8_t* p = &raw[size_t(i) * entrySize];
        if (entrySize == 2)
            table[i] = src.m_bigEndian ? uint32_t((p[0] << 8) | p[1]) : uint32_t(p[0] | (p[1] << 8));
        else
            table[i] = src.m_bigEndian ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
                                       : oz::dib::Rd32(p);
    }
    return table;
}

} // namespace

void SetTiffDpiInformation(int value) { g_dpiInformation = value; }
int GetTiffDpiInformation() { return g_dpiInformation; }
int GetTiffDpi() { return g_dpiInformation == 2 ? 600 : 300; }

bool CBaseDib::WriteIfdEntry(CFile& file, uint16_t tag, uint16_t type, uint32_t count, uint32_t value)
{
    std::vector<uint8_t> e;
    e.reserve(12);
    PutEntry(e, tag, type, count, value);
    try {
        WriteOut(file, e.data(), e.size());
    } catch (const CFileException&) {
        return false;
    }
    return true;
}

bool CBaseDib::WriteTiff(CArchive& ar, DibRect& rect, CMemFileBuffer* block1806, CMemFileBuffer* block1807,
                         CMemFileBuffer* block1808, const QString& embedPath, bool apxMark)
{
    CFile* file = ar.GetFile();
    if (!file)
        return false;

    // 1. The 8-bit image that goes in front.
    EmbeddedTiff embedded;
    const bool embed = !embedPath.isEmpty();
    if (embed && !ReadEmbeddedTiff(embedPath, embedded))
        return false;

    // 2. The description text.
    const char* description = m_b10Bit ? "10 Bit image" : m_b12Bit ? "12 Bit image" : m_b14Bit ? "14 Bit image" : "";
    const uint32_t L = uint32_t(std::strlen(description));

    // 3. The rectangle and the layout.
    oz::dib::Locked lock(*this);
    if (!lock.ok() || lock.bpp() != 2)
        return false;
    if (rect.right == rect.left)
        rect.right = lock.width();
    if (rect.bottom == rect.top)
        rect.bottom = lock.height();
    if (rect.left < 0 || rect.top < 0 || rect.right > lock.width() || rect.bottom > lock.height() ||
        rect.left >= rect.right || rect.top >= rect.bottom)
        return false;
    const uint32_t w = uint32_t(rect.right - rect.left);
    const uint32_t h = uint32_t(rect.bottom - rect.top);

    CMemFileBuffer* blocks[3] = {block1806, block1807, block1808};
    uint64_t blockBytes = 0;
    for (CMemFileBuffer* b : blocks)
        if (b)
            blockBytes += b->GetLength();
    const uint64_t pixelBytes = 2 * uint64_t(w) * h;
    const uint32_t s = embedded.stripCount;
    uint64_t firstIfd = 8 + pixelBytes + L + 1 + blockBytes + 16;
    if (embed)
        firstIfd += embedded.strips.size() + embedded.colourMap.size() +
                    (s > 1 ? 4 * uint64_t(s) + embedded.countsTable.size() : 0) + 16;
    // Every offset of the file must fit in a 32-bit value field.
    const uint64_t mainIfdEnd = firstIfd + (embed ? 6 + 12 * embedded.entries.size() : 0) + 2 + 12 * 17 + 4;
    if (mainIfdEnd > UINT32_MAX)
        return false;

    try {
        std::vector<uint8_t> tail;
        uint64_t pos = 8 + pixelBytes;
        const uint32_t descriptionOffset = uint32_t(pos);
        tail.insert(tail.end(), description, description + L);
        tail.push_back(0);
        pos += L + 1;
        uint32_t blockOffsets[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i) {
            if (!blocks[i])
                continue;
            blockOffsets[i] = uint32_t(pos);
            const uint32_t len = blocks[i]->GetLength();
            const uint8_t* data = blocks[i]->GetBuffer();
            tail.insert(tail.end(), data, data + len);
            pos += len;
        }
        const uint32_t dpi = uint32_t(GetTiffDpi());
        const uint32_t R = uint32_t(pos);
        for (int i = 0; i < 2; ++i) {
            Put32(tail, dpi * 10000);
            Put32(tail, 10000);
        }
        pos += 16;

        // 6. The embedded 8-bit image and its IFD.
        if (embed) {
            const uint32_t D = uint32_t(pos);
            tail.insert(tail.end(), embedded.strips.begin(), embedded.strips.end());
            pos += embedded.strips.size();
            const uint32_t C = uint32_t(pos);
            tail.insert(tail.end(), embedded.colourMap.begin(), embedded.colourMap.end());
            pos += embedded.colourMap.size();
            uint32_t T = 0, U = 0;
            if (s > 1) {
                T = uint32_t(pos);
                uint32_t next = D;
                for (uint32_t i = 0; i < s; ++i) {
                    Put32(tail, next);
                    next += embedded.countSize == 2 ? oz::dib::Rd16(&embedded.countsTable[2 * size_t(i)])
                                                    : oz::dib::Rd32(&embedded.countsTable[4 * size_t(i)]);
                }
                pos += 4 * uint64_t(s);
                U = uint32_t(pos);
                tail.insert(tail.end(), embedded.countsTable.begin(), embedded.countsTable.end());
                pos += embedded.countsTable.size();
            }
            const uint32_t X = uint32_t(pos);
            const uint32_t Y = X + 8;
            for (int i = 0; i < 2; ++i) {
                Put32(tail, dpi * 10000);
                Put32(tail, 10000);
            }
            pos += 16;
            Put16(tail, uint16_t(embedded.entries.size()));
            for (auto e : embedded.entries) {
                const uint16_t tag = oz::dib::Rd16(&e[0]);
                uint32_t value = oz::dib::Rd32(&e[8]);
                if (tag == kTagStripOffsets)
                    value = s > 1 ? T : D;
                else if (tag == kTagStripByteCounts && s > 1 && !embedded.countsInField)
                    value = U;   // counts in the entry itself stay there
                else if (tag == kTagXResolution)
                    value = X;
                else if (tag == kTagYResolution)
                    value = Y;
                else if (tag == kTagColorMap)
                    value = C;
                oz::dib::Wr32(&e[8], value);
                tail.insert(tail.end(), e.begin(), e.end());
            }
            pos += 2 + 12 * uint64_t(embedded.entries.size());
            Put32(tail, uint32_t(pos + 4));   // the main IFD follows
            pos += 4;
        }

        // 7. The main IFD, tags in ascending order. An empty description is
        // one zero byte and fits in the value field.
        const uint16_t entryCount = uint16_t(14 + (block1806 ? 1 : 0) + (block1807 ? 1 : 0) + (block1808 ? 1 : 0));
        Put16(tail, entryCount);
        PutEntry(tail, kTagNewSubfileType, kTypeLong, 1, 0);
        PutEntry(tail, kTagImageWidth, kTypeShort, 1, w);
        PutEntry(tail, kTagImageLength, kTypeShort, 1, h);
        PutEntry(tail, kTagBitsPerSample, kTypeShort, 1, 16);
        PutEntry(tail, kTagCompression, kTypeShort, 1, 1);
        PutEntry(tail, kTagPhotometric, kTypeShort, 1, 1);
        PutEntry(tail, kTagImageDescription, kTypeAscii, L + 1, L + 1 > 4 ? descriptionOffset : 0);
        PutEntry(tail, kTagStripOffsets, kTypeLong, 1, 8);
        PutEntry(tail, kTagSamplesPerPixel, kTypeShort, 1, 1);
        PutEntry(tail, kTagRowsPerStrip, kTypeShort, 1, h);
        PutEntry(tail, kTagStripByteCounts, kTypeLong, 1, uint32_t(pixelBytes));
        PutEntry(tail, kTagXResolution, kTypeRational, 1, R);
        PutEntry(tail, kTagYResolution, kTypeRational, 1, R);
        PutEntry(tail, kTagResolutionUnit, kTypeShort, 1, 1);
        const uint16_t blockTags[3] = {kTagBlock1806, kTagBlock1807, kTagBlock1808};
        // The blocks are UNDEFINED bytes; one of up to 4 bytes lies in the
        // value field, as TIFF wants it (its bytes stay in the data area too).
        for (int i = 0; i < 3; ++i) {
            if (!blocks[i])
                continue;
            const uint32_t len = blocks[i]->GetLength();
            uint32_t value = blockOffsets[i];
            if (len <= 4) {
                uint8_t inline4[4] = {0, 0, 0, 0};
                if (len)
                    std::memcpy(inline4, blocks[i]->GetBuffer(), len);
                value = oz::dib::Rd32(inline4);
            }
            PutEntry(tail, blockTags[i], kTypeUndefined, len, value);
        }
        Put32(tail, 0);

        // 4.-5. Header and the rectangle's rows, top row first, then the rest,
        // handed to the file as they lie (no copy of the pixels).
        uint8_t head[8];
        head[0] = apxMark ? 'D' : 'I';
        head[1] = apxMark ? 'K' : 'I';
        oz::dib::Wr16(&head[2], 42);
        oz::dib::Wr32(&head[4], uint32_t(firstIfd));
        std::vector<CFile::ConstPart> parts;
        parts.reserve(size_t(h) + 2);
        parts.push_back({head, sizeof head});
        for (uint32_t y = 0; y < h; ++y)
            parts.push_back({lock.row(rect.top + int(y)) + 2 * size_t(rect.left), 2 * size_t(w)});
        parts.push_back({tail.data(), tail.size()});
        WritePartsOut(*file, parts);
    } catch (const CFileException&) {
        file->Abort();
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool CBaseDib::IsTiff16(CFile& file)
{
    try {
        TiffSource src(file);
        uint32_t firstIfd = 0;
        if (!ReadHeader(src, firstIfd))
            return false;
        bool found = false;
        std::map<uint16_t, Entry> merged;
        WalkIfds(src, firstIfd, merged, [&](const std::map<uint16_t, Entry>& entries) {
            const auto it = entries.find(kTagBitsPerSample);
            if (it == entries.end())
                return;
            const Entry& e = it->second;
            if (e.count == 1 && (e.value == 12 || e.value == 16))
                found = true;
            // 16-bit grey with one extra sample (an alpha channel): two
            // SHORTs in the value field, and two samples per pixel.
            const auto samples = entries.find(kTagSamplesPerPixel);
            if (e.count == 2 && e.type == kTypeShort && samples != entries.end() && samples->second.value == 2 &&
                e.value == 16 && src.U16(e.fieldPos + 2) == 16)
                found = true;
        });
        return found;
    } catch (const CException&) {
        return false;
    }
}

bool CBaseDib::ReadTiff(CArchive& ar, int& maximum, CMemFileBuffer* block1806, CMemFileBuffer* block1807,
                        CMemFileBuffer* block1808)
{
    CFile* file = ar.GetFile();
    if (!file)
        return false;
    TiffSource src(*file);

    // 1.-2. Header and the chain of IFDs.
    uint32_t firstIfd = 0;
    if (!ReadHeader(src, firstIfd))
        return false;
    std::map<uint16_t, Entry> tags;
    std::string description;
    WalkIfds(src, firstIfd, tags, [&](const std::map<uint16_t, Entry>& entries) {
        const auto it = entries.find(kTagImageDescription);
        if (it == entries.end() || it->second.count == 0)
            return;
        const Entry& e = it->second;
        const size_t before = description.size();
        if (!src.Fits(e.DataPos(), e.count))
            throw CArchiveException(CArchiveException::endOfFile);
        description.resize(before + e.count);
        src.Read(e.DataPos(), description.data() + before, e.count);
    });
    auto tag = [&](uint16_t t) -> const Entry* {
        const auto it = tags.find(t);
        return it == tags.end() ? nullptr : &it->second;
    };

    // 3.-4. The entries used; refuse what this reader cannot read.
    const Entry* width = tag(kTagImageWidth);
    const Entry* height = tag(kTagImageLength);
    const Entry* offsets = tag(kTagStripOffsets);
    const Entry* counts = tag(kTagStripByteCounts);
    const uint32_t bits = tag(kTagBitsPerSample) ? BitsPerSampleOf(src, *tag(kTagBitsPerSample)) : 8;
    const uint32_t compression = tag(kTagCompression) ? tag(kTagCompression)->value : 1;
    if (compression != 1 || !offsets || offsets->count == 0)
        return false;
    // Grey with one extra sample (an alpha channel) is read as grey: the
    // extra sample is dropped. It lies after each grey sample, or, with the
    // samples in planes of their own, in the strips after the grey plane's.
    const uint32_t samples = tag(kTagSamplesPerPixel) ? tag(kTagSamplesPerPixel)->value : 1;
    const bool planes = tag(kTagPlanarConfiguration) && tag(kTagPlanarConfiguration)->value == 2;
    if (samples > 2 || (samples == 2 && bits != 16))
        return false;
    const uint32_t sampleStep = samples == 2 && !planes ? 2 : 1;   // words from one grey sample to the next
    const uint32_t w = width ? width->value : 0;
    const uint32_t h = height ? height->value : 0;
    if (w == 0 || h == 0 || w > 0xFFFF || h > 0x7FFFFFFF)
        return false;
    uint32_t rowsPerStrip = tag(kTagRowsPerStrip) ? tag(kTagRowsPerStrip)->value : h;
    if (rowsPerStrip == 0 || rowsPerStrip > h)
        rowsPerStrip = h;

    const std::string text(description.c_str());   // up to the first zero byte
    int described = 0;                               // 10, 12 or 14
    if (text == "10 Bit image")
        described = 10;
    else if (text == "12 Bit image")
        described = 12;
    else if (text == "14 Bit image")
        described = 14;
    const bool packed12 = described == 0 && bits == 12;
    const uint64_t rowBytes = packed12 ? uint64_t(w) * 3 / 2 : uint64_t(w) * 2 * sampleStep;
    // The rows must fit in the file: a short file is a damaged file.
    if (rowBytes * h > src.Length())
        throw CArchiveException(CArchiveException::endOfFile, file->GetFilePath());

    std::vector<uint32_t> stripOffsets, stripCounts;
    const uint64_t defaultCount = uint64_t(rowsPerStrip) * w * 2 * sampleStep;
    if (offsets->count == 1) {
        stripOffsets = {offsets->value};
        stripCounts = {counts ? counts->value : uint32_t(std::min<uint64_t>(defaultCount, UINT32_MAX))};
    } else {
        stripOffsets = ReadTable(src, *offsets);
        if (counts && counts->count == offsets->count)
            stripCounts = ReadTable(src, *counts);
        else
            stripCounts.assign(offsets->count, uint32_t(std::min<uint64_t>(defaultCount, UINT32_MAX)));
    }
    // A damaged file (too few strips for the rows, or a strip shorter than
    // its rows need) is refused before anything is replaced.
    {
        uint64_t row = 0;
        for (size_t i = 0; i < stripOffsets.size() && row < h; ++i) {
            const uint64_t rows = std::min<uint64_t>(rowsPerStrip, h - row);
            if (stripCounts[i] < rowBytes * rows)
                throw CArchiveException(CArchiveException::endOfFile, file->GetFilePath());
            row += rows;
        }
        if (row < h)
            throw CArchiveException(CArchiveException::endOfFile, file->GetFilePath());
    }

    // 8. (read first) The private blocks, so that nothing is replaced before
    // the whole file was found sound.
    CMemFileBuffer* blocks[3] = {block1806, block1807, block1808};
    const uint16_t blockTags[3] = {kTagBlock1806, kTagBlock1807, kTagBlock1808};
    std::vector<uint8_t> blockBytes[3];
    bool blockFound[3] = {false, false, false};
    for (int i = 0; i < 3; ++i) {
        const Entry* e = blocks[i] ? tag(blockTags[i]) : nullptr;
        // A block that fits lies in the value field (UNDEFINED bytes of up
        // to 4); the RATIONAL form, whose count is taken as bytes, never fits
        // and lies at its offset.
        const bool inValueField = e && e->inField && (e->count > 0 || e->type == kTypeUndefined);
        if (!e || (!inValueField && e->value == 0))
            continue;
        const uint64_t at = inValueField ? e->fieldPos : e->value;
        if (!src.Fits(at, e->count))
            throw CArchiveException(CArchiveException::endOfFile, file->GetFilePath());
        blockBytes[i].resize(e->count);
        src.Read(at, blockBytes[i].data(), e->count);
        blockFound[i] = true;
    }

    // 4. The new image: 16 bit, built beside the current one.
    const size_t stride = oz::dib::StrideFor(16, int(w));
    const uint64_t size = BITMAPINFOHEADER::kSize + uint64_t(stride) * h;
    if (size > (uint64_t(1) << 31))
        return false;
    // Every byte is written below (header, rows, row padding): no zero fill.
    CGlobalMemory block = CGlobalMemory::AllocUnfilled(size_t(size));
    if (!block)
        return false;
    int largest = 0;
    {
        CGlobalLock lock(block);
        uint8_t* base = lock.data();
        if (!base)
            return false;
        BITMAPINFOHEADER header;
        header.biWidth = int32_t(w);
        header.biHeight = int32_t(h);
        header.biBitCount = 16;
        header.biSizeImage = uint32_t(stride * h);
        header.Write(base);
        uint8_t* bits0 = base + BITMAPINFOHEADER::kSize;
        const size_t pixelBytes = size_t(w) * 2;   // the row padding after the pixels
        if (stride > pixelBytes)
            for (uint32_t r = 0; r < h; ++r)
                std::memset(bits0 + size_t(r) * stride + pixelBytes, 0, stride - pixelBytes);

        // 5.-6. The strips, rows from the top of the picture.
        const int shiftBy = described != 0 && bits == 12 ? 4 : 0;
        const int workShift = described == 10 ? 6 : described == 12 ? 4 : described == 14 ? 2 : 0;
        std::unique_ptr<uint8_t[]> strip;
        size_t stripCapacity = 0;
        const bool plainWords = !packed12 && !src.m_bigEndian && shiftBy == 0 && sampleStep == 1;
        uint32_t row = 0;
        if (plainWords) {
            // Little-endian words as they are: each strip in pieces of about
            // 256 KB read straight into their rows (stored bottom-up), and the
            // largest word of each row taken while the piece is in the cache.
            const uint32_t pieceRows = uint32_t(std::max<uint64_t>(1, (uint64_t(1) << 18) / rowBytes));
            std::vector<CFile::Part> parts;
            uint16_t top = 0;
            for (size_t i = 0; i < stripOffsets.size() && row < h; ++i) {
                const uint32_t rows = std::min(rowsPerStrip, h - row);
                // A file in view: each row copied from it while its largest
                // word is taken, the words read once.
                // The rows are streamed past the caches: the image is larger
                // than they are and is not read again at once.
                if (const uint8_t* from = src.InView(stripOffsets[i], rowBytes * rows)) {
                    for (uint32_t r = 0; r < rows; ++r, ++row)
                        top = std::max(top, oz::dib::kernels::CopyMaxOfWords(
                                                from + size_t(r) * size_t(rowBytes),
                                                reinterpret_cast<uint16_t*>(bits0 + size_t(h - 1 - row) * stride), w,
                                                true));
                    oz::dib::kernels::StreamFence();
                    continue;
                }
                for (uint32_t done = 0; done < rows;) {
                    const uint32_t n = std::min(pieceRows, rows - done);
                    parts.clear();
                    for (uint32_t r = 0; r < n; ++r)
                        parts.push_back({bits0 + size_t(h - 1 - (row + r)) * stride, size_t(rowBytes)});
                    src.ReadParts(stripOffsets[i] + uint64_t(done) * rowBytes, parts);
                    for (const CFile::Part& part : parts)
                        top = std::max(top, oz::dib::kernels::MaxOfWords(static_cast<const uint16_t*>(part.buffer), w));
                    row += n;
                    done += n;
                }
            }
            largest = int(top >> workShift);
        }
        for (size_t i = 0; i < stripOffsets.size() && row < h; ++i) {
            const uint32_t rows = std::min(rowsPerStrip, h - row);
            const uint64_t need = rowBytes * rows;   // no strip is shorter (checked above)
            if (stripCapacity < need) {
                strip.reset(new uint8_t[size_t(need)]);
                stripCapacity = size_t(need);
            }
            src.Read(stripOffsets[i], strip.get(), size_t(need));
            for (uint32_t r = 0; r < rows; ++r, ++row) {
                const uint8_t* in = strip.get() + size_t(r) * rowBytes;
                uint8_t* out = bits0 + size_t(h - 1 - row) * stride;
                if (packed12) {
                    for (uint32_t x = 0; x < w; x += 2) {
                        const size_t at = size_t(x / 2) * 3;
                        const uint8_t b0 = at < rowBytes ? in[at] : 0;
                        const uint8_t b1 = at + 1 < rowBytes ? in[at + 1] : 0;
                        const uint8_t b2 = at + 2 < rowBytes ? in[at + 2] : 0;
                        oz::dib::Wr16(out + 2 * size_t(x), uint16_t(((b0 << 4) | (b1 >> 4)) << 4));
                        if (x + 1 < w)
                            oz::dib::Wr16(out + 2 * size_t(x) + 2, uint16_t((((b1 & 15) << 8) | b2) << 4));
                    }
                } else {
                    for (uint32_t x = 0; x < w; ++x) {
                        const uint8_t* p = in + 2 * size_t(x) * sampleStep;
                        uint16_t word = src.m_bigEndian ? uint16_t((p[0] << 8) | p[1]) : uint16_t(p[0] | (p[1] << 8));
                        word = uint16_t(word << shiftBy);
                        oz::dib::Wr16(out + 2 * size_t(x), word);
                        largest = std::max(largest, int(word >> workShift));
                    }
                }
            }
        }
    }

    // The file was sound: the new image and blocks replace the old ones.
    SetHandle(std::move(block));
    m_bColour = 0;
    m_b10Bit = described == 10;
    m_b12Bit = described == 12 || packed12;
    m_b14Bit = described == 14;
    m_b16Bit = described == 0 && !packed12;
    maximum = packed12 ? 0 : largest;
    for (int i = 0; i < 3; ++i) {
        if (!blocks[i])
            continue;
        blocks[i]->SetFilled(false);
        if (!blockFound[i])
            continue;
        if (!blocks[i]->Allocate(uint32_t(blockBytes[i].size())))
            continue;
        if (!blockBytes[i].empty())
            std::memcpy(blocks[i]->GetBuffer(), blockBytes[i].data(), blockBytes[i].size());
        blocks[i]->Attach();
        blocks[i]->SetFilled(true);
    }
    return true;
}
