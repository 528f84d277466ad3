#pragma once
// A small owner-drawn static control that shows one image as a preview,
// scaled to its width or height with the aspect ratio kept, with a display
// window taken from the image's histogram, and a fixed message when the
// owner marks the image as unreadable (an open-file dialog fills it each
// time the selected file changes).
#include "platform/ui/DialogDefs.h"
#include "platform/ui/Static.h"

#include <QString>

#include <memory>

class CDib;

class CImagePreviewStatic : public CStatic
{
    DECLARE_DYNAMIC(CImagePreviewStatic)

public:
    // The longest caption kept (characters; longer ones are cut).
    static constexpr int kMaxCaption = 259;
    // "Cannot preview the image."
    static constexpr uint32_t kCannotPreviewText = 220;

    CImagePreviewStatic();
    ~CImagePreviewStatic() override;

    // The preview image, loaded by the owner (owned; null when none).
    CDib* GetPreviewImage() const { return m_pPreview.get(); }
    void SetPreviewImage(std::unique_ptr<CDib> image);
    bool IsCannotPreview() const { return m_cannotPreview; }
    void SetCannotPreview(bool on) { m_cannotPreview = on; }

    // Keeps an 8-bit text (Windows-1252) as the caption; null leaves it
    // empty. Invalidates the whole control. The caption is not drawn.
    void SetCaption(const char* text);
    const QString& GetCaption() const { return m_caption; }
    // Scale factors from the preview's width and height: the longer side 1.0.
    void ComputeScale();
    double GetHorizontalScale() const { return m_horizontalScale; }
    double GetVerticalScale() const { return m_verticalScale; }
    // Display window from the histogram: high the level where the count from
    // the top reaches count, low where the count from the bottom does.
    void FindLevelForCount(uint32_t count);
    virtual void DrawItem(LPDRAWITEMSTRUCT item);
    // True when the control has its window.
    virtual bool IsControlValid() const { return GetSafeHwnd() != nullptr; }

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

private:
    std::unique_ptr<CDib> m_pPreview;
    bool m_cannotPreview = false;
    QString m_caption;
    double m_horizontalScale = 1.0;
    double m_verticalScale = 1.0;
};
