/*
 * Keeps a document's open images in one owned list and carries out requests on the current one.
 * m_currentIndex counts from 0, while image numbers, as the view uses them, count from 1. Images
 * enter through OnNewDocument, OpenImageFile or AddCopyAt, the last two stopping at kMaxImages,
 * and leave through the erasing methods. GetCurrentImage throws when no image is current, so the
 * forwarding methods need no null test but do need a valid index. Adding an image may briefly make
 * it the current one, so that helpers working on the current image reach it.
 */
#include "acquisition/document/ImagesDoc.h"

#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageDocEnv.h"
#include "acquisition/document/ImageControlForm.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageViewAcquisitionUtil.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/RectTracker.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/image/DibRect.h"
#include "acquisition/workflow/ListCommentaire.h"
#include "platform/messages/Messages.h"
#include "platform/ui/DialogDefs.h"
#include "platform/ui/WinMessages.h"
#include "platform/services/Services.h"

#include <algorithm>

using oz::document::Env;
using oz::document::Text;

IMPLEMENT_DYNCREATE(CImagesDoc, CDocument)

CImagesDoc::CImagesDoc(int currentIndex) : m_currentIndex(currentIndex) {}

CImagesDoc::~CImagesDoc()
{
    DeleteAllImages();
}

// ---------------------------------------------------------------- array and selection

CImageDoc* CImagesDoc::GetImage(int number) const
{
    // Numbers below 1 and an empty list throw, so the result is never null.
    if (number < 1 || m_images.empty())
        throw CInvalidArgException("no such image");
    // A number past the end gives the first image instead of an error: with 3 images, number 5
    // returns image 1. Callers for whom that matters must compare with GetImageCount first.
    if (number > GetImageCount())
        return m_images.front().get();
    return m_images[size_t(number - 1)].get();
}

// Throws instead of returning null, both for the index -1 and for one left past the end after
// images were removed.
CImageDoc* CImagesDoc::GetCurrentImage() const
{
    if (m_currentIndex < 0 || m_currentIndex >= GetImageCount())
        throw CInvalidArgException("no current image");
    return m_images[size_t(m_currentIndex)].get();
}

void CImagesDoc::SetCurrentImage(int number)
{
    // The number counts from 1 and must name an existing image, because the title on the next line
    // is read through GetCurrentImage, which throws otherwise.
    m_currentIndex = number - 1;
    SetTitle(GetCurrentImage()->GetName());
}

// Two images count as the same when their names are equal; pixels and paths are not compared. The
// first match wins, and number stays untouched when there is none, so it is valid only after a
// true result.
bool CImagesDoc::FindImageByName(const CImageDoc& image, int& number) const
{
    for (size_t i = 0; i < m_images.size(); ++i)
        if (m_images[i]->GetName() == image.GetName()) {
            number = int(i) + 1;
            return true;
        }
    return false;
}

int CImagesDoc::FindLastNewImage() const
{
    const QString prefix = Text(328);
    int found = -1;
    // The loop runs on after a match, so the last image whose name starts with the prefix wins; -1
    // means none. The prefix must not be empty, since indexOf finds an empty string at position 0
    // of every name and each image would match.
    for (size_t i = 0; i < m_images.size(); ++i)
        if (!prefix.isEmpty() && m_images[i]->GetName().indexOf(prefix) == 0)
            found = int(i) + 1;
    return found;
}

// Takes an index from 0, not an image number, and ignores one that is out of range. m_currentIndex
// is left as it is, so the caller must choose the current image again.
void CImagesDoc::RemoveImageAt(int index)
{
    if (index < 0 || index >= GetImageCount())
        return;
    m_images.erase(m_images.begin() + index);
}

void CImagesDoc::DeleteAllImages()
{
    while (!m_images.empty())
        m_images.erase(m_images.begin());
}

// Returns the first attached view that is an image view, or null when there is none. The adding
// and closing methods also work without a view, so its result has to be tested.
CImageView* CImagesDoc::GetImageView() const
{
    for (CView* v : m_views)
        if (auto* image = DYNAMIC_DOWNCAST(CImageView, v))
            return image;
    return nullptr;
}

// ---------------------------------------------------------------- adding images

BOOL CImagesDoc::OnNewDocument()
{
    // The base class goes first, and a document that already holds images refuses to start again.
    if (!CDocument::OnNewDocument() || !m_images.empty())
        return FALSE;
    int width = 0, height = 0;
    Env().frameSize(width, height);
    // The default size applies only when both sides are below 10: 0 by 0 becomes 1280 by 1024,
    // while 0 by 500 is kept and its width is raised to 1 below.
    if (width < 10 && height < 10)
        width = 1280, height = 1024;
    int depth = Env().cameraBitDepth();
    if (depth <= 0)
        depth = 12;
    auto image = std::make_unique<CImageDoc>(Text(327), true);
    image->GetDib()->CreateGreyWedge(std::max(width, 1), std::max(height, 1), depth, true, true, true);
    m_images.push_back(std::move(image));
    m_currentIndex = 0;
    return TRUE;
}

// More than a message: the text goes to SaveModifiedImages in closing mode, which offers to save
// the current image and can then have the view close images. Pointers and numbers taken before the
// call may no longer hold after it.
void CImagesDoc::ShowLimit(uint32_t textId)
{
    const QString text = QString(Text(textId)).replace(QLatin1String("%d"), QString::number(kMaxImages));
    SaveModifiedImages(true, &text);
}

BOOL CImagesDoc::OpenImageFile(const QString& path, int asAcquired)
{
    // The limit is tested before anything is loaded. Even if ShowLimit leads to images being
    // closed, this call still fails and the caller has to open the file again.
    if (GetImageCount() >= kMaxImages) {
        ShowLimit(329);
        return FALSE;
    }
    // Owned locally until it joins the list, so every early return below drops it and leaves the
    // list unchanged.
    auto image = std::make_unique<CImageDoc>(QString(), false);
    bool paletteLoaded = false;
    try {
        if (!image->OpenFile(path, paletteLoaded))
            return FALSE;
    } catch (const CException&) {
        // A damaged audit archive: refused with a message, the document unchanged.
        oz::CMessageBoxRequest box;
        box.text = Text(677);
        box.caption = Env().cabinetName();
        box.type = MB_OK | MB_ICONEXCLAMATION;
        box.textId = 677;
        oz::ShowMessageBox(box);
        return FALSE;
    }
    // The name must be set before the search below, which compares names only.
    image->SetName(image->GetFileName());
    CImageView* view = GetImageView();
    int held = 0;
    // A file whose name is already held is not added twice. The view switches to the held image,
    // and FALSE tells the caller that nothing was added.
    if (FindImageByName(*image, held)) {
        if (view)
            view->SelectImage(held);
        return FALSE;
    }
    m_images.push_back(std::move(image));
    // OnLastImage may move the current index to the new image. Comparing with the value from
    // before shows whether it did.
    const int before = m_currentIndex;
    if (view) {
        view->FillImageButtons();
        view->OnLastImage();
    }
    // If the view did not switch, or there is no view, the new image is made current just for the
    // steps below, and the old index is put back at the end. With 2 images and index 0, a third
    // one is worked on at index 2, then the index returns to 0.
    const bool restore = m_currentIndex == before;
    if (restore)
        m_currentIndex = GetImageCount() - 1;
    CImageDoc* added = m_images.back().get();
    // An acquired image takes the whole display setup of the protocol: gamma, reversal, sharpening
    // and palette. A file opened by hand takes at most a palette.
    if (asAcquired) {
        added->GetDib()->SetGamma(Env().protocolGamma());
        if (Env().protocolInverse())
            added->TogglePaletteReversal(false);
        // Without the protocol's autofit the view leaves its fit to the window.
        if (view && view->GetSafeHwnd() && !Env().protocolAutofit())
            view->PostMessage(WM_VIEW_DISPLAY_COMMAND, 0, 1);
        // Gamma, reversal and sharpening are set before the rebuild so that the rebuilt display
        // includes them; the palette follows the rebuild.
        added->GetDib()->SetSharpenDisplay(Env().protocolClarity());
        added->RebuildDisplay(true);
        if (const uint8_t* palette = Env().protocolPalette())
            added->SetPalette(palette, false);
        // The view shows the new image: it takes the rebuilt display.
        if (view && !restore)
            oz::acqview::RebindImage(*view);
    } else if (paletteLoaded) {
        // A palette that came with the file takes precedence over the protocol's.
        added->ApplyPalette(false);
    } else if (const uint8_t* palette = Env().protocolPalette()) {
        added->SetPalette(palette, false);
    }
    if (asAcquired) {
        // The view's panels and the frame's control form show it as a new image.
        if (view) {
            // The image is marked as new only while the panels refresh, then its own mark is
            // restored.
            const uint8_t wasNew = added->IsNewImage();
            added->SetNewImage(true);
            view->RefreshPanelsForImage(this, false);
            added->SetNewImage(wasNew != 0);
        }
        // An acquired image counts as unsaved from the start, so RemoveImage will ask before
        // dropping it.
        added->SetModified(1);
        // Without a view, or with a parent frame of another class, frame is null and the control
        // form is skipped.
        if (auto* frame = view ? dynamic_cast<CImageFrame*>(view->GetParentFrame()) : nullptr)
            if (CImageControlForm* form = frame->GetControlForm())
                form->SetDisplayImage(this, true, false, true);
    }
    if (restore)
        m_currentIndex = before;
    return TRUE;
}

// Shared by all the methods that add a copy. The position is an index from 0. With keep set, the
// copy is taken as it is: a name already in the list is accepted and the protocol's palette is not
// applied.
BOOL CImagesDoc::AddCopyAt(int position, const CImageDoc& source, bool select, bool countUp, bool toPostProcessing,
                           bool keep)
{
    if (GetImageCount() >= kMaxImages) {
        ShowLimit(329);
        return FALSE;
    }
    auto copy = std::make_unique<CImageDoc>(QString(), false);
    // The copy is made before the name search because its name comes from the source. If the
    // search finds that name, the copy is simply dropped.
    copy->CopyFrom(source, countUp);
    if (toPostProcessing)
        copy->SetPanel(4);
    CImageView* view = GetImageView();
    int held = 0;
    // With select set, the image already held is shown instead; the result is FALSE either way.
    if (!keep && FindImageByName(*copy, held)) {
        if (view && select)
            view->SelectImage(held);
        return FALSE;
    }
    // Out-of-range positions are pulled to the nearest end: with 3 images, 99 becomes 3 and
    // appends, and -1 becomes 0. Without this the iterator below would be invalid.
    position = std::clamp(position, 0, GetImageCount());
    m_images.insert(m_images.begin() + position, std::move(copy));
    CImageDoc* added = m_images[size_t(position)].get();
    if (view) {
        view->FillImageButtons();
        if (select)
            view->OnLastImage();
    }
    // Read after OnLastImage, so a switch made by the view for select is what gets restored.
    const int remembered = m_currentIndex;
    m_currentIndex = position;
    if (!keep)
        if (const uint8_t* palette = Env().protocolPalette())
            added->SetPalette(palette, false);
    // When no image was current before, the remembered index is negative and the new image stays
    // current.
    if (remembered >= 0)
        m_currentIndex = remembered;
    return TRUE;
}

BOOL CImagesDoc::AddImageCopy(const CImageDoc& source, bool select, bool countUp, bool toPostProcessing, bool keep)
{
    return AddCopyAt(GetImageCount(), source, select, countUp, toPostProcessing, keep);
}

BOOL CImagesDoc::AddProcessedImage(int position, const CImageDoc& source, bool select, bool countUp,
                                   bool toPostProcessing, bool keep)
{
    return AddCopyAt(position, source, select, countUp, toPostProcessing, keep);
}

// Drops the first image, then appends a copy of the source. Because the copy goes to the end, it
// becomes image 1 only if the document held a single image. An empty document throws.
BOOL CImagesDoc::ReplaceFirstImage(const CImageDoc& source, bool countUp, bool keep)
{
    if (m_images.empty())
        throw CInvalidArgException("no first image");
    // The source may be the first image itself: keep it alive for the copy.
    std::unique_ptr<CImageDoc> first = std::move(m_images.front());
    // Removing the emptied slot first frees a place under the limit, and it also keeps the name
    // search in AddCopyAt from meeting a null entry.
    m_images.erase(m_images.begin());
    return AddImageCopy(&source == first.get() ? *first : source, false, countUp, false, keep);
}

// TRUE means there is no room and the user has been told. The comparison is strict, so n further
// images pass only when more than n places are free: n = 2 needs at least 3.
BOOL CImagesDoc::CheckImageLimit(int n, bool withAdditional)
{
    if (GetImageCount() + n < kMaxImages)
        return FALSE;
    // withAdditional decides the text first; after that, 330 is used when images were to be added
    // and 329 when n is 0.
    ShowLimit(withAdditional ? 842 : n != 0 ? 330 : 329);
    return TRUE;
}

// ---------------------------------------------------------------- closing and saving

void CImagesDoc::CloseDownToOne()
{
    // Closes from the back so that image 1 is the one that remains. Without a view nothing is
    // closed.
    CImageView* view = GetImageView();
    while (GetImageCount() > 1 && view) {
        const int before = GetImageCount();
        // Clearing the mark gives up unsaved changes: RemoveImage asks only about images marked as
        // modified.
        m_images.back()->SetModified(0);
        view->CloseImage(before);
        // If the view did not close the image, the count stays the same and the loop would never
        // end.
        if (GetImageCount() == before)
            break;
    }
    // Points at the last image left, or becomes -1 when the list is empty.
    m_currentIndex = GetImageCount() - 1;
}

// Returns false only when an answer of 3 stops the whole action. An answer of 2 ends the questions
// and lets the action go on. When closing, it also closes the images left after that answer down
// to one; otherwise they stay open.
bool CImagesDoc::SaveModifiedImages(bool closing, const QString* text)
{
    CImageView* view = GetImageView();
    if (!closing) {
        for (auto& image : m_images) {
            uint8_t answer = 1;
            image->AskSaveChanges(view, true, answer, false, nullptr);
            if (answer == 2)
                return true;
            if (answer == 3)
                return false;
        }
        return true;
    }
    // With no valid current image there is nothing to ask about, and the closing may go on.
    if (m_currentIndex < 0 || m_currentIndex >= GetImageCount())
        return true;
    uint8_t answer = 1;
    // The current image is asked about first, and it alone gets the caller's text, such as the
    // limit message from ShowLimit.
    GetCurrentImage()->AskSaveChanges(view, true, answer, true, text);
    if (answer == 3)
        return false;
    if (answer == 2) {
        CloseDownToOne();
        return true;
    }
    // The mark is cleared before the view closes the image, so it no longer counts as unsaved.
    GetCurrentImage()->SetModified(0);
    if (view)
        view->CloseImage(GetCurrentImageNumber());
    // Counting down keeps the remaining numbers valid: closing image 3 leaves images 1 and 2 where
    // they were.
    for (int number = GetImageCount(); number >= 1; --number) {
        // A close can remove more than one image, and GetImage would answer a number past the end
        // with the first image, so such numbers are skipped.
        if (number > GetImageCount())
            continue;
        // The image is shown before the question, so the user sees which one is meant.
        if (view) {
            view->FillImageButtons();
            view->SelectImage(number);
        }
        CImageDoc* image = GetImage(number);
        answer = 1;
        image->AskSaveChanges(view, true, answer, true, nullptr);
        if (answer == 2) {
            CloseDownToOne();
            break;
        }
        if (answer == 3)
            return false;
        // Only an answer of 1 clears the mark; after another answer the image goes to the view
        // with its mark unchanged.
        if (answer == 1)
            image->SetModified(0);
        if (view)
            view->CloseImage(number);
    }
    return true;
}

BOOL CImagesDoc::SaveCurrentImage()
{
    CImageView* view = GetImageView();
    // Saving is refused without a view and while a post-processing panel or tool window is open.
    if (!view || view->IsPostProcessingPanelOpen(false) || view->IsToolWindowOpen(false))
        return FALSE;
    return GetCurrentImage()->SaveAs(view, &m_lastSavedName) ? TRUE : FALSE;
}

// Image 1 cannot be removed, and asking for it returns false without a message. Other invalid
// numbers throw, unlike GetImage, which would fall back to the first image. The current index is
// not adjusted here.
bool CImagesDoc::RemoveImage(int number, const std::function<void()>& beforeRemoving)
{
    if (number == 1)
        return false;
    if (number < 1 || number > GetImageCount())
        throw CInvalidArgException("no such image");
    CImageDoc* image = m_images[size_t(number - 1)].get();
    // Answering no drops the changes and removes the image.
    if (image->IsModified()) {
        oz::CMessageBoxRequest box;
        box.text = QStringLiteral("%1 (%2)").arg(Text(221), image->GetName());
        box.caption = Env().cabinetName();
        box.type = MB_YESNO;
        box.textId = 221;
        // A chosen save that does not happen keeps the image.
        if (oz::ShowMessageBox(box) == IDYES && !image->SaveAs(GetImageView(), nullptr))
            return false;
    }
    // Called only once no refusal is possible any more and while the image is still in the list,
    // so the caller can let go of pointers to it.
    if (beforeRemoving)
        beforeRemoving();
    m_images.erase(m_images.begin() + (number - 1));
    return true;
}

// ---------------------------------------------------------------- the current image

CDib* CImagesDoc::GetCurrentDib() const { return GetCurrentImage()->GetDib(); }

void CImagesDoc::GetCurrentImageSize(int& width, int& height) const
{
    width = GetCurrentDib()->GetWidth();
    height = GetCurrentDib()->GetHeight();
}

int CImagesDoc::GetCurrentMaxPixelValue() const { return GetCurrentImage()->GetMaxPixelValue(); }
bool CImagesDoc::IsCurrentColorImage() const { return GetCurrentDib()->IsColor(); }
bool CImagesDoc::IsCurrentImageNew() const { return GetCurrentImage()->IsNewImage() != 0; }
void CImagesDoc::SetCurrentModified(bool modified) { GetCurrentImage()->SetModified(modified ? 1 : 0); }
bool CImagesDoc::HasCurrentDisplayState() const { return GetCurrentImage()->GetDisplayStateLevel() > 1; }
void CImagesDoc::GetCurrentDisplayRange(int& low, int& high) const { GetCurrentImage()->GetDisplayRange(low, high); }
void CImagesDoc::SetCurrentDisplayRange(int low, int high) { GetCurrentImage()->SetDisplayRange(low, high); }

// Levels are computed first, passed through SnapLevels, then written back to the dib.
// SaveDisplayValues comes last so that it sees the final levels, against which HasDisplayChanged
// later compares.
void CImagesDoc::ApplyAutoLevelsToCurrent(int& low, int& high, int minWidth, bool rebuild, bool from4000, bool adjust)
{
    CImageDoc* image = GetCurrentImage();
    image->GetDib()->ComputeAutoLevels(nullptr, nullptr, minWidth, rebuild, from4000, adjust,
                                       image->GetDisplayKind() == 2);
    low = image->GetDib()->GetLow();
    high = image->GetDib()->GetHigh();
    image->SnapLevels(low, high);
    image->GetDib()->SetLevels(low, high);
    image->SaveDisplayValues();
}

void CImagesDoc::SetCurrentKindFromProtocol(int paletteKind)
{
    CImageDoc* image = GetCurrentImage();
    // Images not marked as new keep the kind they have.
    if (!image->IsNewImage())
        return;
    static const int kKinds[8] = {1, 6, 2, 3, 4, 0, 5, 7};
    // Only 1 to 7 are looked up: 1 gives 6 and 5 gives 0. Anything else, such as 0 or 9, gives 1.
    // The range test also protects the table from a read out of bounds.
    const int kind = paletteKind >= 1 && paletteKind <= 7 ? kKinds[paletteKind] : 1;
    image->SetDisplayKind(kind);
    image->SetImageKind(kind);
}

void CImagesDoc::SetCurrentPalette(const uint8_t* entries) { GetCurrentImage()->SetPalette(entries, false); }
void CImagesDoc::ApplyCurrentPalette() { GetCurrentImage()->ApplyPalette(false); }
void CImagesDoc::BuildCurrentDisplayPalette(int low, int high, float gamma)
{
    GetCurrentImage()->BuildDisplayPalette(low, high, gamma);
}
void CImagesDoc::ClearCurrentDisplayPalette() { GetCurrentImage()->ClearDisplayPalette(); }
void CImagesDoc::ToggleCurrentPaletteReversal(bool onlyOn) { GetCurrentImage()->TogglePaletteReversal(onlyOn); }
void CImagesDoc::DeleteCurrentPalette() { GetCurrentImage()->DeletePalette(); }

bool CImagesDoc::GetCurrentSharpenDisplay() const
{
    // An index past the end, as in an empty document with index 0, answers false instead of
    // throwing. A negative index still reaches GetCurrentImage and throws. The setter and the
    // scroll position methods below follow the same rule.
    if (m_currentIndex >= GetImageCount())
        return false;
    return GetCurrentImage()->GetSharpenDisplay();
}

void CImagesDoc::SetCurrentSharpenDisplay(bool on)
{
    if (m_currentIndex >= GetImageCount())
        return;
    GetCurrentDib()->SetSharpenDisplay(on);
}

void CImagesDoc::GetCurrentScrollPos(int& x, int& y) const
{
    if (m_currentIndex >= GetImageCount()) {
        x = y = 0;
        return;
    }
    GetCurrentImage()->GetScrollPos(x, y);
}

void CImagesDoc::SetCurrentImagePosition(int x, int y)
{
    if (m_currentIndex >= GetImageCount())
        return;
    GetCurrentImage()->SetScrollPos(x, y);
}

int CImagesDoc::GetCurrentPanel() const { return GetCurrentImage()->GetPanel(); }
void CImagesDoc::SetCurrentPanel(int panel) { GetCurrentImage()->SetPanel(panel); }

bool CImagesDoc::IsCurrentFrameComplete() const
{
    const CImageDoc* image = GetCurrentImage();
    // Only a new image can be incomplete; any other image counts as complete.
    return image->IsNewImage() ? image->IsFrameComplete() != 0 : true;
}

void CImagesDoc::SetCurrentFrameComplete(bool complete) { GetCurrentImage()->SetFrameComplete(complete ? 1 : 0); }

// Changes the dib, stores the value, then recomputes the levels and takes the display range from
// them. The order matters, since the range has to describe the changed image. quiet leaves out
// only the operation record; the step in the image record and the audit event are written in
// either case.
void CImagesDoc::SetCurrentBrightness(int value, bool quiet)
{
    CImageDoc* image = GetCurrentImage();
    image->GetDib()->ApplyBrightness(value, image->GetDisplayKind() == 2);
    int b, c;
    // Both settings are stored together, so the contrast is read first and written back unchanged.
    image->GetBrightnessContrast(b, c);
    image->SetBrightnessContrast(value, c);
    image->GetRecord().AddBrightnessStep(value);
    image->SetModified(1);
    int low = -1, high = -1;
    image->GetDib()->ComputeAutoLevels(&low, &high, 0, false, false, false, false);
    image->SetDisplayRange(image->GetDib()->GetLow(), image->GetDib()->GetHigh());
    if (!quiet)
        image->AddOperationRecord(kOpBrightness, value);
    image->LogAuditEvent(QString::number(value), 2);
}

// Same sequence as SetCurrentBrightness, with the value applied as a percentage and the brightness
// kept. The audit event carries code 3 instead of 2.
void CImagesDoc::SetCurrentContrast(int value, bool quiet)
{
    CImageDoc* image = GetCurrentImage();
    image->GetDib()->ApplyScalePercent(value, image->GetDisplayKind() == 2);
    int b, c;
    image->GetBrightnessContrast(b, c);
    image->SetBrightnessContrast(b, value);
    image->GetRecord().AddContrastStep(value);
    image->SetModified(1);
    int low = -1, high = -1;
    image->GetDib()->ComputeAutoLevels(&low, &high, 0, false, false, false, false);
    image->SetDisplayRange(image->GetDib()->GetLow(), image->GetDib()->GetHigh());
    if (!quiet)
        image->AddOperationRecord(kOpContrast, value);
    image->LogAuditEvent(QString::number(value), 3);
}

bool CImagesDoc::CropCurrentImage() { return GetCurrentImage()->Crop(); }
bool CImagesDoc::UndoCurrentCrop() { return GetCurrentImage()->UndoCrop(); }
bool CImagesDoc::AutoCorrectCurrent(int a, int b, HWND__* progress)
{
    return GetCurrentImage()->AutoCorrect(a, b, progress);
}
bool CImagesDoc::RemoveCurrentArtefacts(int radius, int threshold, bool flag, HWND__* progress)
{
    return GetCurrentImage()->RemoveArtefacts(radius, threshold, flag, progress);
}
bool CImagesDoc::UndoCurrentProcessing() { return GetCurrentImage()->UndoProcessing(); }
bool CImagesDoc::RemoveCurrentBackground(int strength, bool keepPolarity, HWND__* progress)
{
    return GetCurrentImage()->RemoveBackground(strength, keepPolarity, progress);
}
bool CImagesDoc::UndoCurrentBackground() { return GetCurrentImage()->UndoBackground(); }
void CImagesDoc::DeleteCurrentProcessUndo() { GetCurrentImage()->DeleteProcessUndo(); }
void CImagesDoc::DeleteCurrentCropUndo() { GetCurrentImage()->DeleteCropUndo(); }
void CImagesDoc::DeleteCurrentBackgroundUndo() { GetCurrentImage()->DeleteBackgroundUndo(); }
bool CImagesDoc::RevertCurrentImage() { return GetCurrentImage()->Revert(); }
void CImagesDoc::KeepCurrentRevertCopy() { GetCurrentImage()->KeepRevertCopy(); }
void CImagesDoc::CreateCurrentAreaTracker(bool useCropRect) { GetCurrentImage()->CreateAreaTracker(useCropRect); }
void CImagesDoc::DeleteCurrentAreaTracker() { GetCurrentImage()->DeleteAreaTracker(); }
CKDAreaRectTracker* CImagesDoc::GetCurrentAreaTracker() const { return GetCurrentImage()->GetAreaTracker(); }
CKDAreaRectTracker* CImagesDoc::GetCurrentTracker(int n) const { return GetCurrentImage()->GetTracker(n); }

// ---------------------------------------------------------------- document trackers

std::unique_ptr<CKDAreaRectTracker> CImagesDoc::MakeWholeImageTracker() const
{
    int width, height;
    GetCurrentImageSize(width, height);
    auto tracker = std::make_unique<CKDAreaRectTracker>();
    tracker->SetBounds(width, height);
    // Leaves a margin of 15 at the left and top and 20 at the right and bottom: 1280 by 1024 gives
    // 15, 15, 1260, 1004. A side must be longer than 35 for the rectangle to have any extent.
    tracker->SetRect(RECT{15, 15, width - 20, height - 20});
    return tracker;
}

// Creating again replaces and frees the earlier tracker, so pointers to it must not be kept. The
// size is that of the image current at this moment; selecting another image does not change it.
void CImagesDoc::CreateAutoExpoAreaTracker() { m_pAutoExpoAreaTracker = MakeWholeImageTracker(); }
void CImagesDoc::DeleteAutoExpoAreaTracker() { m_pAutoExpoAreaTracker.reset(); }
void CImagesDoc::CreateKineticsAreaTracker() { m_pKineticsAreaTracker = MakeWholeImageTracker(); }
void CImagesDoc::DeleteKineticsAreaTracker() { m_pKineticsAreaTracker.reset(); }

// ---------------------------------------------------------------- more of the current image

CBaseDib* CImagesDoc::GetCurrentBaseDib() const { return GetCurrentDib()->GetImage(); }

CBaseDib* CImagesDoc::GetCurrentPaletteDib() const
{
    CDib* dib = GetCurrentDib();
    // A colour image is shown from its own pixels, a grey one through its separate display image.
    return dib->IsColor() ? dib->GetImage() : dib->GetDisplayImage();
}

int CImagesDoc::GetCurrentFullScale() const { return GetCurrentDib()->GetFullScale(); }
bool CImagesDoc::IsCurrentHighBitDepth() const { return GetCurrentDib()->IsHighBitDepth(); }
bool CImagesDoc::IsCurrentImage14Bit() const { return GetCurrentDib()->Is14Bit(); }
int CImagesDoc::GetCurrentDisplayKind() const { return GetCurrentImage()->GetDisplayKind(); }
void CImagesDoc::SetCurrentDisplayKind(int kind) { GetCurrentImage()->SetDisplayKind(kind); }
int CImagesDoc::GetCurrentImageKind() const { return GetCurrentImage()->GetImageKind(); }
int CImagesDoc::GetCurrentMin() const { return GetCurrentDib()->GetLow(); }
// The dib takes both levels together, so the other one is read back and passed unchanged.
// SetCurrentMax does the same.
void CImagesDoc::SetCurrentMin(int low) { GetCurrentDib()->SetLevels(low, GetCurrentDib()->GetHigh()); }
int CImagesDoc::GetCurrentMax() const { return GetCurrentDib()->GetHigh(); }
void CImagesDoc::SetCurrentMax(int high) { GetCurrentDib()->SetLevels(GetCurrentDib()->GetLow(), high); }
float CImagesDoc::GetCurrentGamma() const { return GetCurrentDib()->GetGamma(); }
void CImagesDoc::SetCurrentGamma(float gamma) { GetCurrentDib()->SetGamma(gamma); }

bool CImagesDoc::HasDisplayChanged() const
{
    const CImageDoc* image = GetCurrentImage();
    int low = 0, high = 0;
    float gamma = 0.0f;
    image->GetSavedDisplayValues(low, high, gamma);
    const CDib* dib = image->GetDib();
    // True as soon as one of the three values differs from the saved ones. Gamma is compared
    // exactly, without a tolerance.
    return dib->GetLow() != low || dib->GetHigh() != high || dib->GetGamma() != gamma;
}

void CImagesDoc::RestoreCurrentGamma()
{
    CImageDoc* image = GetCurrentImage();
    int low = 0, high = 0;
    float gamma = 0.0f;
    image->GetSavedDisplayValues(low, high, gamma);
    // -1 stands for "nothing remembered": no display maps with it.
    if (gamma > 0.0f)
        image->GetDib()->SetGamma(gamma);
}

bool CImagesDoc::GetCurrentFixedWindow() const { return GetCurrentImage()->GetDib()->GetFixedWindow(); }
void CImagesDoc::SetCurrentFixedWindow(bool on) { GetCurrentImage()->GetDib()->SetFixedWindow(on); }

CPalette* CImagesDoc::CreateCurrentDisplayPalette()
{
    const auto& env = Env();
    return GetCurrentDib()->CreateDisplayPalette(env.displayGrid(), env.showSaturation(), 1, env.protocolInverse());
}

// Forgets the display range and takes the saturation mark from the settings, whatever the image
// had before.
void CImagesDoc::ResetCurrentDisplayRange()
{
    CImageDoc* image = GetCurrentImage();
    image->SetDisplayRange(-1, -1);
    image->GetDib()->SetShowSaturation(Env().showSaturation(), image->GetDisplayKind() == 2);
}

void CImagesDoc::RebuildCurrentDisplay(bool sharpen)
{
    CImageDoc* image = GetCurrentImage();
    image->GetDib()->RebuildDisplay(image->GetDisplayKind() == 2, sharpen);
    // The palette is applied after the rebuild because the display image it belongs to has just
    // been made anew.
    image->ApplyPalette(false);
}

// Must run before GetCurrentHistogramValue, which throws without a histogram. FreeCurrentHistogram
// ends the use of the values.
void CImagesDoc::ComputeCurrentHistogram(int left, int top, int right, int bottom)
{
    GetCurrentDib()->ComputeHistogram(DibRect{left, top, right, bottom});
}

void CImagesDoc::FreeCurrentHistogram() { GetCurrentDib()->FreeHistogram(); }

int CImagesDoc::GetCurrentHistogramMax() const
{
    // The highest valid entry, not a count: 4096 levels give 4095. Without a histogram it is -1,
    // so a loop from 0 up to it does not run.
    return GetCurrentDib()->GetHistogram() ? GetCurrentDib()->GetNumLevels() - 1 : -1;
}

uint32_t CImagesDoc::GetCurrentHistogramValue(int n) const
{
    const uint32_t* histogram = GetCurrentDib()->GetHistogram();
    if (!histogram || n < 0 || n > GetCurrentHistogramMax())
        throw CInvalidArgException("no such histogram entry");
    return histogram[n];
}

// The pointer leads into the palette held by the image, so it must not be freed or used after that
// palette is gone. Null means the image has none.
const uint8_t* CImagesDoc::GetCurrentPalette() const
{
    const CPaletteEntries* p = GetCurrentImage()->GetPalette();
    return p ? p->data() : nullptr;
}

void CImagesDoc::SetCurrentPaletteFromTriples(const uint8_t* triples)
{
    GetCurrentImage()->SetPaletteFromTriples(triples);
}

void CImagesDoc::ApplyProtocolPaletteToCurrent(bool reverse, bool sharpen)
{
    CImageDoc* image = GetCurrentImage();
    // The display is rebuilt first, so the palette set next goes onto the new one.
    image->GetDib()->RebuildDisplay(image->GetDisplayKind() == 2, sharpen);
    image->SetPalette(Env().protocolPalette(), reverse);
}

bool CImagesDoc::GetCurrentSaturationMark() const { return GetCurrentDib()->GetShowSaturation(); }

void CImagesDoc::SetCurrentSaturationMark(bool on)
{
    GetCurrentDib()->SetShowSaturation(on, GetCurrentImage()->GetDisplayKind() == 2);
}

bool CImagesDoc::GetCurrentZoom(int& percent) const { return GetCurrentImage()->GetZoom(percent); }
void CImagesDoc::SetCurrentAutofit(bool on) { GetCurrentImage()->SetAutofit(on); }
int CImagesDoc::GetCurrentImagePercent() const { return GetCurrentImage()->GetZoomPercent(); }
void CImagesDoc::SetCurrentImagePercent(int percent) { GetCurrentImage()->SetZoomPercent(percent); }
void CImagesDoc::GetCurrentBrightnessContrast(int& b, int& c) const { GetCurrentImage()->GetBrightnessContrast(b, c); }
void CImagesDoc::SetCurrentBrightnessContrast(int b, int c) { GetCurrentImage()->SetBrightnessContrast(b, c); }
void CImagesDoc::GetCurrentRotationSettings(uint8_t& option, double& angle) const
{
    GetCurrentImage()->GetRotationSettings(option, angle);
}
void CImagesDoc::SetCurrentRotationSettings(uint8_t option, double angle)
{
    GetCurrentImage()->SetRotationSettings(option, angle);
}
int CImagesDoc::GetCurrentPseudoColorCount() const { return GetCurrentImage()->GetPseudoColorCount(); }
void CImagesDoc::SetCurrentPseudoColorCount(int n) { GetCurrentImage()->SetPseudoColorCount(n); }
QString CImagesDoc::GetCurrentFileName() const { return GetCurrentImage()->GetFileName(); }
void CImagesDoc::SetCurrentFileName(const QString& name) { GetCurrentImage()->SetFileName(name); }
QString CImagesDoc::GetCurrentFilePath() const { return GetCurrentImage()->GetFilePath(); }
void CImagesDoc::ClearCurrentFilePath() { GetCurrentImage()->SetFilePath(QString()); }
QString CImagesDoc::MakeCurrentFileName(bool useGenerated) const { return GetCurrentImage()->MakeFileName(useGenerated); }
bool CImagesDoc::SaveCurrentArchive(const QString& path, QString* savedName)
{
    return GetCurrentImage()->SaveCFR(path, savedName);
}
bool CImagesDoc::LogCurrentAuditEvent(const QString& text, int code) { return GetCurrentImage()->LogAuditEvent(text, code); }
bool CImagesDoc::LogCurrentAuditValue(int value, int code) { return GetCurrentImage()->LogAuditValue(value, code); }
bool CImagesDoc::AddCurrentAuditAction(const QString& first, const QString& second, int code)
{
    return GetCurrentImage()->AddAuditAction(first, second, code);
}
uint8_t CImagesDoc::GetCurrentAnnotationMode() const { return GetCurrentImage()->GetAnnotationMode(); }
void CImagesDoc::SetCurrentAnnotationMode(uint8_t mode) { GetCurrentImage()->SetAnnotationMode(mode); }
void CImagesDoc::DrawCurrentAnnotations(CDC* dc, double zoomX, double zoomY)
{
    CImageDoc* image = GetCurrentImage();
    image->GetAnnotations().Draw(dc, image->GetAnnotationMode() != 0, image->GetSelectedAnnotation(), zoomX, zoomY,
                                 m_blinkPhase != 0);
}

void CImagesDoc::DrawCurrentCaption(CDC* dc, int bottom) { GetCurrentImage()->DrawCaption(dc, bottom); }

RECT CImagesDoc::GetCurrentCropRect() const { return GetCurrentImage()->GetCropRect(); }

bool CImagesDoc::HasCurrentAreaOrCrop() const
{
    const CImageDoc* image = GetCurrentImage();
    const RECT& crop = image->GetCropRect();
    // A crop rectangle counts only when it has both width and height.
    return image->GetAreaTracker() || (crop.right > crop.left && crop.bottom > crop.top);
}

// ---------------------------------------------------------------- magnifier images

CImageDoc* CImagesDoc::AuxTarget(int n) const
{
    // A negative n stands for the current image and gives null when there is none. Other values go
    // to GetImage, so 0 throws and a number past the end means the first image.
    if (n >= 0)
        return GetImage(n);
    if (m_currentIndex < 0 || m_currentIndex >= GetImageCount())
        return nullptr;
    return m_images[size_t(m_currentIndex)].get();
}

CBaseDib* CImagesDoc::GetImageAuxDib(int n) const
{
    const CImageDoc* image = AuxTarget(n);
    return image ? image->GetAuxDib() : nullptr;
}

bool CImagesDoc::HasAuxDib(int n) const
{
    const CImageDoc* image = AuxTarget(n);
    if (!image)
        return false;
    // The two forms ask different things: for the current image, whether the magnifier image is
    // shown and the image is not in colour; for a numbered one, just whether it exists.
    if (n < 0)
        return image->IsAuxDibShown() && !image->GetDib()->IsColor();
    return image->GetAuxDib() != nullptr;
}

void CImagesDoc::SetAuxDibShown(bool shown, int n)
{
    // A numbered call acts on that image and on the current one as well. ClearAuxDibNew and
    // DeleteAuxDib work the same way, while CreateAuxDib touches only the image asked for.
    if (n >= 0)
        GetImage(n)->SetAuxDibShown(shown);
    if (CImageDoc* current = AuxTarget(-1))
        current->SetAuxDibShown(shown);
}

bool CImagesDoc::IsAuxDibNew(int n) const
{
    const CImageDoc* image = AuxTarget(n);
    return image && image->IsAuxDibNew();
}

void CImagesDoc::ClearAuxDibNew(int n)
{
    if (n >= 0)
        GetImage(n)->ClearAuxDibNew();
    if (CImageDoc* current = AuxTarget(-1))
        current->ClearAuxDibNew();
}

void CImagesDoc::CreateAuxDib(int width, int height, int n)
{
    if (CImageDoc* image = AuxTarget(n))
        image->CreateAuxDib(width, height);
}

void CImagesDoc::DeleteAuxDib(int n)
{
    if (n >= 0)
        GetImage(n)->DeleteAuxDib();
    if (CImageDoc* current = AuxTarget(-1))
        current->DeleteAuxDib();
}

// ---------------------------------------------------------------- the first image

uint8_t* CImagesDoc::LockFirstDisplayBits() { return GetImage(1)->GetDib()->LockDisplayBits(); }
// Goes with LockFirstDisplayBits. Both reach the image through GetImage(1), so they throw on an
// empty document, and image 1 must not be replaced between them.
void CImagesDoc::UnlockFirstDisplay() { GetImage(1)->GetDib()->UnlockDisplay(); }
uint8_t* CImagesDoc::LockFirstSourceBits() { return GetImage(1)->GetDib()->LockSourceBits(); }
void CImagesDoc::AlignFirstSamples() { GetImage(1)->GetDib()->AlignSamples(); }

// ---------------------------------------------------------------- records, annotations, processing

CImageRecord& CImagesDoc::GetCurrentImageRecord() const { return GetCurrentImage()->GetRecord(); }
CCFR21_ImageRecord& CImagesDoc::GetCurrentAuditRecord() const { return GetCurrentImage()->GetAuditRecord(); }
CImageOpList& CImagesDoc::GetCurrentOperations() const { return GetCurrentImage()->GetOperations(); }
CListCommentaire& CImagesDoc::GetCurrentAnnotations() const { return GetCurrentImage()->GetAnnotations(); }
CCommentaire* CImagesDoc::GetCurrentAnnotationSelection() const { return GetCurrentImage()->GetSelectedAnnotation(); }
void CImagesDoc::SetCurrentAnnotationSelection(CCommentaire* annotation)
{
    GetCurrentImage()->SetSelectedAnnotation(annotation);
}

// Replaces the pixels of the current image; false means the dib could not be created.
bool CImagesDoc::CreateCurrentBlank(int width, int height, int depth)
{
    return GetCurrentDib()->CreateGreyWedge(width, height, depth, false, true, true) != nullptr;
}

void CImagesDoc::AutoEnhanceCurrent() { GetCurrentDib()->AutoEnhance(); }
void CImagesDoc::ApplyDefaultFilterCurrent() { GetCurrentDib()->ApplyDefaultFilter(); }
void CImagesDoc::ApplyPresetCurrent(int type, int parameter) { GetCurrentDib()->ApplyPreset(type, parameter); }
int CImagesDoc::ConvertCurrentType(int type) { return GetCurrentDib()->ConvertType(type); }
double CImagesDoc::MeasureCurrentDisplay(int left, int top, int right, int bottom, bool dimOutside)
{
    return GetCurrentDib()->MeasureDisplay(left, top, right, bottom, dimOutside);
}

// Remakes the current dib at the new size and stretches a copy of the old pixels into it. Without
// a source image, or with a side below 1, it does nothing, and the callers rely on that for sizes
// they work out.
void CImagesDoc::ResampleCurrentWith(int width, int height, bool withDisplay, HWND__* progress)
{
    CDib* dib = GetCurrentDib();
    const CBaseDib* source = dib->GetImage();
    if (!source || width < 1 || height < 1)
        return;
    // Read now, because the source image is replaced by CreateGreyWedge below. The first depth
    // that matches is kept, and 8 is used when none does.
    const int depth = source->Is16Bit() ? 16 : source->Is14Bit() ? 14 : source->Is12Bit() ? 12 : source->Is10Bit() ? 10 : 8;
    // The dib is overwritten at the new size, so the old pixels must survive in a copy. It has to
    // live until StretchFrom returns, as from points into it.
    CDib copy;
    copy.CopyFrom(*dib);
    const CGlobalMemory* from = copy.GetDIBHandle();
    if (!from || !dib->CreateGreyWedge(width, height, depth, false, withDisplay, true))
        return;
    dib->StretchFrom(*from, 0, progress);
}

void CImagesDoc::ResampleCurrent(int width, int height, bool withDisplay)
{
    ResampleCurrentWith(width, height, withDisplay, nullptr);
}

void CImagesDoc::DoubleCurrentSize()
{
    const CDib* dib = GetCurrentDib();
    ResampleCurrent(2 * dib->GetWidth(), 2 * dib->GetHeight(), true);
}

void CImagesDoc::ResampleCurrentToWidth(int width)
{
    const CDib* dib = GetCurrentDib();
    // A zero height would divide by zero in the aspect below.
    if (dib->GetWidth() == 0 || dib->GetHeight() == 0 || width < 1)
        return;
    const double aspect = double(dib->GetWidth()) / double(dib->GetHeight());
    // The height follows the aspect and is cut to a whole number: 1280 by 1024 has aspect 1.25, so
    // width 640 gives 512 and width 101 gives 80. A very wide image may give 0, which
    // ResampleCurrentWith ignores.
    ResampleCurrent(width, int(width / aspect), false);
}

void CImagesDoc::ResampleCurrentToModelSize()
{
    CCarte& carte = oz::acqview::Facade();
    if (carte.IsReducedSensorArea())
        return;
    int width = 0, height = 0;
    switch (carte.GetCameraType()) {
    case 4: case 5: case 6: width = 1600, height = 1200; break;
    case 7: case 8: width = 1472, height = 1108; break;
    case 9: width = 1920, height = 1446; break;
    // Other camera types keep their size.
    default: return;
    }
    // Raised to at least 1 so the division cannot fail. Type 4 with binning 2 gives 800 by 600.
    const int binning = std::max(carte.GetBinningFactor(), 1);
    ResampleCurrent(width / binning, height / binning, true);
}

void CImagesDoc::ResampleCurrentForCameraType()
{
    CCarte& carte = oz::acqview::Facade();
    if (carte.IsReducedSensorArea())
        return;
    const int type = carte.GetCameraType();
    if (type == 1) {
        const CDib* dib = GetCurrentDib();
        // The whole image is scaled down, not cut: 1280 by 1024 becomes 1120 by 892. An image too
        // small for this gives a side below 1 and is left alone.
        ResampleCurrent(dib->GetWidth() - 160, dib->GetHeight() - 132, true);
    } else if (type == 13) {
        // The result is always square, whatever the aspect of the image.
        ResampleCurrent(1150, 1150, true);
    }
}

void CImagesDoc::ResampleCurrentToSensorRect(int divisor)
{
    CCarte& carte = oz::acqview::Facade();
    SSensorRect rect;
    // The divisor is tested first because it divides below. GetSensorRect comes last, so rect is
    // filled only when all the other conditions hold, and it is used only if that call succeeds.
    if (divisor < 1 || !carte.IsFixedLensMode() || !carte.HasFixedLens() || carte.GetCameraType() != 12 ||
        !carte.GetSensorRect(rect, false))
        return;
    ResampleCurrent(rect.Width() / divisor, rect.Height() / divisor, true);
}

void CImagesDoc::DoubleCurrentSizeWithProgress(HWND__* progress)
{
    // The progress bar is optional. It is reset to 0 with a range of 0 to 100 before StretchFrom
    // receives it.
    if (progress) {
        ::SendMessage(progress, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
        ::SendMessage(progress, PBM_SETPOS, 0, 0);
    }
    const CDib* dib = GetCurrentDib();
    ResampleCurrentWith(2 * dib->GetWidth(), 2 * dib->GetHeight(), true, progress);
}
