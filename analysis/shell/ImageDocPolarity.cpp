// The document's band polarity, set on every copy of its image.
#include "analysis/shell/ImageDoc.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "analysis/shell/GelmoraApp.h"

namespace lanix {

namespace {

QString PolarityText(uint8_t mode, float tolerance)
{
    CGelmoraApp* app = GetGelmoraApp();
    if (!app)
        return QString();
    if (mode == 1)
        return app->LoadText(554);
    if (mode == 2)
        return app->LoadText(553);
    return QString::asprintf(app->LoadText(555).toLatin1().constData(), double(tolerance));
}

} // namespace

void CImageDoc::SetPolarity(uint8_t mode, float tolerance)
{
    uint8_t oldMode = 0;
    float oldTolerance = 0.1f;
    if (CBaseDib* buffer = m_pImage ? m_pImage->GetImage() : nullptr)
        buffer->GetPolarity(oldMode, oldTolerance);
    for (CDib* image : {m_pImage.get(), m_pSource.get()})
        if (image)
            image->SetPolarity(mode, tolerance);
    if (m_pEnhStartBuffer)
        m_pEnhStartBuffer->SetPolarity(mode, tolerance);
    LogAuditAction(PolarityText(oldMode, oldTolerance), PolarityText(mode, tolerance), 44);
}

} // namespace lanix
