#include "analysis/tools/DetectParamType.h"

#include "platform/core/Archive.h"
#include "platform/core/File.h"
#include "platform/core/SafeSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cctype>
#include <cstdlib>

namespace lanix {

void CDetectParamType::SetDefaults()
{
    sensitivity = kDefaultSensitivity;
    slope = kDefaultSlope;
    height = kDefaultHeight;
    width = kDefaultWidth;
    filter = kDefaultFilter;
}

void CDetectParamType::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        ar << sensitivity << slope << height << width << filter;
    else
        ar >> sensitivity >> slope >> height >> width >> filter;
}

bool CDetectParamType::LoadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    fileLoaded = path;
    int32_t* targets[5] = {&sensitivity, &slope, &height, &width, &filter};
    int lines = 0;
    while (!file.atEnd()) {
        QByteArray line = file.readLine(1024);
        if (line.isEmpty())
            break;
        // A long line is read on in pieces, as a reader with a fixed buffer does.
        while (!line.isEmpty() && (line.endsWith('\n') || line.endsWith('\r')))
            line.chop(1);
        qsizetype start = 0;
        while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
            ++start;
        const QByteArray text = line.mid(start);
        if (lines < 5 && !text.isEmpty() && std::isdigit(static_cast<unsigned char>(text[0]))) {
            long v = std::strtol(text.constData(), nullptr, 10);
            *targets[lines] = int32_t(v);
        }
        ++lines;
    }
    if (lines < 5)
        SetDefaults();
    return true;
}

bool CDetectParamType::SaveFile(const QString& path)
{
    const QByteArray text = QByteArray::number(sensitivity) + "\r\n" + QByteArray::number(slope) + "\r\n"
        + QByteArray::number(height) + "\r\n" + QByteArray::number(width) + "\r\n" + QByteArray::number(filter)
        + "\r\n";
    const bool ok = SaveFileSafely(path, [&](CFile& f) { f.Write(text.constData(), size_t(text.size())); });
    if (ok)
        fileSaved = path;
    return ok;
}

QString TemplateFileName(TemplateKind kind)
{
    switch (kind) {
    case TemplateKind::MolecularWeight: return QStringLiteral("mw_template.ar");
    case TemplateKind::OdRectangles: return QStringLiteral("od_template_rect.ar");
    case TemplateKind::OdFreeForm: return QStringLiteral("od_template_free.ar");
    case TemplateKind::OdGrid: return QStringLiteral("od_template_auto.ar");
    case TemplateKind::Colonies: return QStringLiteral("cc_template.ar");
    }
    return {};
}

void DeleteTemplates(const QString& workingFolder, const bool ticked[5])
{
    for (int i = 0; i < 5; ++i) {
        if (!ticked[i])
            continue;
        const QString path = QDir(workingFolder).filePath(TemplateFileName(TemplateKind(i)));
        const QFileInfo info(path);
        if (info.exists() && info.isFile() && info.isWritable())
            QFile::remove(path);
    }
}

} // namespace lanix
