#pragma once
// What the image view gives the composite and background bars when it opens
// them: the marker bar's ways into the document (choosing an image, adding
// and replacing its result, messages) and the background bar's view of the
// current image.
#include "acquisition/processing/DlgPP_MarkerAdd.h"
#include "acquisition/processing/DlgPP_Multiplex.h"

class CImageView;
class CDlgPP_BKRemoval;

namespace oz::acqview {

CDlgPP_MarkerAdd::SDocumentHooks MarkerBarHooks(CImageView& view);
// The composite bar's ways into the document; result indices are 0-based.
CDlgPP_Multiplex::SDocumentHooks MultiplexBarHooks(CImageView& view);
// The current image's number, buffer, polarity and negative display, handed
// to the background bar before its window is made.
void PrepareBackgroundBar(CImageView& view, CDlgPP_BKRemoval& bar);

} // namespace oz::acqview
