#pragma once
// A recording context (the platform's enhanced metafile in memory): drawing
// is recorded as a picture that can be played into another context, scaled
// to a rectangle, and handed over (for instance to the clipboard) as an image.
// The recording covers the given bounds, else the reference context's device
// area (the screen's, 1280 x 1024 by default); what is drawn outside is lost.
#include "platform/gdi/Dc.h"

#include <QImage>

#include <memory>

// A closed recording: the picture of what was drawn (transparent elsewhere)
// and the frame it covers in the recording's coordinates.
class CEnhMetaFile
{
public:
    bool IsNull() const { return m_picture.isNull(); }
    const QImage& Picture() const { return m_picture; }
    CRect Frame() const { return m_frame; }

private:
    friend class CMetaFileDC;
    QImage m_picture;
    CRect m_frame;
};

class CMetaFileDC : public CDC
{
public:
    CMetaFileDC() = default;
    // Starts a recording; bounds (pixels of the reference context) may be
    // null; the file name and description are not used (memory recordings
    // only). False when a recording is already open or has no area.
    BOOL CreateEnhanced(CDC* reference, const QString* fileName, const RECT* bounds, const QString* description);
    // Ends the recording: the picture cropped to what was drawn (null when
    // nothing was drawn or no recording was open).
    std::unique_ptr<CEnhMetaFile> CloseEnhanced();

private:
    std::unique_ptr<QImage> m_canvas;
    CRect m_bounds;
};

// Plays a recording into a context, scaled to the rectangle (logical units).
BOOL PlayEnhMetaFile(CDC* dc, const CEnhMetaFile* metafile, const RECT* rect);
