#pragma once
// The frame of the multiple-view window, the second image template's frame
// (opened by the "Multiple views" command to show chosen images side by
// side). Its document's images are the shown ones, in pane order. Normalize
// gives every image of the reference's depth the reference's display
// settings; Overlay shows two images combined half and half in both panes
// and, the second time, puts both images back as they were.
#include "acquisition/document/ImageFrame.h"

#include <QString>

#include <memory>

class CImageDoc;
class CImageRecord;
class CImagesDoc;

class CImageFrameMultiple : public CImageFrame
{
    DECLARE_DYNCREATE(CImageFrameMultiple)

public:
    CImageFrameMultiple();
    ~CImageFrameMultiple() override;

    // The document whose images the panes show (the active document unless set).
    CImagesDoc* GetShownDocument() const;
    void SetShownDocument(CImagesDoc* doc) { m_shownDoc = doc; }

    // Normalize: asks for the reference image ("Images to compare", mode 7).
    void OnNormalize();
    // Every other shown image of the reference's maximum pixel value takes
    // the reference's window, gamma, saturation mark, display kind and palette.
    void NormalizeTo(int referenceNumber);
    // Overlay on and off (only with two images shown).
    void OnOverlay();
    bool IsOverlayOn() const { return m_overlay; }
    // "Overlay", or "Overlay on" while it is shown, padded to 11 characters.
    QString OverlayLabel() const;

    // Half of each image added into target (the smaller width and height of
    // the two); false after its message when the images cannot be combined.
    // Both the target's record and record get the treatment entry.
    static bool CombineImages(CImageDoc& first, CImageDoc& second, CImageDoc& target, CImageRecord& record);
    // The first grey level above 0 that occurs in the image (0 when none).
    static int FirstUsedLevel(const CImageDoc& image);

    static constexpr UINT ID_CLOSE_MULTIPLE = 32774, ID_NORMALIZE = 32819, ID_OVERLAY = 32820;

protected:
    const CCommandMap* GetCommandMap() const override;

private:
    void RefreshPanes();
    CImagesDoc* m_shownDoc = nullptr;
    bool m_overlay = false;
    std::unique_ptr<CImageDoc> m_savedFirst;
    std::unique_ptr<CImageDoc> m_savedSecond;
};
