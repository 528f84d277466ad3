#pragma once
// The analysis program's utilities: those shared with the acquisition program
// (working folder, image-to-view transforms ...) and the archive serialisers
// with which its records store and load a value or an array in one call for
// both directions, always in the same layout (little-endian integers).
// Archive errors pass to the caller; reading past the end raises the
// archive's end-of-file exception.
#include "acquisition/app/Util.h"
#include "platform/gdi/GdiTypes.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class CArchive;
class CDib;

namespace lanix {

class CUtil : public ::CUtil
{
public:
    static void SerializeInt(CArchive& ar, int32_t& value);          // 4 bytes
    static void SerializeShort(CArchive& ar, int16_t& value);        // 2 bytes
    static void SerializeBool(CArchive& ar, uint8_t& value);         // 1 byte, as it is
    static void SerializeDouble(CArchive& ar, double& value);        // 8 bytes
    static void SerializeInt64(CArchive& ar, int64_t& value);        // 8 raw bytes
    static void SerializeRect(CArchive& ar, RECT& rect);             // left, top, right, bottom
    // An int32 count, then the elements (4, 2 or 1 bytes each). Loading
    // empties the array first; a count beyond the rest of the archive is
    // refused before anything is allocated.
    static void SerializeDWordArray(CArchive& ar, std::vector<uint32_t>& values);
    static void SerializeWordArray(CArchive& ar, std::vector<uint16_t>& values);
    static void SerializeByteArray(CArchive& ar, std::vector<uint8_t>& values);
    // An int32 presence flag (1 when there is an image), then the image's own
    // form. Loading flag 0 keeps the image given; any other flag reads a new image
    // that replaces it (a failed read leaves the image given).
    static void SerializeDibPointer(CArchive& ar, std::unique_ptr<CDib>& image);

    // The file-name part of a path (with its extension) in lower case; a
    // null text throws std::invalid_argument.
    static QString GetFileNameLower(const QString& path);
};

} // namespace lanix
