#pragma once
// File names and address texts of the networked imaging unit: the address
// text read into the four fields of the address control and back, the preview
// companion and side-file names of an image, and the free name for a
// downloaded image whose name is taken in the target folder.
#include <QString>

#include <array>
#include <cstdint>

namespace oz::unit {

// The text split at its first three full stops, each part read as a decimal
// number (as the C library reads one: leading digits, else 0), the low byte kept.
std::array<uint8_t, 4> AddressFields(const QString& text);
QString AddressText(const std::array<uint8_t, 4>& fields);

// The name with its last character replaced by "Z" (the KDI preview).
QString CompanionName(const QString& name);
// The name cut after its last full stop and followed by the extension ("STA", "STB").
QString SideFileName(const QString& name, const QString& extension);
// The name ends in the pattern's extension ("*.TIF"), letter case aside.
bool MatchesPattern(const QString& name, const QString& pattern);

struct UniqueTarget
{
    enum Kind { Free, Renamed, Exhausted } kind = Free;
    QString path;           // the path to write (Free, Renamed)
    QString displayName;    // title and extension of the wanted name
    QString newName;        // title, "_i" and extension (Renamed)
};
// The wanted path when no file has it, else the first free "title_i.ext"
// (i = 1 to 254) beside it.
UniqueTarget MakeUniqueTarget(const QString& wanted);

} // namespace oz::unit
