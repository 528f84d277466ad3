/*
 * Moves single values, rectangles, arrays and images between memory and an archive with one call
 * for both directions: the archive's IsStoring() decides whether the argument is written out or
 * overwritten. Scalars share one template, and arrays go to the namespace-level functions of the
 * same name. Nothing written names a field or its type, so a loader must make the same calls in
 * the same order as the storer. A separate helper cuts the file name out of a path.
 */
#include "analysis/app/Util.h"

#include "acquisition/image/Dib.h"
#include "analysis/tools/AnalysisArchive.h"
#include "platform/core/Archive.h"

#include <stdexcept>

namespace lanix {

namespace {

template <class T> void SerializeValue(CArchive& ar, T& value)
{
    if (ar.IsStoring())
        ar << value;
    else
        ar >> value;
}

} // namespace

void CUtil::SerializeInt(CArchive& ar, int32_t& value) { SerializeValue(ar, value); }
void CUtil::SerializeShort(CArchive& ar, int16_t& value) { SerializeValue(ar, value); }
void CUtil::SerializeBool(CArchive& ar, uint8_t& value) { SerializeValue(ar, value); }
void CUtil::SerializeDouble(CArchive& ar, double& value) { SerializeValue(ar, value); }
void CUtil::SerializeInt64(CArchive& ar, int64_t& value) { SerializeValue(ar, value); }

void CUtil::SerializeRect(CArchive& ar, RECT& rect)
{
    if (ar.IsStoring()) {
        ar << rect.left << rect.top << rect.right << rect.bottom;
        return;
    }
    uint8_t raw[16];
    ar.ReadExact(raw, sizeof(raw)); // fewer than 16 bytes left: end of file, rect unchanged
    // Builds a field from its lowest byte up, whatever the machine's byte order: FE FF FF FF gives
    // 0xFFFFFFFE, which becomes -2. Each byte is widened to uint32_t before the shift, so a top
    // byte of 0x80 or more is not shifted into the sign bit of an int.
    const auto at = [&](int i) {
        return int32_t(uint32_t(raw[i]) | uint32_t(raw[i + 1]) << 8 | uint32_t(raw[i + 2]) << 16 |
                       uint32_t(raw[i + 3]) << 24);
    };
    rect = RECT{at(0), at(4), at(8), at(12)};
}

// The lanix:: qualifier selects the free function; the bare name would find this member first and
// call itself without end.
void CUtil::SerializeDWordArray(CArchive& ar, std::vector<uint32_t>& values) { lanix::SerializeDWordArray(ar, values); }
void CUtil::SerializeWordArray(CArchive& ar, std::vector<uint16_t>& values) { lanix::SerializeWordArray(ar, values); }
void CUtil::SerializeByteArray(CArchive& ar, std::vector<uint8_t>& values) { lanix::SerializeByteArray(ar, values); }

void CUtil::SerializeDibPointer(CArchive& ar, std::unique_ptr<CDib>& image)
{
    if (ar.IsStoring()) {
        ar << int32_t(image ? 1 : 0);
        if (image)
            image->Serialize(ar, false);
        return;
    }
    int32_t present = 0;
    ar >> present;
    if (present == 0)
        return;
    // Until it has loaded completely the new image belongs to this local, so an exception from
    // Serialize destroys it and the move is not reached.
    auto fresh = std::make_unique<CDib>();
    fresh->Serialize(ar, false);
    image = std::move(fresh);
}

QString CUtil::GetFileNameLower(const QString& path)
{
    if (path.isNull())
        throw std::invalid_argument("no path");
    QString name = path;
    // The later of the two separators counts, and a missing one gives -1: "/home/lab/Scan.Par"
    // gives max(-1, 9) = 9, so the name starts at 10.
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/')));
    if (cut >= 0)
        name = name.mid(cut + 1);
    return name.toLower();
}

} // namespace lanix
