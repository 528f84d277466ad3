// Answers of the image view's handlers whose areas are not built yet: each
// does nothing (the message is taken, as the view's handlers answer 0). An
// area that defines one of them removes it from here.
#include "acquisition/document/ImageView.h"

LRESULT CImageView::OnProcessingCommand(WPARAM, LPARAM) { return 0; }
