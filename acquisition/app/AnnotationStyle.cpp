/*
 * Registers its own m_style as the shared default annotation style and withdraws it on destruction
 * only while still registered.
 */
#include "acquisition/app/AnnotationStyle.h"

#include "acquisition/app/LanguageList.h"
#include "acquisition/workflow/AnnotationStyleEnv.h"

CAnnotationStyle::CAnnotationStyle()
    : m_style(AppResourceColour(411))
{
    oz::annotation::SetDefaultStyle(&m_style);
}

CAnnotationStyle::~CAnnotationStyle()
{
    if (&oz::annotation::DefaultStyle() == &m_style)
        oz::annotation::SetDefaultStyle(nullptr);
}
