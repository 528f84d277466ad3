#pragma once
// The frame of the multiple-view window, the second image template's frame
// (opened by the "Multiple views" command to show chosen images side by
// side). Until the compare window's own panes and tool bar are built it is
// an image frame of its own class, so the program can tell the two apart.
#include "acquisition/document/ImageFrame.h"

class CImageFrameMultiple : public CImageFrame
{
    DECLARE_DYNCREATE(CImageFrameMultiple)
};
