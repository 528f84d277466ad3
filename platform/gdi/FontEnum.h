#pragma once
// Enumeration of the installed font families (EnumFontFamiliesEx): each
// family once per script it covers, with the script's name, the character
// set of that script, pitch and family, and the font type word (TRUETYPE_-
// FONTTYPE for scalable faces). A LOGFONT with an empty face name and the
// DEFAULT_CHARSET or ANSI_CHARSET asks for every face.
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTypes.h"

#include <QString>

#include <functional>
#include <vector>

class CDC;

constexpr DWORD RASTER_FONTTYPE = 0x0001, DEVICE_FONTTYPE = 0x0002, TRUETYPE_FONTTYPE = 0x0004;
constexpr BYTE MAC_CHARSET = 77, GREEK_CHARSET = 161, TURKISH_CHARSET = 162, HEBREW_CHARSET = 177,
               ARABIC_CHARSET = 178, BALTIC_CHARSET = 186, RUSSIAN_CHARSET = 204, THAI_CHARSET = 222,
               EASTEUROPE_CHARSET = 238;

struct SFontFamilyEntry
{
    QString faceName;
    QString scriptName;
    BYTE charSet = 0;
    BYTE pitchAndFamily = 0;
    DWORD fontType = 0;
};

// Calls the callback for each family and script; a callback answering 0 stops.
// Returns the last answer (1 when there was no family).
int EnumFontFamiliesEx(CDC* pDC, const LOGFONT* pFilter, const std::function<int(const SFontFamilyEntry&)>& callback);

// Whether the system has double-byte character support (vertical "@" faces).
bool HasDoubleByteSupport();
