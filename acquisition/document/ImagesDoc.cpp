#include "acquisition/document/ImagesDoc.h"

#include "acquisition/document/ImageView.h"

IMPLEMENT_DYNCREATE(CImagesDoc, CDocument)

BOOL CImagesDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument())
        return FALSE;
    m_nImages = 0;
    return TRUE;
}

BOOL CImagesDoc::OpenImageFile(const QString&, int)
{
    return FALSE;
}

CImageView* CImagesDoc::GetImageView() const
{
    for (CView* v : m_views)
        if (auto* image = DYNAMIC_DOWNCAST(CImageView, v))
            return image;
    return nullptr;
}

bool CImagesDoc::SaveModifiedImages(bool)
{
    return true;
}
