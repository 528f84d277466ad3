// CImportImage: images read and written through the image-file library.
#include "acquisition/image/ImportImage.h"

CImportImage::~CImportImage() { ReleaseLibraryImage(); }

void CImportImage::ReleaseLibraryImage() { m_nLibraryImage = -1; }
