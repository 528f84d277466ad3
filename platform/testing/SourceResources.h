#pragma once
// The source tree's resources for a test's scope: the resource folder of the
// checkout (OZ_SOURCE_DIR, else the working folder) and the program whose
// templates and pictures are read, both put back when the scope ends.
#include "platform/resources/Resources.h"

#include <QString>

#include <cstdlib>

namespace oz::test {

inline QString SourceTreeDir()
{
    const char* dir = std::getenv("OZ_SOURCE_DIR");
    return dir ? QString::fromLocal8Bit(dir) : QStringLiteral(".");
}

class CSourceResources
{
public:
    explicit CSourceResources(const QString& program)
    {
        oz::res::SetResourcesFolder(SourceTreeDir() + QStringLiteral("/resources"));
        oz::res::SetResourceProgram(program);
    }
    ~CSourceResources()
    {
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QString());
    }
    CSourceResources(const CSourceResources&) = delete;
    CSourceResources& operator=(const CSourceResources&) = delete;
};

} // namespace oz::test
