// The multiple-imaging run of the image view.
#include "acquisition/document/ImageView.h"

void CImageView::OnMetaProtocolCommand() {}
void CImageView::CancelMetaProtocol() {}
