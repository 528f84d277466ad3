#pragma once
// CKdi: the image of a KDI file, the program's own 8-bit grey format
// ("KD", 16-bit width and height, then the rows top first without padding;
// or a headerless 512 x 512 picture of exactly 262 144 bytes).
#include "acquisition/image/BaseDib.h"

class CArchive;
class QString;

class CKdi : public CBaseDib
{
public:
    // Reads the file at path; the new block, or null when no image resulted.
    // A file that cannot be opened throws CFileException.
    CGlobalMemory* Load(const QString& path);
    // Reads a KDI file into this image; the new block or null (image unchanged).
    CGlobalMemory* ReadKdi(CArchive& ar);
};
