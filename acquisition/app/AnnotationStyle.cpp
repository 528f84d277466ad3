#include "acquisition/app/AnnotationStyle.h"

#include "acquisition/app/LanguageList.h"

CAnnotationStyle::CAnnotationStyle()
    : m_style(AppResourceColour(411))
{
}
