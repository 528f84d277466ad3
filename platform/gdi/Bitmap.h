#pragma once
// A device bitmap: a picture the drawing calls reach through a memory device
// context. It is a QImage, top row first, kept as given (the image library
// hands over indexed and monochrome pictures); selected into a memory context
// it becomes 32-bit (a monochrome bitmap then holds only black and white
// pixels and stays flagged as monochrome) and the context draws into it.
#include "platform/gdi/GdiObjects.h"

#include <QImage>

class CDC;

class CBitmap : public CGdiObject
{
public:
    CBitmap() : CGdiObject(Kind::Bitmap) {}
    explicit CBitmap(QImage image) : CBitmap() { Attach(std::move(image)); }
    // A bitmap destroyed while selected leaves its context on the default bitmap.
    ~CBitmap() override;

    // A colour bitmap of that size compatible with a device context (32-bit
    // RGB, black), or a monochrome one when the context is a memory context
    // holding its default (monochrome) bitmap, as the platform does.
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    // A bitmap of that size and depth (1: monochrome, else 32-bit colour);
    // bits (rows of the platform's word-aligned stride, top row first) may be null.
    BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
    // Loads bitmap resource number id of the current program (Resources.h).
    BOOL LoadBitmap(UINT id);
    // Takes a picture as the bitmap, as it is (1-bit pictures make a
    // monochrome bitmap).
    void Attach(QImage image);
    // Makes the pixels 32-bit (RGB32 or premultiplied ARGB32) for drawing.
    void MakeDrawable();
    // Refused (FALSE) while the bitmap is selected into a context.
    BOOL DeleteObject() override;
    // The context the bitmap is selected into (a bitmap is in one at most).
    CDC* GetSelectedInto() const { return m_selectedInto; }

    bool IsNull() const { return m_image.isNull(); }
    int Width() const { return m_image.width(); }
    int Height() const { return m_image.height(); }
    CSize GetBitmapDimension() const { return {Width(), Height()}; }
    bool IsMonochrome() const { return m_monochrome; }

    QImage m_image;
    bool m_monochrome = false;

private:
    friend class CDC;
    CDC* m_selectedInto = nullptr;
};
