/*
 * Builds the callbacks through which the marker and composite bars reach the image document, and
 * hands the background bar its opening image. The hooks that touch the document capture the view
 * by reference and ask it for the document on each call, so the view must outlive the bars that
 * hold them. A result buffer is first wrapped in a temporary image document, which is then added
 * as a new image or copied over an existing one. The document counts its images from 1, as the
 * marker hooks do, while the composite hooks count from 0 and convert.
 */
#include "acquisition/document/ImageViewBarHooks.h"

#include "acquisition/app/DlgSelectImageMultiSplitter.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageFrameHost.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/image/Dib.h"
#include "acquisition/ui/RectTracker.h"
#include "acquisition/processing/DlgPP_BKRemoval.h"
#include "platform/services/Services.h"

namespace oz::acqview {

namespace {

// The depth flags matter only above 8 bits: a 16-bit buffer flagged as 12-bit gives 4095, and one
// with no flag gives 65535.
int FullScaleOf(const CBaseDib& image)
{
    if (image.GetBitCount() <= 8)
        return 255;
    return image.Is10Bit() ? 1023 : image.Is12Bit() ? 4095 : image.Is14Bit() ? 16383 : 65535;
}

// A composite as an image document of its own.
std::unique_ptr<CImageDoc> ImageOf(const CBaseDib& result, const QString& name)
{
    auto image = std::make_unique<CImageDoc>(name, false);
    image->GetDib()->CreateImage(0, result.GetBitCount(), FullScaleOf(result), result.GetWidth(), result.GetHeight());
    // The pixels are copied only if CreateImage left a buffer; otherwise the document comes back
    // without them.
    if (CBaseDib* buffer = image->GetDib()->GetImage())
        buffer->Copy(&result);
    return image;
}

// The result as an image document of its own, named after the signal.
std::unique_ptr<CImageDoc> ResultImage(const CBaseDib& result, const CDlgPP_MarkerAdd::SResultRecord& record)
{
    auto image = ImageOf(result, record.treatmentSignal);
    CImageRecord& history = image->GetRecord();
    history.AddTreatment(record.treatment);
    history.AddOtherTreatment(record.treatment, {record.treatmentMarker, record.treatmentSignal});
    image->AddAuditAction(record.auditMarker, record.auditSignal, record.auditAction);
    return image;
}

void ShowTextMessage(int text)
{
    CMessageBoxRequest box;
    box.text = ImageFrameHost().LoadText(uint32_t(text));
    box.textId = UINT(text);
    box.type = MB_OK | MB_ICONEXCLAMATION;
    ShowMessageBox(box);
}

} // namespace

CDlgPP_MarkerAdd::SDocumentHooks MarkerBarHooks(CImageView& view)
{
    CDlgPP_MarkerAdd::SDocumentHooks hooks;
    hooks.chooseImage = [&view](int mode, CBaseDib& image, QString& name) {
        CImagesDoc* doc = view.GetImagesDoc();
        if (!doc)
            return false;
        // Cleared before the dialog is constructed, so that it does not start from the choices of
        // an earlier call.
        CDlgSelectImageMultiSplitter::ClearRememberedChoices();
        CDlgSelectImageMultiSplitter dialog(uint8_t(mode), &view);
        if (dialog.DoModal() != IDOK)
            return false;
        // The slot holds a 0-based index: slot value 2 means image 3. The sum is used only after
        // the kNoSlot test below.
        const int number = int(dialog.m_slots[0]) + 1;
        if (dialog.m_slots[0] == CDlgSelectImageMultiSplitter::kNoSlot || number > doc->GetImageCount())
            return false;
        const CImageDoc* chosen = doc->GetImage(number);
        const CBaseDib* buffer = chosen ? chosen->GetDib()->GetImage() : nullptr;
        if (!buffer)
            return false;
        // The caller's image and name are written only once every check has passed, so a false
        // answer leaves both untouched.
        image.Copy(buffer);
        name = chosen->GetName();
        return true;
    };
    hooks.addResult = [&view](const CBaseDib& result, const CDlgPP_MarkerAdd::SResultRecord& record) {
        CImagesDoc* doc = view.GetImagesDoc();
        if (!doc)
            return -1;
        const auto image = ResultImage(result, record);
        // A new image with the next number of the new images; a document
        // with twelve images refuses it (and says so).
        if (!doc->AddImageCopy(*image, true, true, true, true))
            return -1;
        // The count after the addition serves as the new image's 1-based number: going from three
        // images to four answers 4.
        return doc->GetImageCount();
    };
    hooks.replaceResult = [&view](int number, const CBaseDib& result, const CDlgPP_MarkerAdd::SResultRecord& record) {
        CImagesDoc* doc = view.GetImagesDoc();
        CImageDoc* target = doc && number >= 1 && number <= doc->GetImageCount() ? doc->GetImage(number) : nullptr;
        if (!target)
            return;
        // The temporary document carries the signal's name, so the target's own name is kept aside
        // and set again after the copy.
        const QString name = target->GetName();
        target->CopyFrom(*ResultImage(result, record), false);
        target->SetName(name);
        view.SelectImage(number);
    };
    hooks.showMessage = ShowTextMessage;
    return hooks;
}

CDlgPP_Multiplex::SDocumentHooks MultiplexBarHooks(CImageView& view)
{
    CDlgPP_Multiplex::SDocumentHooks hooks;
    hooks.copyImage = [&view](int index, CBaseDib& image, QString& name, oz::processing::SlotPalette& palette,
                              bool& hasPalette) {
        CImagesDoc* doc = view.GetImagesDoc();
        // Index 0 is image 1; an index equal to the image count is already out of range and ends
        // in false.
        const CImageDoc* source = doc && index >= 0 && index < doc->GetImageCount() ? doc->GetImage(index + 1) : nullptr;
        const CBaseDib* buffer = source ? source->GetDib()->GetImage() : nullptr;
        if (!buffer)
            return false;
        image.Copy(buffer);
        image.SetInverted(buffer->IsInverted());
        name = source->GetName();
        hasPalette = source->GetPalette() != nullptr;
        if (hasPalette) {
            // Four bytes an entry (blue, green, red, unused) to triplets.
            const auto& entries = *source->GetPalette();
            // Entry 2, for example, is read from bytes 8 to 10 and written to 6 to 8; byte 11 is
            // skipped. Without a palette the caller's array is left as it was.
            for (size_t i = 0; i < 256; ++i)
                for (size_t c = 0; c < 3; ++c)
                    palette[3 * i + c] = entries[4 * i + c];
        }
        return true;
    };
    hooks.addResult = [&view](const CBaseDib& result, const CDlgPP_Multiplex::SResultRecord& record) {
        CImagesDoc* doc = view.GetImagesDoc();
        if (!doc)
            return -1;
        const auto image = ImageOf(result, QString());
        // The audit entry has to be on the temporary document before AddImageCopy takes it over;
        // an action of 0 or less means no entry.
        if (record.auditAction > 0)
            image->AddAuditAction(record.first, record.second, record.auditAction);
        // A new image with the next number of the new images; a document
        // with twelve images refuses it (and says so).
        if (!doc->AddImageCopy(*image, true, true, true, true))
            return -1;
        // 0-based, unlike the marker hook: a fourth image answers 3.
        return doc->GetImageCount() - 1;
    };
    hooks.replaceResult = [&view](int index, const CBaseDib& result, const CDlgPP_Multiplex::SResultRecord& record) {
        CImagesDoc* doc = view.GetImagesDoc();
        CImageDoc* target = doc && index >= 0 && index < doc->GetImageCount() ? doc->GetImage(index + 1) : nullptr;
        if (!target)
            return;
        const QString name = target->GetName();
        const auto image = ImageOf(result, name);
        target->CopyFrom(*image, false);
        target->SetName(name);
        // Audit entry and pastes go onto the target after CopyFrom, so the copy cannot replace
        // them.
        if (record.auditAction > 0)
            target->AddAuditAction(record.first, record.second, record.auditAction);
        for (const QString& paste : record.pastes)
            target->GetRecord().AddOtherTreatment(7, {paste});
        view.SelectImage(index + 1);
    };
    hooks.showMessage = ShowTextMessage;
    hooks.sourceArea = [&view](int index, RECT& area) {
        CImagesDoc* doc = view.GetImagesDoc();
        CImageDoc* image = doc && index >= 0 && index < doc->GetImageCount() ? doc->GetImage(index + 1) : nullptr;
        if (!image)
            return false;
        // A tracker is made on demand, and the second test catches the case where none could be
        // made.
        if (!image->GetAreaTracker())
            image->CreateAreaTracker(false);
        if (!image->GetAreaTracker())
            return false;
        area = image->GetAreaTracker()->GetRect();
        return true;
    };
    hooks.makeCurrent = [&view](int index) {
        CImagesDoc* doc = view.GetImagesDoc();
        if (doc && index >= 0 && index < doc->GetImageCount())
            view.SelectImage(index + 1);
    };
    // Unlike sourceArea, this creates no tracker: it answers false until the image has one.
    hooks.sourceOffsets = [&view](int index, int& top, int& bottom) {
        CImagesDoc* doc = view.GetImagesDoc();
        CImageDoc* image = doc && index >= 0 && index < doc->GetImageCount() ? doc->GetImage(index + 1) : nullptr;
        if (!image || !image->GetAreaTracker())
            return false;
        image->GetAreaTracker()->GetOffsets(top, bottom);
        return true;
    };
    return hooks;
}

void PrepareBackgroundBar(CImageView& view, CDlgPP_BKRemoval& bar)
{
    CImagesDoc* doc = view.GetImagesDoc();
    const int number = doc ? doc->GetCurrentImageNumber() : -1;
    CImageDoc* image = number >= 1 ? doc->GetCurrentImage() : nullptr;
    if (!image) {
        // With no current image the bar still gets a defined state: number -1, no buffer and all
        // flags false.
        bar.SetOpening(-1, nullptr, false, false, false);
        return;
    }
    // Palette code 6 runs from black at entry 255 to white at entry 0, which is the negative
    // display.
    const bool invertedPalette = doc->GetCurrentDisplayKind() == 6;
    const CBaseDib* buffer = image->GetDib()->GetImage();
    // The polarity is known for a newly acquired image and for one whose
    // negative display was switched; shown negative is that display.
    bar.SetOpening(number, buffer, image->GetDisplayStateLevel() > 1, image->IsPaletteReversed(), invertedPalette);
}

} // namespace oz::acqview
