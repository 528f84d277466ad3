#include "analysis/shell/DialogFont.h"

#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/core/SafeSave.h"

#include <QFile>

namespace lanix {

namespace {

void StoreFont(CArchive& ar, const LOGFONT& f)
{
    ar << f.lfCharSet << f.lfClipPrecision << f.lfEscapement;
    ar.Write(f.lfFaceName.data(), f.lfFaceName.size());
    ar << f.lfHeight << f.lfItalic << f.lfOrientation << f.lfOutPrecision << f.lfPitchAndFamily << f.lfQuality
       << f.lfStrikeOut << f.lfUnderline << f.lfWeight << f.lfWidth;
}

void LoadFont(CArchive& ar, LOGFONT& f)
{
    ar >> f.lfCharSet >> f.lfClipPrecision >> f.lfEscapement;
    ar.ReadExact(f.lfFaceName.data(), f.lfFaceName.size());
    f.lfFaceName.back() = 0; // the face name stays terminated whatever the file holds
    ar >> f.lfHeight >> f.lfItalic >> f.lfOrientation >> f.lfOutPrecision >> f.lfPitchAndFamily >> f.lfQuality >>
        f.lfStrikeOut >> f.lfUnderline >> f.lfWeight >> f.lfWidth;
}

} // namespace

QByteArray DialogFontBytes(const LOGFONT& font)
{
    CMemFile mem;
    CArchive ar(&mem, CArchive::store);
    StoreFont(ar, font);
    ar.Close();
    return mem.Data();
}

bool ReadDialogFontBytes(const QByteArray& bytes, LOGFONT& font)
{
    if (bytes.size() < kDialogFontBytes)
        return false;
    CMemFile mem(bytes.left(kDialogFontBytes));
    CArchive ar(&mem, CArchive::load);
    LOGFONT read;
    try {
        LoadFont(ar, read);
    } catch (const CException&) {
        return false;
    }
    font = read;
    return true;
}

bool LoadDialogFontFile(const QString& path, LOGFONT& font)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return ReadDialogFontBytes(file.read(kDialogFontBytes), font);
}

bool SaveDialogFontFile(const QString& path, const LOGFONT& font)
{
    const QByteArray bytes = DialogFontBytes(font);
    return SaveFileSafely(path, [&](CFile& file) { file.Write(bytes.constData(), size_t(bytes.size())); });
}

} // namespace lanix
