/* Image-record exports of the kernel library's C interface. */
#ifndef LUMAKERN_IMAGEEXPORTS_H
#define LUMAKERN_IMAGEEXPORTS_H

#include "camera/kernel/CamImage.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The caller provides destination, with room for the source's header length plus the resized
   pixels. */
LUMAKERN_API int ResizeImage(CamImage* source, uint8_t* destination, int width, int height);
LUMAKERN_API int CalcAverage(CamImage* image);
/* Returns the intensity itself, so -1 is its only failure value; the other calls return 0 on
   success. */
LUMAKERN_API int GetPointIntensity(int x, int y, CamImage* image);
LUMAKERN_API int GetImageIntensity(CamImage* image, int x, int y, int width, int height, float* average,
                                   float* blue, float* green1, float* green2, float* red);
LUMAKERN_API int ShiftOperation(CamImage* image, int shift);

#ifdef __cplusplus
}
#endif

#endif
