#include "analysis/tools/AnalysisArchive.h"

#include "platform/core/Archive.h"

namespace lanix {

namespace {

// Reads the int count of an array form; 0 for a count of 0 or less. A count
// that cannot fit in what is left of the archive is refused.
size_t ReadArrayCount(CArchive& ar, size_t elementSize)
{
    int32_t count = 0;
    ar >> count;
    if (count <= 0)
        return 0;
    ar.CheckCount(uint64_t(count), elementSize);
    return size_t(count);
}

template <class T> void SerializeScalars(CArchive& ar, std::vector<T>& values)
{
    if (ar.IsStoring()) {
        ar << int32_t(values.size());
        for (const T& v : values)
            ar << v;
        return;
    }
    values.clear();
    values.shrink_to_fit();
    const size_t count = ReadArrayCount(ar, sizeof(T));
    values.resize(count);
    for (T& v : values)
        ar >> v;
}

} // namespace

void SerializePointArray(CArchive& ar, std::vector<MwPoint>& points)
{
    if (ar.IsStoring()) {
        ar << int32_t(points.size());
        for (const MwPoint& p : points)
            ar << p.x << p.y;
        return;
    }
    points.clear();
    points.shrink_to_fit();
    const size_t count = ReadArrayCount(ar, 8);
    points.resize(count);
    for (MwPoint& p : points) {
        uint8_t block[8];
        ar.ReadExact(block, 8);
        p.x = int32_t(uint32_t(block[0]) | uint32_t(block[1]) << 8 | uint32_t(block[2]) << 16 | uint32_t(block[3]) << 24);
        p.y = int32_t(uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 | uint32_t(block[7]) << 24);
    }
}

void SerializeDoubleArray(CArchive& ar, std::vector<double>& values) { SerializeScalars(ar, values); }
void SerializeIntArray(CArchive& ar, std::vector<int32_t>& values) { SerializeScalars(ar, values); }
void SerializeWordArray(CArchive& ar, std::vector<uint16_t>& values) { SerializeScalars(ar, values); }
void SerializeDWordArray(CArchive& ar, std::vector<uint32_t>& values) { SerializeScalars(ar, values); }
void SerializeByteArray(CArchive& ar, std::vector<uint8_t>& values) { SerializeScalars(ar, values); }

void SerializeStringArray(CArchive& ar, QStringList& texts)
{
    if (ar.IsStoring()) {
        ar << int32_t(texts.size());
        for (const QString& t : texts)
            ar << t;
        return;
    }
    texts.clear();
    const size_t count = ReadArrayCount(ar, 1); // every text takes at least its length byte
    for (size_t i = 0; i < count; ++i) {
        QString t;
        ar >> t;
        texts.append(t);
    }
}

void SerializeString(CArchive& ar, QString& text)
{
    if (ar.IsStoring())
        ar << text;
    else
        ar >> text;
}

void SerializeRect(CArchive& ar, MwRect& r)
{
    if (ar.IsStoring())
        ar << r.left << r.top << r.right << r.bottom;
    else
        ar >> r.left >> r.top >> r.right >> r.bottom;
}

void SerializePoint(CArchive& ar, MwPoint& p)
{
    if (ar.IsStoring())
        ar << p.x << p.y;
    else
        ar >> p.x >> p.y;
}

} // namespace lanix
