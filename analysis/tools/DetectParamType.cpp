#include "analysis/tools/DetectParamType.h"

#include "platform/core/Archive.h"
#include "platform/core/File.h"
#include "platform/core/SafeSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <climits>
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
    ParseFile(file.readAll());
    return true;
}

void CDetectParamType::ParseFile(const QByteArray& bytes)
{
    int32_t* targets[5] = {&sensitivity, &slope, &height, &width, &filter};
    int lines = 0;
    qsizetype at = 0;
    while (at < bytes.size()) {
        // Lines of at most 1023 characters; a longer one goes on as the next line.
        qsizetype end = bytes.indexOf('\n', at);
        qsizetype next = end < 0 ? bytes.size() : end + 1;
        if (next - at > 1023)
            next = at + 1023;
        QByteArray line = bytes.mid(at, next - at);
        at = next;
        while (!line.isEmpty() && (line.endsWith('\n') || line.endsWith('\r')))
            line.chop(1);
        qsizetype start = 0;
        while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
            ++start;
        const QByteArray text = line.mid(start, 12);
        if (lines < 5 && !text.isEmpty() && std::isdigit(static_cast<unsigned char>(text[0]))) {
            const long long v = std::strtoll(text.constData(), nullptr, 10);
            *targets[lines] = int32_t(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
        }
        ++lines;
    }
    if (lines < 5)
        SetDefaults();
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
        // A read-only file is one without write permission for anyone (the
        // super-user may write every file, but a read-only one stays).
        const auto writeBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
        if (info.exists() && info.isFile() && info.isWritable() && (info.permissions() & writeBits))
            QFile::remove(path);
    }
}

} // namespace lanix
