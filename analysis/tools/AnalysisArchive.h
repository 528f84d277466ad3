#pragma once
// The array and text forms of the analysis records. Every form starts with a
// 32-bit signed element count (never the class library's 16/32-bit count
// form); loading empties the array first, and a count of 0 or less loads as
// an empty array. A count larger than what is left in the archive throws
// CArchiveException(endOfFile) before anything is allocated.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class CArchive;

namespace lanix {

struct MwPoint
{
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const MwPoint&) const = default;
};

// Rectangle of image pixels (left, top, right, bottom), stored as four ints.
struct MwRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool operator==(const MwRect&) const = default;
};

// Stores or loads one value by the archive's direction, for Serialize bodies
// that write and read the same fields in the same order.
template <class Archive, class T> void ArchiveValue(Archive& ar, T& v)
{
    if (ar.IsStoring())
        ar << v;
    else
        ar >> v;
}

void SerializePointArray(CArchive& ar, std::vector<MwPoint>& points);
void SerializeDoubleArray(CArchive& ar, std::vector<double>& values);
void SerializeIntArray(CArchive& ar, std::vector<int32_t>& values);
void SerializeStringArray(CArchive& ar, QStringList& texts);
// The class library's text form (length prefix, then the characters).
void SerializeString(CArchive& ar, QString& text);

// The lane lists travel in the same form: an int count, then 2, 4 or 1 bytes
// per element.
void SerializeWordArray(CArchive& ar, std::vector<uint16_t>& values);
void SerializeDWordArray(CArchive& ar, std::vector<uint32_t>& values);
void SerializeByteArray(CArchive& ar, std::vector<uint8_t>& values);

// A rectangle or point as raw ints (16 or 8 bytes).
void SerializeRect(CArchive& ar, MwRect& rect);
void SerializePoint(CArchive& ar, MwPoint& point);

} // namespace lanix
