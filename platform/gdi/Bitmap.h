#pragma once
// A device bitmap: a picture the drawing calls reach through a memory device
// context. It is a 32-bit QImage, top row first (a monochrome bitmap holds
// only black and white pixels and is flagged as such); the context it is
// selected into draws into it.
#include "platform/gdi/GdiObjects.h"

#include <QImage>

class CDC;

class CBitmap : public CGdiObject
{
public:
    CBitmap() : CGdiObject(Kind::Bitmap) {}
    explicit CBitmap(QImage image) : CBitmap() { Attach(std::move(image)); }

    // A colour bitmap of that size compatible with a device context (32-bit
    // RGB, black), or a monochrome one when the context is a memory context
    // holding its default (monochrome) bitmap, as the platform does.
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    // A bitmap of that size and depth (1: monochrome, else 32-bit colour);
    // bits (rows of the platform's word-aligned stride, top row first) may be null.
    BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
    // Loads bitmap resource number id of the current program (Resources.h).
    BOOL LoadBitmap(UINT id);
    // Takes a picture as the bitmap (32-bit pictures are kept, others converted).
    void Attach(QImage image);
    BOOL DeleteObject() override;

    bool IsNull() const { return m_image.isNull(); }
    int Width() const { return m_image.width(); }
    int Height() const { return m_image.height(); }
    CSize GetBitmapDimension() const { return {Width(), Height()}; }
    bool IsMonochrome() const { return m_monochrome; }

    QImage m_image;
    bool m_monochrome = false;
};
