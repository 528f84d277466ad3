#pragma once
// What the image view's tests start with: the acquisition program's resources
// from the source tree, and the document's and the view's environments as a
// fresh program has them.
#include "acquisition/document/ImageDocEnv.h"
#include "acquisition/document/ImageViewEnv.h"
#include "platform/resources/Resources.h"

#include <QString>

#include <cstdlib>

namespace oz::test {

inline void StartViewTest()
{
    const char* source = std::getenv("OZ_SOURCE_DIR");
    oz::res::SetResourcesFolder(QString::fromLocal8Bit(source ? source : ".") + QStringLiteral("/resources"));
    oz::res::SetResourceProgram(QStringLiteral("ozmira"));
    oz::document::ResetEnv();
    oz::document::ResetViewEnv();
}

} // namespace oz::test
