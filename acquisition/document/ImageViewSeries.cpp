// The image series of the image view. Not built yet: the series command is
// taken and does nothing, and no series frame or wait ever arrives.
#include "acquisition/document/ImageView.h"

void CImageView::StartSeriesStep() {}
void CImageView::OnSeriesFrame() {}
void CImageView::OnSeriesWaitTick() {}
void CImageView::StopSeries() {}
