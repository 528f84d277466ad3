// The automatic exposure of the image view.
#include "acquisition/document/ImageView.h"

void CImageView::OnAutoExposureCommand() {}
void CImageView::OnAutoExposureTestFrame() {}
void CImageView::OnAutoExposureAreaClosed() {}
