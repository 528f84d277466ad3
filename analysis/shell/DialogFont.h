#pragma once
// The dialog font file "DialogFnt" of the working folder: the font
// description in 60 bytes, field by field in this order (integers
// little-endian): character set, clip precision (bytes), escapement (int32),
// face name (32 bytes), height (int32), italic (byte), orientation (int32),
// out precision, pitch and family, quality, strike-out, underline (bytes),
// weight, width (int32).
#include "platform/gdi/GdiObjects.h"

#include <QByteArray>
#include <QString>

namespace lanix {

constexpr int kDialogFontBytes = 60;

QByteArray DialogFontBytes(const LOGFONT& font);
// False (font unchanged) when fewer than 60 bytes are given.
bool ReadDialogFontBytes(const QByteArray& bytes, LOGFONT& font);

// The file: false when it is missing, unreadable or too short (font unchanged).
bool LoadDialogFontFile(const QString& path, LOGFONT& font);
// Written whole or not at all; false when it could not be written.
bool SaveDialogFontFile(const QString& path, const LOGFONT& font);

} // namespace lanix
