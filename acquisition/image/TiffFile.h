#pragma once
// The program's TIFF files: the image file writers and readers are members of
// CBaseDib (WriteTiff, ReadTiff, IsTiff16, WriteIfdEntry); this header holds
// what they need from outside.

// The application's image-resolution choice ("DPI Information": 2 for 600
// dots per inch, anything else 300), written into every saved TIFF. The
// application object sets it when it loads or changes its settings.
void SetTiffDpiInformation(int value);
int GetTiffDpiInformation();
// The dots per inch that the writers store: 600 for the choice 2, else 300.
int GetTiffDpi();
