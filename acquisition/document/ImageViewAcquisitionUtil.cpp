/*
 * Gives the image view's acquisition code one place to reach the board, the protocol and the
 * sensor sizes, which come from optional callbacks in the document environments; an unset callback
 * yields a default, such as a null protocol or depth code 1. The box helpers fill the same
 * request, with texts from the document or from the frame host. The layout and redraw helpers
 * first bind the control to the document's current buffers, so that it does not go on using an
 * earlier image.
 */
#include "acquisition/document/ImageViewAcquisitionUtil.h"

#include "acquisition/document/ImageFrameHost.h"
#include "acquisition/document/ImagesDoc.h"

#include "acquisition/document/ImageDocEnv.h"
#include "acquisition/document/ImageViewEnv.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/document/StaticImgView.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"

namespace oz::acqview {

CCarte& Facade()
{
    if (document::ViewEnv().carte)
        if (CCarte* carte = document::ViewEnv().carte())
            return *carte;
    // One shared boardless object, built on first need, so that callers get a valid reference and
    // need no null check.
    static CCarte none{CCarte::SNoBoard{}};
    return none;
}

CAcqProtocol* Protocol()
{
    return document::ViewEnv().protocol ? document::ViewEnv().protocol() : nullptr;
}

int BitDepthCode()
{
    return document::AcquisitionEnv().bitDepthCode ? document::AcquisitionEnv().bitDepthCode() : 1;
}

QString Text(uint32_t number)
{
    return document::Text(number);
}

int Box(const QString& text, UINT type, uint32_t textId)
{
    CMessageBoxRequest box;
    box.text = text;
    box.caption = document::Env().cabinetName ? document::Env().cabinetName() : QString();
    box.type = type;
    box.textId = textId;
    return ShowMessageBox(box);
}

int BoxText(uint32_t textId, UINT type)
{
    return Box(Text(textId), type, textId);
}

int HostBox(UINT textId, UINT type)
{
    CMessageBoxRequest box;
    box.text = ImageFrameHost().LoadText(textId);
    box.caption = ImageFrameHost().GetCabinetName();
    box.type = type;
    box.textId = textId;
    return ShowMessageBox(box);
}

bool HasCurrentImage(const CImagesDoc* doc)
{
    if (!doc)
        return false;
    // Image numbers count from 1: with three images 1 to 3 pass, 0 fails, and an empty list fails
    // for every number.
    const int n = doc->GetCurrentImageNumber();
    return n >= 1 && n <= doc->GetImageCount();
}

int TrayPosition(bool acquisitionRunning)
{
    bool refresh = true;
    return Facade().GetTrayPosition(refresh, acquisitionRunning ? 1 : 0);
}

void RebindImage(CImageView& view)
{
    CImagesDoc* doc = view.GetImagesDoc();
    if (!view.m_imageControl || !doc || doc->GetImageCount() == 0 || doc->GetCurrentImageNumber() < 1)
        return;
    view.m_imageControl->SetImage(doc->GetCurrentPaletteDib(), true);
}

// The blank image comes first because the fills work on its new buffers; a null source or display
// buffer is skipped. When false is returned, nothing has been filled.
bool CreateFrameImage(CImagesDoc& doc, int width, int height, int depth)
{
    if (!doc.CreateCurrentBlank(width, height, depth))
        return false;
    CDib* dib = doc.GetCurrentDib();
    if (CBaseDib* source = dib->GetImage())
        source->Fill(0);
    if (CBaseDib* display = dib->GetDisplayImage())
        display->Fill(0);
    return true;
}

void Relayout(CImageView& view)
{
    RebindImage(view);
    view.LayoutImageControl(true);
}

void RedrawImage(CImageView& view)
{
    RebindImage(view);
    view.Redraw(true);
}

void Pause(uint32_t ms)
{
    ClockService().Sleep(ms);
}

bool SensorSize(int index, int& width, int& height)
{
    const auto& f = oz::document::ViewEnv().sensorSizeForBinning;
    return f && f(index, width, height);
}

const uint8_t* ProtocolPalette()
{
    const auto& f = oz::document::Env().protocolPalette;
    return f ? f() : nullptr;
}

} // namespace oz::acqview
