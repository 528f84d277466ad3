#include "acquisition/document/ImageFrameMultiple.h"

IMPLEMENT_DYNCREATE(CImageFrameMultiple, CImageFrame)
