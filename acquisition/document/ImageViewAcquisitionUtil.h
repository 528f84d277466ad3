#pragma once
// Shared helpers of the image view's acquisition files: the facade, the
// protocol and its settings groups, numbered texts and the message boxes of
// the acquisition, captioned with the cabinet name.
#include "acquisition/app/AcqProtocol.h"
#include "acquisition/document/AcquisitionEnv.h"
#include "acquisition/hardware/Carte.h"
#include "platform/services/Services.h"

#include <QString>

#include <cstdint>

class CImageView;
class CImagesDoc;

namespace oz::acqview {

// The image control shows the current image again after the document made
// its buffers anew (a blank frame image, a resampled or converted image).
void RebindImage(CImageView& view);
// The current image made ready for the camera's next frame: its size and
// depth, black until the frame's pixels arrive (the buffer would otherwise
// show its grey test wedge on the screen for the whole exposure).
bool CreateFrameImage(CImagesDoc& doc, int width, int height, int depth);
// The view lays its image control out (or redraws the image) on the current image.
void Relayout(CImageView& view);
void RedrawImage(CImageView& view);

// The program's facade, or one without a board that answers every default.
CCarte& Facade();
// The acquisition protocol in use (null when the program installed none).
CAcqProtocol* Protocol();
// The protocol's bit-depth code as the camera reads it.
int BitDepthCode();
// The preview group with the flag, else the exposure group.
inline CExposureSettings& Group(CAcqProtocol& p, bool preview)
{
    return preview ? *p.GetPreviewSettings() : *p.GetExposureSettings();
}
QString Text(uint32_t number);
// A box of the acquisition (caption: the cabinet name); the answer.
int Box(const QString& text, UINT type = MB_OK, uint32_t textId = 0);
int BoxText(uint32_t textId, UINT type = MB_OK);
// A box of the view's commands: the frame host's text and cabinet name.
int HostBox(UINT textId, UINT type);
// The document shows one of its images.
bool HasCurrentImage(const CImagesDoc* doc);
// The tray position read afresh from the controller (255 without one).
int TrayPosition(bool acquisitionRunning = false);
// A pause of the user-interface thread (the clock service's Sleep).
void Pause(uint32_t ms);
// The sensor size of a binning index, as the program gives it (false: none).
bool SensorSize(int index, int& width, int& height);
// The protocol's palette (256 entries of four bytes; null: none).
const uint8_t* ProtocolPalette();

} // namespace oz::acqview
