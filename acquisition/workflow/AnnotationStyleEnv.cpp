/*
 * Hands out one shared annotation style: the installed object if there is one, otherwise a
 * fallback built on the first request.
 */
#include "acquisition/workflow/AnnotationStyleEnv.h"

#include "acquisition/workflow/Commentaire.h"

namespace oz::annotation {
namespace {
// Borrowed: whoever installs it keeps it alive until it is replaced.
CCommentaire* g_installed = nullptr;
} // namespace

CCommentaire& DefaultStyle()
{
    if (g_installed)
        return *g_installed;
    static CCommentaire own(CCommentaire::kDefaultColour);
    return own;
}

void SetDefaultStyle(CCommentaire* style)
{
    g_installed = style;
}

} // namespace oz::annotation
