#pragma once
// The shipped resources and text tables of the source tree for the toolkit's tests.
#include "platform/resources/Resources.h"
#include "platform/texts/TableFiles.h"

#include <QString>

#include <cstdlib>

namespace oz::test {

inline QString SourceDir()
{
    const char* dir = std::getenv("OZ_SOURCE_DIR");
    return dir ? QString::fromLocal8Bit(dir) : QStringLiteral(".");
}

// Resources and texts of a program ("ozmira", "lanix") from the source tree.
inline void UseSourceResources(const QString& program = QStringLiteral("ozmira"))
{
    oz::res::SetResourcesFolder(SourceDir() + QStringLiteral("/resources"));
    oz::res::SetResourceProgram(program);
    oz::SetTextsFolder(SourceDir() + QStringLiteral("/resources/texts"));
}

// Saves a capture where OZ_SCREENSHOTS points (for looking at it).
inline void SaveScreenshot(const QImage& image, const QString& name)
{
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        image.save(QString::fromLocal8Bit(out) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace oz::test
