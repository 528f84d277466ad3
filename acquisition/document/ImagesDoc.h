#pragma once
// The image document: the images of one image window. The least that the
// application shell needs until the document layer is built: an empty
// document that opens with its window, counts its images and finds its view.
#include "platform/ui/DocView.h"

class CImageView;

class CImagesDoc : public CDocument
{
    DECLARE_DYNCREATE(CImagesDoc)

public:
    BOOL OnNewDocument() override;
    // Opens an image file as a further image; FALSE (reported by the
    // document) when it cannot.
    virtual BOOL OpenImageFile(const QString& path, int flag);
    int GetImageCount() const { return m_nImages; }
    // The first view of the document that is an image view.
    CImageView* GetImageView() const;
    // Offers saving each modified image; false when the user cancels.
    virtual bool SaveModifiedImages(bool currentOnly);

protected:
    int m_nImages = 0;
};
