// Resources by number from the resource folders.
#include "platform/resources/Resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>

namespace oz::res {

namespace {

// Guards the three strings below, which the whole process shares. QMutex is not recursive and each
// accessor takes it for itself, so code that already holds it must not call ResourcesFolder,
// ResourceProgram or ResourceLanguage.
QMutex g_mutex;
QString g_folder;
QString g_program = QStringLiteral("ozmira");
QString g_language = QStringLiteral("ENU");

QImage Read(const QString& path)
{
    // FindResourceFile answers an empty path for "not found"; it becomes a null image here, which
    // the loaders pass on.
    if (path.isEmpty())
        return {};
    QImage image(path, "PNG");
    if (image.isNull())
        return {};
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

QImage KeyedToAlpha(QImage image)
{
    if (image.isNull())
        return image;
    // Unpremultiplied pixels with an alpha byte of their own, so that one 32-bit compare sees the
    // plain colour. Only fully opaque magenta, 0xFFFF00FF, is cleared; half-transparent magenta
    // stays.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((row[x] & 0x00FFFFFFu) == 0x00FF00FFu && (row[x] >> 24) == 0xFF)
                row[x] = 0;
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

QString ResourcesFolder()
{
    QMutexLocker lock(&g_mutex);
    if (!g_folder.isEmpty())
        return g_folder;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/resources");
}

void SetResourcesFolder(const QString& folder)
{
    QMutexLocker lock(&g_mutex);
    g_folder = folder;
}

void SetResourceProgram(const QString& program, const QString& language)
{
    QMutexLocker lock(&g_mutex);
    g_program = program;
    g_language = language.isEmpty() ? QStringLiteral("ENU") : language;
}

QString ResourceProgram()
{
    QMutexLocker lock(&g_mutex);
    return g_program;
}

QString ResourceLanguage()
{
    QMutexLocker lock(&g_mutex);
    return g_language;
}

QString FindResourceFile(const QString& kind, unsigned id, const QString& extension)
{
    // Only known kinds: a kind is never a path of its own.
    static const QStringList kinds = {QStringLiteral("bitmaps"),  QStringLiteral("icons"),
                                      QStringLiteral("cursors"),  QStringLiteral("menus"),
                                      QStringLiteral("accelerators"), QStringLiteral("toolbars"),
                                      QStringLiteral("dialogs")};
    // The match is exact, so "../dialogs" or "Icons" is refused before a path is built.
    if (!kinds.contains(kind))
        return {};
    const QString base = ResourcesFolder() + u'/' + kind + u'/' + ResourceProgram() + u'/';
    const QString name = QString::number(id) + u'.' + extension;
    // The first existing file wins whole. For dialog 101 of testprog in FRA that is
    // dialogs/testprog/FRA/101.dlg, then dialogs/testprog/101.dlg.
    for (const QString& path : {base + ResourceLanguage() + u'/' + name, base + name})
        if (QFileInfo(path).isFile())
            return path;
    return {};
}

QImage LoadBitmapResource(unsigned id) { return Read(FindResourceFile(QStringLiteral("bitmaps"), id, QStringLiteral("png"))); }

QImage LoadIconResource(unsigned id)
{
    return KeyedToAlpha(Read(FindResourceFile(QStringLiteral("icons"), id, QStringLiteral("png"))));
}

QImage LoadCursorResource(unsigned id, int* hotX, int* hotY)
{
    const QString path = FindResourceFile(QStringLiteral("cursors"), id, QStringLiteral("png"));
    // Opened here for its text alone; the pixels come from Read below. A missing file has no text,
    // which splits into one part and leaves the spot at 0,0.
    QImage raw(path, "PNG");
    int hx = 0, hy = 0;
    // The hot spot is kept in the PNG's text "HotSpot" as "x,y".
    const QStringList hot = raw.text(QStringLiteral("HotSpot")).split(u',');
    if (hot.size() == 2) {
        // A part that is no number counts as 0, and the spot is held inside the picture: "5,0" on
        // a 2 by 1 cursor gives 1,0. The inner max keeps the upper bound from falling below 0,
        // which std::clamp does not allow.
        hx = std::clamp(hot[0].trimmed().toInt(), 0, std::max(0, raw.width() - 1));
        hy = std::clamp(hot[1].trimmed().toInt(), 0, std::max(0, raw.height() - 1));
    }
    if (hotX)
        *hotX = hx;
    if (hotY)
        *hotY = hy;
    return KeyedToAlpha(Read(path));
}

} // namespace oz::res
