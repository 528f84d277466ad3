// The image series of the image view.
#include "acquisition/document/ImageView.h"

void CImageView::StartSeriesStep() {}
void CImageView::OnSeriesFrame() {}
void CImageView::OnSeriesWaitTick() {}
void CImageView::StopSeries() {}
