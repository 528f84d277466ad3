#pragma once
// A picture of a page: a bitmap of the resources drawn at the control's top
// left corner (the platform's template statics draw no bitmap).
#include "platform/gdi/Bitmap.h"
#include "platform/ui/Static.h"

namespace lanix {

class CPagePicture : public CStatic
{
public:
    void SetPicture(UINT bitmapId);
    const CBitmap& Picture() const { return m_bitmap; }

protected:
    void OnPaint() override;

private:
    CBitmap m_bitmap;
};

} // namespace lanix
