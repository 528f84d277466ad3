/*
 * Shows copies of the images chosen in the source document side by side, one pane each, and can
 * normalise or overlay them. CreatePanes counts the chosen images and builds the splitters;
 * ActivateFrame then has FillPanes copy the images into the shown document, where image n belongs
 * to pane n. Normalising and overlaying change those copies, then bring the panes up to date. Two
 * saved copies hold the state before an overlay, and while it is on normalising does nothing. The
 * frame derives from the single image frame but does not create that frame's own panes.
 */
#include "acquisition/document/ImageFrameMultiple.h"

#include "acquisition/app/DlgSelectImageMultiSplitter.h"
#include "acquisition/document/ImageControlForm.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageFrameHost.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImageViewAcquisitionUtil.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/document/ImageButtonStrip.h"
#include "acquisition/document/StaticImgView.h"
#include "acquisition/processing/DlgSelGreyLevel.h"
#include "acquisition/records/ImageRecord.h"
#include "acquisition/ui/StaticSplitterWnd.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/workflow/DlgToolbarView.h"
#include "platform/gdi/SystemTables.h"
#include "platform/services/Services.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

IMPLEMENT_DYNCREATE(CImageFrameMultiple, CImageFrame)

namespace {

void Tell(UINT textId, const QString& caption)
{
    oz::CMessageBoxRequest box;
    box.text = ImageFrameHost().LoadText(textId);
    box.caption = caption;
    box.type = MB_OK;
    box.textId = textId;
    oz::ShowMessageBox(box);
}

// A copy of an image that keeps its name and path.
std::unique_ptr<CImageDoc> KeepingCopy(const CImageDoc& source)
{
    auto copy = std::make_unique<CImageDoc>(source.GetName(), false);
    copy->CopyFrom(source, false);
    // OnOverlay reads the name and path back from this copy when the overlay is switched off, so
    // they are set here whatever CopyFrom carries over.
    copy->SetName(source.GetName());
    copy->SetFilePath(source.GetFilePath());
    copy->SetModified(source.IsModified());
    return copy;
}

void BecomeCopy(CImageDoc& image, const CImageDoc& source, const QString& name, const QString& path)
{
    image.CopyFrom(source, false);
    image.SetName(name);
    image.SetFilePath(path);
}

// The stored palette, display kind, palette reversal and gamma of the image before the overlay.
// offset: the grey level the combination took off every pixel.
void GiveBackDisplay(CImageDoc& image, const CImageDoc& saved, int offset)
{
    // The window the image was shown with, moved down by the level the
    // combination took off, so that the overlay looks as the image did (the
    // combined image's own window is the default of a new image, which
    // shows a deep image all white or all black).
    const auto lowered = [offset](int level) { return std::max(0, level - offset); };
    // With offset 120, a window of 500 to 2000 becomes 380 to 1880. A window of 50 to 90 would
    // fall to 0 and 0, so the upper end is held at least one above the lower.
    image.GetDib()->SetLevels(lowered(saved.GetDib()->GetLow()),
                              std::max(lowered(saved.GetDib()->GetHigh()), lowered(saved.GetDib()->GetLow()) + 1));
    int low = 0, high = 0;
    saved.GetDisplayRange(low, high);
    image.SetDisplayRange(lowered(low), std::max(lowered(high), lowered(low) + 1));
    if (const CPaletteEntries* palette = saved.GetPalette())
        image.SetPalette(palette->data(), false);
    image.SetDisplayKind(saved.GetDisplayKind());
    image.SetPaletteReversed(saved.IsPaletteReversed());
    // WorkingCopy undid the reversal before the images were added, so the sum is inverted again
    // for an image that was shown reversed.
    if (saved.IsPaletteReversed())
        image.GetDib()->Invert(image.GetDisplayKind() == 2);
    image.GetDib()->SetGamma(saved.GetDib()->GetGamma());
}

// The pixels to be added up, in a separate copy so that the image itself is untouched. A reversed
// image is inverted back, so that a normal and a reversed image add up in the same sense.
std::unique_ptr<CBaseDib> WorkingCopy(const CImageDoc& image)
{
    auto copy = std::make_unique<CBaseDib>();
    copy->Copy(image.GetDib()->GetImage());
    if (image.IsPaletteReversed())
        copy->Invert();
    return copy;
}

} // namespace

CImageFrameMultiple::CImageFrameMultiple() = default;
CImageFrameMultiple::~CImageFrameMultiple() = default;

// In MFC the base version deletes the frame object. When the panes could not be created it is
// skipped, so the object outlives its window.
void CImageFrameMultiple::PostNcDestroy()
{
    if (!m_creationFailed)
        CImageFrame::PostNcDestroy();
}

BOOL CImageFrameMultiple::OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext)
{
    const BOOL created = CreatePanes(pContext);
    (void)lpcs;
    m_creationFailed = !created;
    return created;
}

// Creates the tool bar and one splitter for each chosen image, and gives FALSE when fewer than two
// are chosen or a window cannot be made. The images themselves are not touched here; ActivateFrame
// fills the panes.
BOOL CImageFrameMultiple::CreatePanes(CCreateContext* pContext)
{
    if (!m_toolBar.CreateAndLoad(this, kToolBar))
        return FALSE;
    m_toolBar.LoadBackground(163);
    m_toolBar.SetImageLists(370, 370, 370, 147, 30, 4, 3, 370);
    m_toolBar.SetLabelFont();
    m_toolBar.m_labels = {ImageFrameHost().LoadText(333), ImageFrameHost().LoadText(770),
                          ImageFrameHost().LoadText(831)};
    m_toolBar.m_crLabel = oz::toolkit::SkinColour(456);        // IDR_TBVW_TXT
    m_toolBar.m_crFirstLabel = oz::toolkit::SkinColour(736);   // IDR_TBVW_TXT1: "Close" stands out
    m_imageCount = 0;
    if (ImageFrameHost().GetCompareSourceDocument())
        if (const auto* flags = ImageFrameHost().GetCompareSelection())
            m_imageCount = int(std::count(flags->begin(), flags->end(), true));
    if (m_imageCount < 2)
        return FALSE;
    m_overlay = false;
    // The overlay works on exactly two images; with three or more its button goes.
    if (m_imageCount == 2)
        UpdateOverlayLabel();
    else
        m_toolBar.DeleteButton(2);
    // One splitter a column, each nested in pane 1 of the one before; the
    // last one's pane 1 holds the spare view.
    const CRuntimeClass* view = RUNTIME_CLASS(CImageView);
    // With three images, splitter 0 fills the frame, splitter 1 sits in pane 1 of splitter 0, and
    // splitter 2 in pane 1 of splitter 1. Each pane 0 shows an image, and pane 1 of splitter 2 is
    // the spare view.
    for (int k = 0; k < m_imageCount; ++k) {
        auto splitter = std::make_unique<ST_SplitterWnd>(k);
        CWnd* parent = k == 0 ? static_cast<CWnd*>(this) : m_paneSplitters[size_t(k - 1)].get();
        const UINT id = k == 0 ? 0xE900u : UINT(m_paneSplitters[size_t(k - 1)]->IdFromRowCol(0, 1));
        const bool last = k == m_imageCount - 1;
        if (!splitter->CreateSplit(parent, k == 0 ? nullptr : view, last ? view : nullptr, pContext, true, id))
            return FALSE;
        if (k == 0 && splitter->AddView(0, view, pContext) < 0)
            return FALSE;
        if (last)
            m_spareView = dynamic_cast<CImageView*>(splitter->GetPane(0, 1));
        m_paneSplitters[size_t(k)] = std::move(splitter);
    }
    m_paneSplitters[0]->SetPaneSizeAll(100);
    for (const auto& splitter : m_paneSplitters)
        if (splitter)
            splitter->SetPaneSizeAll(100);
    return TRUE;
}

ST_SplitterWnd* CImageFrameMultiple::GetPaneSplitter(int k) const
{
    return k >= 0 && k < kMaxPanes ? m_paneSplitters[size_t(k)].get() : nullptr;
}

// n counts from 1, so pane n belongs to splitter n - 1. One past the last image gives the spare
// view; any other number gives null.
CImageView* CImageFrameMultiple::GetPaneView(int n) const
{
    if (n >= 1 && n <= m_imageCount)
        if (ST_SplitterWnd* splitter = GetPaneSplitter(n - 1))
            return dynamic_cast<CImageView*>(splitter->GetPane(0, 0));
    if (n == m_imageCount + 1)
        return m_spareView;   // hidden at activation
    return nullptr;
}

void CImageFrameMultiple::RecalcLayout(BOOL bNotify)
{
    // Skips CImageFrame's version, which would lay out the two splitters this window does not
    // create. The pane splitters go from the outermost inwards, as each one's space comes from the
    // one before.
    CMDIChildWnd::RecalcLayout(bNotify);
    for (const auto& splitter : m_paneSplitters)
        if (splitter && splitter->GetSafeHwnd())
            splitter->RecalcLayout();
    if (CMDIFrameWnd* main = GetMDIFrame(); main && main->GetMenuTemplate() && !main->GetMenuTemplate()->items.empty())
        main->ClearMenu();
}

void CImageFrameMultiple::ActivateFrame(int nCmdShow)
{
    int width = GetSystemMetrics(SM_CXSCREEN);
    if (CWnd* main = AfxGetMainWnd(); main && main->GetSafeHwnd()) {
        CRect rc;
        main->GetWindowRect(&rc);
        width = rc.Width();
    }
    // Each image gets an equal share: a main window 1800 wide with three images gives 600, which
    // FillPanes lessens by 10 for the pane. The test keeps a count of 0 from dividing.
    FillPanes(m_imageCount > 0 ? width / m_imageCount : width);
    // Hides the spare view's column once; a later activation finds it hidden and leaves it.
    if (ST_SplitterWnd* last = GetPaneSplitter(m_imageCount - 1); last && last->GetHiddenColumn() < 0)
        last->HideColumn(1);
    CMDIChildWnd::ActivateFrame(nCmdShow == -1 ? 0 : nCmdShow);
    if (CMDIFrameWnd* main = GetMDIFrame(); main && main->GetMDIClient())
        main->GetMDIClient()->SendMessage(WM_MDIMAXIMIZE, WPARAM(GetSafeHwnd()), 0);
    RecalcLayout();
}

// Copies the chosen images into the shown document in the order of their flags, so that pane n,
// image n and the nth set flag go together. Does nothing when the document, the source or the
// selection is missing.
void CImageFrameMultiple::FillPanes(int columnWidth)
{
    CImagesDoc* target = GetShownDocument();
    CImagesDoc* source = ImageFrameHost().GetCompareSourceDocument();
    const auto* flags = ImageFrameHost().GetCompareSelection();
    if (!target || !source || !flags)
        return;
    const int minimum = GetSystemMetrics(SM_CXSCREEN) / 12;
    int next = 0;   // index into the flags
    for (int n = 1; n <= m_imageCount; ++n) {
        // Flags count from 0 and images from 1: with flags 0 and 3 set, pane 1 takes source image
        // 1 and pane 2 takes source image 4.
        while (next < kMaxPanes && !(*flags)[size_t(next)])
            ++next;
        if (next >= kMaxPanes || next >= source->GetImageCount())
            break;
        const CImageDoc& image = *source->GetImage(next + 1);
        ++next;
        CImageView* view = GetPaneView(n);
        if (view)
            if (CImageButtonStrip* strip = view->GetButtonStrip())
                strip->ShowAll(false);
        // The first copy takes the place of the image the document already holds; adding it as
        // well would shift every later image by one pane.
        if (n == 1)
            target->ReplaceFirstImage(image, false, false);
        else
            target->AddImageCopy(image, false, false, false, false);
        CImageDoc& shown = *target->GetImage(target->GetImageCount());
        shown.SetName(image.GetName());
        shown.SetFilePath(image.GetName());   // the image's title
        CBaseDib* pixels = shown.GetDib()->GetImage();
        if (pixels && image.GetDib()->GetImage()) {
            pixels->Copy(image.GetDib()->GetImage());
            pixels->SetPolarityMode(image.GetDib()->GetImage()->GetPolarityMode());
        }
        shown.CopyDisplayValues(image);
        if (view) {
            // The pane number counts from 1 and the control's index from 0; both name the same
            // image.
            view->m_paneNumber = target->GetImageCount();
            if (CStaticImgView* control = view->GetImageControl())
                control->m_imageIndex = target->GetImageCount() - 1;
            if (CDlgToolbarView* bar = view->GetToolbarPanel(); bar && bar->GetSafeHwnd())
                bar->SetZoom(true, image.GetZoomPercent());
            ShowPaneImage(*view, n);
        }
        if (ST_SplitterWnd* splitter = GetPaneSplitter(n - 1))
            splitter->SetColumnInfo(0, std::max(columnWidth - 10, minimum), 10);
    }
    RecalcLayout();
}

// Shows image n in the view. The image is made current first, because the picture is taken from
// the document's current image. It stays current afterwards, so after a loop over the panes the
// last one's image is current.
void CImageFrameMultiple::ShowPaneImage(CImageView& view, int n)
{
    CImagesDoc* doc = GetShownDocument();
    CStaticImgView* control = view.GetImageControl();
    if (!doc || !control || n < 1 || n > doc->GetImageCount() || !view.GetSafeHwnd())
        return;
    doc->SetCurrentImage(n);
    CImageDoc& image = *doc->GetImage(n);
    image.RebuildDisplay(true);
    control->SetImage(doc->GetCurrentPaletteDib(), true);
    view.LayoutImageControl(true);
}

void CImageFrameMultiple::UpdateOverlayLabel()
{
    while (m_toolBar.m_labels.size() < 3)
        m_toolBar.m_labels << QString();
    m_toolBar.m_labels[2] = OverlayLabel();
    if (m_toolBar.GetSafeHwnd())
        m_toolBar.RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
}

// This window has no control form or function panel, so navigation ends here, and so does any view
// function but opening a file. What is not handled here goes on to CImageFrame.
LRESULT CImageFrameMultiple::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NAVIGATE: return 0;
    case WM_VIEW_FUNCTION:
        if (wParam == 0)
            if (CWnd* main = AfxGetMainWnd())
                main->PostMessage(WM_COMMAND, MAKEWPARAM(int(ID_FILE_OPEN), 0), 0);
        return 0;
    case WM_CLOSE: return 0;
    default: break;
    }
    return CImageFrame::WindowProc(message, wParam, lParam);
}

CImagesDoc* CImageFrameMultiple::GetShownDocument() const
{
    // A document set explicitly comes first; otherwise the frame's active document is used, and
    // null is given if that is missing or of another class.
    if (m_shownDoc)
        return m_shownDoc;
    return dynamic_cast<CImagesDoc*>(const_cast<CImageFrameMultiple*>(this)->GetActiveDocument());
}

QString CImageFrameMultiple::OverlayLabel() const
{
    const QString overlay = ImageFrameHost().LoadText(831);
    const QString text = m_overlay ? QStringLiteral("%1 %2").arg(overlay, ImageFrameHost().LoadText(832)) : overlay;
    // Filled with spaces on the left to 11 characters: a word of 7 letters gets 4 spaces. A longer
    // text is left as it is.
    return text.rightJustified(11, QLatin1Char(' '));
}

// Finds the lowest grey level in use, leaving out the lowest and highest bins. In a histogram of
// 256 bins, levels 1 to 254 are searched; if the first filled one is 37, the result is 37. With no
// pixels, or none in those bins, it is 0.
int CImageFrameMultiple::FirstUsedLevel(const CImageDoc& image)
{
    CBaseDib* source = image.GetDib()->GetImage();
    if (!source)
        return 0;
    source->ComputeHistogram(0, 0, source->GetWidth(), source->GetHeight(), false);
    const uint32_t* histogram = source->GetHistogram();
    const int length = source->GetHistogramLength();
    int level = 0;
    for (int i = 1; histogram && i < length - 1; ++i)
        if (histogram[i] != 0) {
            level = i;
            break;
        }
    source->DeleteHistogram();
    return level;
}

// Writes the half-and-half sum of both images to target, or tells the user and returns false for
// colour images or unequal numbers of grey levels. first and second keep their pixels, as the sum
// works on copies; record receives the same note as the target's record.
bool CImageFrameMultiple::CombineImages(CImageDoc& first, CImageDoc& second, CImageDoc& target, CImageRecord& record)
{
    if (first.GetDib()->IsColor() || second.GetDib()->IsColor()) {
        Tell(571, QStringLiteral("Acquisition software"));
        return false;
    }
    if (first.GetDib()->GetNumLevels() != second.GetDib()->GetNumLevels()) {
        Tell(565, ImageFrameHost().GetCabinetName());
        return false;
    }
    CBaseDib* out = target.GetDib()->GetImage();
    if (!out)
        return false;
    oz::CWaitCursor wait;
    const int offset = FirstUsedLevel(first);
    std::unique_ptr<CBaseDib> a = WorkingCopy(first), b = WorkingCopy(second);
    const bool orange = target.GetDisplayKind() == 2;
    // Only an image larger in both directions is stretched into the target first, as with 2048 x
    // 2048 against 1024 x 1024. Equal sizes, or one image wider and the other higher, go to the
    // last branch.
    if (a->GetWidth() > b->GetWidth() && a->GetHeight() > b->GetHeight()) {
        target.GetDib()->StretchFromAndRebuild(a->GetHandle(), 0.5, orange);
        target.GetDib()->GetImage()->AddScaled(*b, offset, 0.5);
    } else if (b->GetWidth() > a->GetWidth() && b->GetHeight() > a->GetHeight()) {
        target.GetDib()->StretchFromAndRebuild(b->GetHandle(), 0.5, orange);
        target.GetDib()->GetImage()->AddScaled(*a, offset, 0.5);
    } else {
        out->AddScaled(*a, 0, 0.5);
        // The offset is given in one of the two steps only, so it comes off the sum once.
        out->AddScaled(*b, offset, 0.5);
    }
    target.GetRecord() = first.GetRecord();
    const QStringList texts{QStringLiteral("%1 (%2%)").arg(first.GetName()).arg(50),
                            QStringLiteral("%1 (%2%)").arg(second.GetName()).arg(50)};
    target.GetRecord().AddOtherTreatment(1, texts);
    record.AddOtherTreatment(1, texts);
    target.GetDib()->RebuildDisplay(orange, true);
    target.ApplyPalette(false);
    return true;
}

// Turns the overlay on or off. Turning on keeps copies of images 1 and 2 and overwrites both with
// their sum; turning off writes the copies back.
void CImageFrameMultiple::OnOverlay()
{
    CImagesDoc* doc = GetShownDocument();
    if (!doc || doc->GetImageCount() < 2)
        return;
    CImageDoc& one = *doc->GetImage(1);
    CImageDoc& two = *doc->GetImage(2);
    m_overlay = !m_overlay;
    if (m_overlay) {
        m_savedFirst = KeepingCopy(one);
        m_savedSecond = KeepingCopy(two);
        CImageDoc combined(one.GetName(), false);
        const CBaseDib* firstSource = one.GetDib()->GetImage();
        const int width = std::min<int>(one.GetDib()->GetImage()->GetWidth(), two.GetDib()->GetImage()->GetWidth());
        const int height = std::min<int>(one.GetDib()->GetImage()->GetHeight(), two.GetDib()->GetImage()->GetHeight());
        combined.GetDib()->CreateImage(0, firstSource->GetBitCount(), one.GetDib()->GetFullScale(), width, height);
        if (const CPaletteEntries* palette = one.GetPalette())
            combined.SetPalette(palette->data(), false);
        CImageRecord secondRecord;
        secondRecord = two.GetRecord();
        // Taken before the images are overwritten. It is the level CombineImages finds for itself,
        // and GiveBackDisplay needs it to move the display window.
        const int offset = FirstUsedLevel(one);
        if (CombineImages(one, two, combined, secondRecord)) {
            const QString overlaid = ImageFrameHost().LoadText(833);
            combined.SetName(m_savedFirst->GetName());
            BecomeCopy(one, combined, QStringLiteral("%1 %2").arg(m_savedFirst->GetName(), overlaid),
                       combined.GetName());
            GiveBackDisplay(one, *m_savedFirst, offset);
            combined.SetName(m_savedSecond->GetName());
            BecomeCopy(two, combined, QStringLiteral("%1 %2").arg(m_savedSecond->GetName(), overlaid),
                       combined.GetName());
            GiveBackDisplay(two, *m_savedSecond, offset);
            // Comes after BecomeCopy, so that the second image ends up with its own record and the
            // overlay note.
            two.GetRecord() = secondRecord;
        } else {
            m_overlay = false;
            m_savedFirst.reset();
            m_savedSecond.reset();
        }
    } else if (m_savedFirst && m_savedSecond) {
        BecomeCopy(one, *m_savedFirst, m_savedFirst->GetName(), m_savedFirst->GetFilePath());
        BecomeCopy(two, *m_savedSecond, m_savedSecond->GetName(), m_savedSecond->GetFilePath());
        m_savedFirst.reset();
        m_savedSecond.reset();
    }
    RefreshPanes();
}

// Gives the levels, gamma, saturation display, kind and palette of one image to the others with
// the same maximum pixel value. Against a reference of 65535, an image of 255 is passed over. Does
// nothing during an overlay or for a number outside the document.
void CImageFrameMultiple::NormalizeTo(int referenceNumber)
{
    CImagesDoc* doc = GetShownDocument();
    if (m_overlay || !doc || referenceNumber < 1 || referenceNumber > doc->GetImageCount())
        return;
    const CImageDoc& reference = *doc->GetImage(referenceNumber);
    const CDib* shown = reference.GetDib();
    const int low = shown->GetLow(), high = shown->GetHigh();
    const float gamma = shown->GetGamma();
    const bool saturation = shown->GetShowSaturation();
    const int maxValue = reference.GetMaxPixelValue();
    const int kind = reference.GetDisplayKind();
    const CPaletteEntries* palette = reference.GetPalette();
    const CPaletteEntries kept = palette ? *palette : CPaletteEntries{};
    for (int n = 1; n <= doc->GetImageCount(); ++n) {
        CImageDoc& image = *doc->GetImage(n);
        if (n == referenceNumber || image.GetMaxPixelValue() != maxValue)
            continue;   // another depth keeps its settings
        CDib* dib = image.GetDib();
        dib->SetLevels(low, high);
        dib->SetGamma(gamma);
        dib->SetShowSaturation(saturation, kind == 2);
        image.SetDisplayKind(kind);
        if (palette)
            image.SetPalette(kept.data(), false);
        dib->RebuildDisplay(kind == 2, true);
        image.ApplyPalette(false);
        if (CImageView* view = GetPaneView(n); view && view->GetSafeHwnd()) {
            ShowPaneImage(*view, n);   // the rebuilt picture first: the messages below repaint
            if (view->m_pGreyLevelDlg && view->m_pGreyLevelDlg->GetSafeHwnd()) {
                view->SendMessage(WM_IMAGE_DISPLAY_UPDATE, 2, 0);
                view->SendMessage(WM_IMAGE_TOOL_COMMAND, 4, 0);
            }
            view->Redraw(false);
        }
    }
    if (m_imageCount == 0)
        RefreshPanes();   // a document shown outside the frame
}

void CImageFrameMultiple::OnNormalize()
{
    CImagesDoc* doc = GetShownDocument();
    if (m_overlay || !doc)
        return;
    // The reference is chosen afresh: the choices of the chooser before
    // (Compare's three images) do not show as chosen here.
    CDlgSelectImageMultiSplitter::ClearRememberedChoices();
    CDlgSelectImageMultiSplitter dialog(7, this);
    for (int n = 1; n <= doc->GetImageCount(); ++n)
        dialog.m_referenceNames << doc->GetImage(n)->GetName();
    if (dialog.DoModal() != IDOK)
        return;
    // The dialog returns a name, not a number; if two images share it, the first one is the
    // reference.
    for (int n = 1; n <= doc->GetImageCount(); ++n)
        if (doc->GetImage(n)->GetName() == dialog.m_strChosenName) {
            NormalizeTo(n);
            return;
        }
}

// Rebuilds each image's display, then brings the views up to date. The first loop must finish
// before the pictures are handed to the controls.
void CImageFrameMultiple::RefreshPanes()
{
    CImagesDoc* doc = GetShownDocument();
    if (!doc)
        return;
    for (int n = 1; n <= doc->GetImageCount(); ++n) {
        CImageDoc& image = *doc->GetImage(n);
        image.GetDib()->RebuildDisplay(image.GetDisplayKind() == 2, true);
        image.ApplyPalette(false);
    }
    // The views: those of the panes by number, or (a document shown outside
    // the frame) every view of the document with the current image.
    std::vector<std::pair<CImageView*, int>> views;
    for (int n = 1; n <= m_imageCount; ++n)
        if (CImageView* view = GetPaneView(n))
            views.emplace_back(view, n);
    if (views.empty()) {
        // The number 0 marks a view with no pane of its own: it keeps the document's current image
        // and is bound again by RebindImage.
        POSITION pos = doc->GetFirstViewPosition();
        while (pos)
            if (auto* view = dynamic_cast<CImageView*>(doc->GetNextView(pos)))
                views.emplace_back(view, 0);
    }
    // Every pane takes its new picture before any of them repaints.
    for (auto [view, n] : views)
        if (view->GetSafeHwnd() && n > 0)
            if (CStaticImgView* control = view->GetImageControl())
                control->SetImage(doc->GetImage(n)->GetDib()->IsColor() ? doc->GetImage(n)->GetDib()->GetImage()
                                                                        : doc->GetImage(n)->GetDib()->GetDisplayImage(),
                                  false);
    for (auto [view, n] : views) {
        if (!view->GetSafeHwnd())
            continue;
        if (n > 0)
            doc->SetCurrentImage(n);
        if (view->m_pGreyLevelDlg && view->m_pGreyLevelDlg->GetSafeHwnd()) {
            view->SendMessage(WM_IMAGE_DISPLAY_UPDATE, 2, 0);
            view->SendMessage(WM_IMAGE_DISPLAY_UPDATE, 1, 0);
            view->SendMessage(WM_IMAGE_TOOL_COMMAND, 4, 0);
        } else {
            view->SendMessage(WM_IMAGE_DISPLAY_UPDATE, 1, 0);
        }
        if (n > 0)
            ShowPaneImage(*view, n);
        else
            oz::acqview::RebindImage(*view);
        view->LayoutImageControl(true);
        view->RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    }
    UpdateOverlayLabel();
}

// Close is the application's command, but a frame inside the main window
// passes no command on to the application (and its tool bar disables a
// button whose command it does not handle): the frame hands it to the
// application once this message has ended, since the application closes
// this frame.
void CImageFrameMultiple::OnCloseMultiple()
{
    // The lambda captures nothing and is bound to qApp, so it does not depend on this frame still
    // being there.
    QTimer::singleShot(0, qApp, [] {
        if (CWinApp* app = AfxGetApp())
            app->OnCmdMsg(ID_CLOSE_MULTIPLE, CN_COMMAND, nullptr, nullptr);
    });
}

const CCommandMap* CImageFrameMultiple::GetCommandMap() const
{
    using M = CCommandMapOf<CImageFrameMultiple>;
    // Commands not listed here, such as the language and print commands, go on to CImageFrame's
    // map.
    static const CCommandMap map({
        M::Command(ID_NORMALIZE, &CImageFrameMultiple::OnNormalize),
        M::Command(ID_OVERLAY, &CImageFrameMultiple::OnOverlay),
        M::Command(ID_CLOSE_MULTIPLE, &CImageFrameMultiple::OnCloseMultiple),
    }, CImageFrame::GetCommandMap());
    return &map;
}
