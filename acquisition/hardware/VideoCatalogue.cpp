/*
 * Runs a docked strip that shows a series of images as thumbnails, each with a bar for its grey
 * range, and opens the one clicked. The sorted image list holds the whole series, the thumbnail
 * list just the visible part, and m_scroll ties them: slot k, from 0, shows image m_scroll + k +
 * 1, as both lists count from 1. A series is found from m_pattern, m_folder and m_summed, then
 * ShowFrom builds the thumbnails. While m_locked is set, user scrolling and opening are refused
 * and a change of the summed switch waits for Refresh. An optional chart shows values computed
 * over the same list.
 */
#include "acquisition/hardware/VideoCatalogue.h"

#include "acquisition/hardware/CatalogueEnv.h"
#include "acquisition/hardware/PanelHost.h"
#include "acquisition/hardware/VideoKinetics.h"
#include "acquisition/hardware/WaitAcqDlg.h"
#include "acquisition/hardware/series/SeriesFiles.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/image/DibRect.h"
#include "acquisition/image/MemFileBuffer.h"
#include "acquisition/ui/ToolkitEnv.h"

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"
#include "platform/services/CommonDialogs.h"
#include "platform/services/Services.h"
#include "platform/ui/WindowDC.h"

#include <QFile>
#include <QFileInfo>
#include <QRect>
#include <QRegularExpression>

#include <algorithm>

IMPLEMENT_DYNAMIC(CVideoCatalogue, CBDialog)

using namespace oz::catalogue;

namespace {

constexpr UINT kBackBitmap = 429, kForwardBitmap = 430, kBackground = 452;
constexpr uint32_t kNormalColour = 430, kBestColour = 431, kKeyColour = 147;

COLORREF Skin(uint32_t number)
{
    return oz::toolkit::SkinColour(number);
}

// The grey range of an image within a rectangle of it.
void MeasureGreyRange(CDib& dib, const DibRect& rect, int32_t& low, int32_t& high)
{
    // The counts belong to the image, so they are copied before FreeHistogram drops them. Without
    // counts, low and high keep the caller's values, which therefore must be set beforehand.
    dib.ComputeHistogram(rect);
    const uint32_t* counts = dib.GetHistogram();
    const int n = dib.GetImage() ? dib.GetImage()->GetHistogramLength() : 0;
    if (counts && n > 0)
        ComputeGreyRange(std::vector<uint32_t>(counts, counts + n), low, high);
    dib.FreeHistogram();
}

void ShowItem(CWnd& parent, int id, bool show)
{
    if (CWnd* item = parent.GetDlgItem(id))
        ShowWindowIfChanged(item, show ? SW_SHOW : SW_HIDE);
}

} // namespace

void CCatalogueLabel::OnLButtonUp(UINT nFlags, CPoint point)
{
    CTransparentStatic::OnLButtonUp(nFlags, point);
    // Sends the same kind of command a button click would, with notification code 0, so the
    // dialog's OnCommand can treat the label like the check box.
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), 0), LPARAM(GetSafeHwnd()));
}

CVideoCatalogue::CVideoCatalogue(CWnd* pParent) : CBDialog(IDD, pParent, 220) {}

CVideoCatalogue::~CVideoCatalogue()
{
    // The window has to go while this object is still complete: destroying it runs OnDestroy,
    // which a base class destructor could no longer reach.
    if (GetSafeHwnd())
        DestroyWindow();
    CloseKinetics();
    EmptyLists();
}

void CVideoCatalogue::DoDataExchange(CDataExchange* pDX)
{
    CBDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_BACK, m_btnBack);
    DDX_Control(pDX, IDC_FORWARD, m_btnForward);
    DDX_Control(pDX, IDC_SUMMED_LABEL, m_stSummed);
    DDX_Control(pDX, IDC_PROGRESS, m_progress);
}

BOOL CVideoCatalogue::OnInitDialog()
{
    CBDialog::OnInitDialog();
    SetBackgroundMode(5, 0);
    SetBackgroundBitmap(kBackground);
    // The dialog can be created again on the same object, so the pens and brushes of an earlier
    // window are released first.
    for (CGdiObject* object : {static_cast<CGdiObject*>(&m_normalPen), static_cast<CGdiObject*>(&m_bestPen),
                               static_cast<CGdiObject*>(&m_normalBrush), static_cast<CGdiObject*>(&m_bestBrush)})
        object->DeleteObject();
    m_normalPen.CreatePen(PS_SOLID, 1, Skin(kNormalColour));
    m_bestPen.CreatePen(PS_SOLID, 1, Skin(kBestColour));
    m_normalBrush.CreateSolidBrush(Skin(kNormalColour));
    m_bestBrush.CreateSolidBrush(Skin(kBestColour));
    m_stSummed.SetTextColor(RGB(255, 255, 255));
    // Hidden until ComputeKinetics has progress to show.
    m_progress.ShowWindow(SW_HIDE);
    return TRUE;
}

// ---------------------------------------------------------------- creation and docking

BOOL CVideoCatalogue::CreateModeless(CWnd* pParent, bool clear)
{
    m_pParentWnd = pParent;
    if (!CDialog::Create(IDD, pParent))
        return FALSE;
    const COLORREF key = Skin(kKeyColour);
    for (auto [button, bitmap] : {std::pair{&m_btnBack, kBackBitmap}, std::pair{&m_btnForward, kForwardBitmap}}) {
        button->SetBitmaps(bitmap, key, bitmap, key);
        button->SizeToContent();
        button->SetNoBorder(true);
        button->SetTransparentBackground(true);
    }
    // With clear set the strip starts empty. Otherwise a list filled earlier is kept, and an empty
    // one leads to the file dialog below.
    if (clear)
        EmptyLists();
    LayoutThumbnails();
    ShowArrows();
    if (!clear && m_images.GetCount() == 0)
        OnOpenCatalogue();

    SetSummedCheck();
    EnableKinetics(!m_summed);
    // Has to run before the mode checks below: it can show the summed controls, which those checks
    // may then hide.
    UpdateKineticsButton(!m_locked);
    if (m_locked) {
        // A running series that is not cumulative has its summed switch hidden and turned off,
        // which also makes the kinetics button available again.
        const bool cumulative = CumulativeSerial();
        ShowSummedControls(cumulative);
        if (!cumulative) {
            m_summed = false;
            EnableKinetics(true);
        }
    } else if (!m_openedFromFile) {
        // Reached only when unlocked and with no series opened from a file. Modes 0 and 2 both
        // turn summing off but differ in whether the switch is shown; other modes keep what was
        // set above.
        switch (SerialMode()) {
        case 0:
            ShowSummedControls(true);
            m_summed = false;
            break;
        case 2:
            EnableKinetics(true);
            ShowSummedControls(false);
            m_summed = false;
            break;
        default: break;
        }
    }
    // Repeated because the branches above may have cleared m_summed after the first call.
    SetSummedCheck();
    PaintLabel();
    return TRUE;
}

void CVideoCatalogue::FitToParent(CWnd* pParent, int bottom)
{
    if (!pParent || !GetSafeHwnd())
        return;
    DockToBottom(pParent, bottom);
    // The slots follow the docked width.
    LayoutThumbnails();
    ShowWindowIfChanged(this, SW_SHOW);
    Invalidate();
    PaintLabel();
}

// The label of the summed-images switch is drawn over the panel's stretched
// background picture.
void CVideoCatalogue::PaintLabel()
{
    if (!m_stSummed.GetSafeHwnd())
        return;
    // The callback draws the background for the whole client area, so the part under the label
    // matches the panel around it.
    oz::panel::PaintBackgroundUnder(m_stSummed, [this](CDC* dc) {
        CRect client;
        GetClientRect(&client);
        CBitmap& picture = GetBackgroundBitmap();
        // Without a picture there is nothing to stretch, and the gradient takes its place.
        if (picture.IsNull()) {
            PaintGradient(dc, client.Width(), client.Height());
            return;
        }
        CDC mem;
        mem.CreateCompatibleDC(dc);
        CBitmap* old = mem.SelectObject(&picture);
        if (!old)
            return;
        // The lower bound of 1 keeps the source size valid for a picture that reports no width or
        // height.
        dc->StretchBlt(0, GetMode5Offset(), client.Width() + 1, client.Height(), &mem, 0, 0,
                       std::max(1, picture.Width()), std::max(1, picture.Height()), SRCCOPY);
        // The picture is a member that outlives this memory DC, so it must be deselected before
        // the DC is destroyed.
        mem.SelectObject(old);
    });
}

void CVideoCatalogue::LayoutThumbnails()
{
    if (!GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    const int W = client.Width(), H = client.Height();
    // Slots are squares of side H - 40, set H - 10 apart, which leaves 30 pixels between them.
    // With W = 1000 and H = 150 the first runs from 500 - 300 + 95 = 295 to 405, and the second
    // starts at 435.
    for (int k = 0; k < kSlots; ++k) {
        const int left = W / 2 - 2 * H + 95 + k * (H - 10);
        m_slots[size_t(k)] = CRect(left, 20, left + H - 40, H - 20);
    }
    // Keeps the button's size and centres it on the slots' height: a 30 pixel button beside a 110
    // pixel slot starts 40 pixels below the slot's top.
    const auto place = [this](CButtonST& button, int x) {
        if (!button.GetSafeHwnd())
            return;
        CRect r;
        button.GetWindowRect(&r);
        const CRect& slot = m_slots[0];
        button.MoveWindow(x, slot.top + (slot.Height() - r.Height()) / 2, r.Width(), r.Height());
    };
    CRect back, forward;
    m_btnBack.GetWindowRect(&back);
    m_btnForward.GetWindowRect(&forward);
    place(m_btnBack, m_slots[0].left - 30);
    // Subtracting the width puts the button's right edge 30 pixels past the last slot, mirroring
    // the back arrow's left edge.
    place(m_btnForward, m_slots[kSlots - 1].right + 30 - forward.Width());
}

// ---------------------------------------------------------------- the series

void CVideoCatalogue::EmptyLists()
{
    // The three are cleared together because the scroll position and thumbnails have meaning only
    // for the current list. Pattern and folder stay, so the series can be loaded again.
    m_thumbnails.RemoveAll();
    m_images.RemoveAll();
    m_scroll = 0;
}

void CVideoCatalogue::ClearSeries()
{
    EmptyLists();
    // Stays locked until Reset, apart from the moment in which Refresh carries out a waiting
    // toggle.
    m_locked = true;
    ShowArrows();
    RedrawThumbnails();
}

void CVideoCatalogue::SetSeriesPattern(const QString& imagePath)
{
    // Sets both the pattern and the folder, the pair LoadSeriesFromPattern searches with.
    SeriesPatternFromImage(imagePath, m_pattern, m_folder);
}

QString CVideoCatalogue::GetThumbnailPath(const QString& imagePath) const
{
    return ::GetThumbnailPath(imagePath, WorkingFolder());
}

QStringList CVideoCatalogue::GetPaths() const
{
    QStringList paths;
    for (int i = 1; i <= m_images.GetCount(); ++i)
        paths << m_images.GetAt(i)->GetPath();
    return paths;
}

void CVideoCatalogue::AddCapture(const QString& path, int displayLow, int displayHigh, int greyScale, int mode)
{
    // Mode 0 comes from the series loader, which needs just the list entry; its callers build the
    // thumbnails afterwards. Other modes update the strip at once, and mode 1 also forces the
    // thumbnail to be rebuilt.
    m_images.InsertSorted(std::make_unique<CImageCapture>(path, displayLow, displayHigh, greyScale));
    if (mode == 0)
        return;
    // An image the view stored: the first of a series names the series.
    SetSeriesPattern(path);
    // Once the slots are full, each new image moves the strip on by one.
    if (m_images.GetCount() > kSlots) {
        ScrollNext();
    } else {
        // The thumbnail is taken from the end of the sorted list, so the new image's name has to
        // sort after the earlier ones.
        m_scroll = 0;
        // A new image of a running series: a file of the same name may be stale.
        m_thumbnails.AddTail(MakeThumbnail(m_images.GetAt(m_images.GetCount())->GetPath(), mode == 1));
        RedrawThumbnails();
    }
    ShowArrows();
}

void CVideoCatalogue::Refresh()
{
    // ToggleSummed would only postpone itself again while either flag is set. Both are therefore
    // cleared for the call, and the lock is put back afterwards.
    if (m_pendingToggle) {
        m_pendingToggle = false;
        const bool locked = m_locked;
        m_locked = false;
        ToggleSummed();
        m_locked = locked;
    }
    if (m_kinetics && m_kinetics->GetSafeHwnd()) {
        // The list may have grown since the chart was filled, so its values are computed again
        // before it repaints.
        ComputeKinetics();
        m_kinetics->Invalidate();
    }
}

void CVideoCatalogue::Reset()
{
    // Ends the locked state even when there is no window; reloading from disk needs one.
    m_locked = false;
    m_pendingToggle = false;
    if (!GetSafeHwnd())
        return;
    // Saved first, because EmptyLists sets the scroll position to 0.
    const int remembered = m_scroll;
    EmptyLists();
    LoadSeriesFromPattern(nullptr);
    // Where the series left the slots, one further when there is an image for it.
    ShowFrom(m_images.GetAt(remembered + kSlots + 1) ? remembered + 1 : remembered);
}

void CVideoCatalogue::LoadSeries(const CRect& area)
{
    // The area makes the loader measure the grey range inside that rectangle instead of over the
    // whole thumbnail.
    EmptyLists();
    LoadSeriesFromPattern(&area);
    OnShowKinetics();
}

void CVideoCatalogue::LoadSeriesFromPattern(const CRect* area)
{
    // The summed switch is part of the search, so it must have its final value before this call.
    const QStringList files = FindSeriesFiles(m_pattern, m_folder, m_summed);
    if (files.isEmpty())
        return;
    CWaitAcqDlg wait;
    // Loading can take a while: the wait window goes up and the view is redrawn before the loop
    // starts.
    wait.Create(5, View());
    if (Env().redrawView)
        Env().redrawView(View());
    for (const QString& path : files) {
        int32_t low = 0, high = 0;
        CDib dib;
        CMemFileBuffer block;
        if (area) {
            // For an area, the range is measured on an image from a direct load, separate from the
            // thumbnail loaded below. If that load fails, the range stays 0 to 0 and the image is
            // still added.
            CDib image;
            CMemFileBuffer imageBlock;
            if (LoadThumbnail(image, path, imageBlock, false, true)) {
                DibRect rect{area->left, area->top, area->right, area->bottom};
                // The area may reach outside this image. On an image 1000 wide, 1200 to 1500
                // becomes 1000 to 1000, which is empty, so the whole image is measured instead.
                rect.left = std::clamp<int32_t>(rect.left, 0, image.GetWidth());
                rect.right = std::clamp<int32_t>(rect.right, 0, image.GetWidth());
                rect.top = std::clamp<int32_t>(rect.top, 0, image.GetHeight());
                rect.bottom = std::clamp<int32_t>(rect.bottom, 0, image.GetHeight());
                if (rect.IsEmpty())
                    rect = DibRect{0, 0, image.GetWidth(), image.GetHeight()};
                MeasureGreyRange(image, rect, low, high);
            }
            // A file that cannot be loaded ends the series here; the images added before it stay.
            if (!LoadThumbnail(dib, path, block, false, false))
                break;
        } else {
            if (!LoadThumbnail(dib, path, block, false, false))
                break;
            MeasureGreyRange(dib, DibRect{0, 0, dib.GetWidth(), dib.GetHeight()}, low, high);
        }
        // Mode 0 leaves pattern, scroll position and thumbnails alone while the loop is running.
        AddCapture(path, low, high, dib.GetFullScale(), 0);
    }
    if (wait.GetSafeHwnd())
        wait.DestroyWindow();
    // Without an area the caller chooses the scroll position and shows the thumbnails itself.
    if (area)
        ReloadVisible();
}

// ---------------------------------------------------------------- thumbnails

bool CVideoCatalogue::LoadThumbnail(CDib& target, const QString& imagePath, CMemFileBuffer& block, bool rebuild,
                                    bool direct)
{
    // With rebuild set a stored thumbnail is ignored; with direct set the image itself is loaded
    // and no thumbnail is involved. In both modes the result goes into target, and false means it
    // cannot be used.
    const QString thumbnail = GetThumbnailPath(imagePath);
    if (!AuditMode())
        return ::LoadThumbnail(target, imagePath, thumbnail, block, rebuild, direct, Palette());

    // Audit mode: the thumbnail is built from the audit file of the image.
    QString auditPath = imagePath;
    // Replaces the ending alone, in either letter case: "a.TIF" becomes "a.CFR", while a ".tif" in
    // the middle of the name stays.
    auditPath.replace(QRegularExpression(QStringLiteral("\\.tif$"), QRegularExpression::CaseInsensitiveOption),
                      QStringLiteral(".CFR"));
    const QString file = direct ? auditPath : thumbnail;
    // A stored thumbnail is used only if it exists, is not stale against the audit file and loads
    // properly. Failing one of these, it is built anew below.
    if (!rebuild && !direct && QFileInfo::exists(file) && !IsThumbnailStale(thumbnail, auditPath) &&
        target.LoadImageFile(QStringLiteral("*.tif"), file, false, nullptr, &block, nullptr)) {
        target.SetCatalogueImage(true);
        return true;
    }
    ThumbnailPalette palette = Palette();
    if (!Env().readAuditImage || !Env().readAuditImage(auditPath, target, palette))
        return false;
    // A direct load ends here, without writing a thumbnail or marking the image as a catalogue
    // image.
    if (direct)
        return true;
    if (!BuildAuditThumbnail(target, thumbnail, palette))
        return false;
    target.SetCatalogueImage(true);
    return true;
}

void CVideoCatalogue::ApplyThumbnailBlock(CDib& thumbnail, CMemFileBuffer& block)
{
    ::ApplyThumbnailBlock(thumbnail, block, Palette());
    thumbnail.SetShowSaturation(ShowSaturation(), PaletteKind() == 2);
}

std::unique_ptr<CDib> CVideoCatalogue::MakeThumbnail(const QString& imagePath, bool rebuild)
{
    auto dib = std::make_unique<CDib>();
    dib->SetShowSaturation(ShowSaturation(), PaletteKind() == 2);
    CMemFileBuffer block;
    // The null is still added to the thumbnail list by the callers. It holds the slot, so the
    // thumbnails after it stay with their own images.
    if (!LoadThumbnail(*dib, imagePath, block, rebuild, false))
        return nullptr;
    // The block filled by the load is applied last, once the span has been checked.
    EnsureMinimumSpan(*dib);
    ApplyThumbnailBlock(*dib, block);
    return dib;
}

void CVideoCatalogue::ReloadVisible()
{
    ShowFrom(0);
}

// The slots show the images from scroll + 1 on; an image without a thumbnail
// leaves its slot empty.
void CVideoCatalogue::ShowFrom(int scroll)
{
    // Keeps the last slots filled: with kSlots + 3 images the scroll position lies within 0 to 3,
    // and with fewer images than slots it is 0.
    scroll = std::clamp(scroll, 0, std::max(0, m_images.GetCount() - kSlots));
    m_thumbnails.RemoveAll();
    m_scroll = scroll;
    for (int k = 1; k <= kSlots; ++k)
        if (const CImageCapture* image = m_images.GetAt(scroll + k))
            m_thumbnails.AddTail(MakeThumbnail(image->GetPath(), false));
    ShowArrows();
    RedrawThumbnails();
}

void CVideoCatalogue::RedrawThumbnails()
{
    if (!GetSafeHwnd())
        return;
    for (const CRect& slot : m_slots) {
        CRect area = slot;
        // OnPaint writes the image number below the slot, so that strip has to be repainted too.
        area.bottom += 20;
        InvalidateRect(&area, TRUE);
    }
}

void CVideoCatalogue::ShowArrows()
{
    if (!GetSafeHwnd())
        return;
    // Depends on the number of images alone; the arrows stay visible at either end of the series.
    const int show = m_images.GetCount() >= 5 ? SW_SHOW : SW_HIDE;
    ShowWindowIfChanged(&m_btnBack, show);
    ShowWindowIfChanged(&m_btnForward, show);
}

// ---------------------------------------------------------------- scrolling and opening

void CVideoCatalogue::ScrollNext()
{
    // Does not test m_locked, because AddCapture scrolls through here while a series is running.
    // The test for the user's click is in OnCommand.
    oz::CWaitCursor wait;
    if (const CImageCapture* image = m_images.GetAt(m_scroll + kSlots + 1)) {
        // During an acquisition the thumbnail is rebuilt, as one left on disk under the same name
        // may belong to an earlier image.
        const bool running = Env().acquisitionRunning && Env().acquisitionRunning(View());
        m_thumbnails.AddTail(MakeThumbnail(image->GetPath(), running));
        // The first thumbnail drops out as the new one enters, keeping the list in step with the
        // increased scroll position.
        if (m_thumbnails.GetCount() > kSlots)
            m_thumbnails.RemoveAt(1);
        ++m_scroll;
    }
    RedrawThumbnails();
}

void CVideoCatalogue::OnPrevious()
{
    if (m_locked || m_scroll == 0)
        return;
    oz::CWaitCursor wait;
    // The image just before the first slot has number m_scroll. At scroll 3 the slots start with
    // image 4, so image 3 comes in and the scroll becomes 2.
    if (const CImageCapture* image = m_images.GetAt(m_scroll)) {
        m_thumbnails.AddHead(MakeThumbnail(image->GetPath(), false));
        if (m_thumbnails.GetCount() > kSlots)
            m_thumbnails.RemoveAt(m_thumbnails.GetCount());
        --m_scroll;
    }
    RedrawThumbnails();
}

void CVideoCatalogue::OpenImage(const CImageCapture& image)
{
    if (Env().markCatalogueOpen)
        Env().markCatalogueOpen();
    oz::CWaitCursor wait;
    if (Env().openImage)
        Env().openImage(View(), image.GetPath());
}

void CVideoCatalogue::OnLButtonUp(UINT nFlags, CPoint point)
{
    // A click opens nothing while locked, but the base class still receives it.
    if (!m_locked) {
        for (int k = 0; k < kSlots; ++k) {
            if (!m_slots[size_t(k)].PtInRect(point))
                continue;
            if (const CImageCapture* image = m_images.GetAt(m_scroll + k + 1))
                OpenImage(*image);
            break;
        }
    }
    CBDialog::OnLButtonUp(nFlags, point);
}

void CVideoCatalogue::OpenLastImage()
{
    if (const CImageCapture* image = m_images.GetAt(m_images.GetCount()))
        OpenImage(*image);
}

void CVideoCatalogue::OpenSelected()
{
    if (m_kinetics && m_kinetics->GetSafeHwnd()) {
        const int selected = m_kinetics->GetSelected();
        // A reference into the chart, so CloseKinetics may only run after its last use.
        const KineticsData& data = m_kinetics->GetData();
        // The chart counts from 0, the list from 1. The path is compared as well, because the list
        // may have changed since the chart was computed.
        if (selected >= 0 && selected < data.Count())
            if (const CImageCapture* image = m_images.GetAt(selected + 1); image && image->GetPath() == data.names[selected])
                OpenImage(*image);
    }
    CloseKinetics();
}

BOOL CVideoCatalogue::RenameSeriesFile(const QString& from, const QString& to)
{
    // The disk comes first: if the rename fails, the list still matches the files.
    if (!QFile::rename(from, to))
        return FALSE;
    // The list keeps its order by name: the image goes in again under the new one.
    for (int i = 1; i <= m_images.GetCount(); ++i) {
        const CImageCapture* image = m_images.GetAt(i);
        if (image->GetPath() != from)
            continue;
        // Copies all entries, since changing a path in place would leave the sorted list out of
        // order. The grey range measured earlier is carried over, so no image has to be read for
        // it again.
        std::vector<std::unique_ptr<CImageCapture>> kept;
        for (int j = 1; j <= m_images.GetCount(); ++j) {
            const CImageCapture* c = m_images.GetAt(j);
            kept.push_back(std::make_unique<CImageCapture>(c->GetPath() == from ? to : c->GetPath(),
                                                           c->GetDisplayLow(), c->GetDisplayHigh(), c->GetGreyScale()));
        }
        m_images.RemoveAll();
        for (auto& c : kept)
            m_images.InsertSorted(std::move(c));
        // Thumbnails are rebuilt at the same scroll position, because the renamed image may have
        // moved to another slot.
        ShowFrom(m_scroll);
        break;
    }
    return TRUE;
}

// ---------------------------------------------------------------- a series from disk

void CVideoCatalogue::OnOpenCatalogue()
{
    // Refused while a series is running, while the area tracker is shown, or while the chart is
    // visible.
    if (m_locked || (Env().areaTrackerShown && Env().areaTrackerShown(View())) ||
        (m_kinetics && m_kinetics->GetSafeHwnd() && m_kinetics->IsWindowVisible()))
        return;
    const bool audit = AuditMode();
    oz::CFileDialogRequest request;
    request.open = true;
    request.filter = oz::toolkit::LoadText(audit ? 387 : 549);
    request.defaultExt = audit ? QStringLiteral("cfr") : QStringLiteral("Tif");
    request.initialFolder = SaveFolder();
    oz::CFileDialogAnswer answer;
    if (!oz::CommonDialogService().File(request, answer) || answer.paths.isEmpty())
        return;
    // Emptied only after a file has been chosen, so cancelling the dialog keeps the current
    // series.
    EmptyLists();
    if (Env().redrawView)
        Env().redrawView(View());
    SeriesPatternFromChosenFile(answer.paths.first(), m_pattern, m_folder);
    LoadSeriesFromPattern(nullptr);
    // Makes a later CreateModeless skip the serial mode checks, which do not concern a series from
    // disk.
    m_openedFromFile = true;
    if (Env().rememberLastFolder)
        Env().rememberLastFolder(m_folder);
    ReloadVisible();
    // Decides by the first image of the list, so it has to follow the loading.
    UpdateKineticsButton(true);
}

void CVideoCatalogue::ToggleSummed()
{
    if (m_locked || m_pendingToggle) {
        // Done when the view adds its next image.
        m_pendingToggle = true;
        // The box already shows the coming state, while m_summed keeps the old one until Refresh
        // carries out the change.
        if (GetSafeHwnd())
            CheckDlgButton(IDC_SUMMED, m_summed ? BST_UNCHECKED : BST_CHECKED);
    } else {
        // Changed before the reload, which searches for summed or single files according to it.
        m_summed = !m_summed;
        oz::CWaitCursor wait;
        EmptyLists();
        LoadSeriesFromPattern(nullptr);
        ReloadVisible();
        SetSummedCheck();
    }
    // The kinetics chart is for single images only. While a toggle is waiting, m_summed is still
    // the old value and the button follows that.
    EnableKinetics(!m_summed);
    if (m_summed)
        CloseKinetics();
}

void CVideoCatalogue::SetSummedCheck()
{
    if (GetSafeHwnd())
        CheckDlgButton(IDC_SUMMED, m_summed ? BST_CHECKED : BST_UNCHECKED);
}

void CVideoCatalogue::EnableKinetics(bool enable)
{
    if (CWnd* button = GetSafeHwnd() ? GetDlgItem(IDC_KINETICS) : nullptr)
        button->EnableWindow(enable ? TRUE : FALSE);
}

void CVideoCatalogue::ShowSummedControls(bool show)
{
    if (!GetSafeHwnd())
        return;
    ShowItem(*this, IDC_SUMMED, show);
    ShowItem(*this, IDC_SUMMED_LABEL, show);
}

// ---------------------------------------------------------------- kinetics

void CVideoCatalogue::UpdateKineticsButton(bool fromCatalogue)
{
    if (!GetSafeHwnd())
        return;
    // For other cameras the button is hidden and the summed controls are left as they are.
    if (!PanelHost().IsCameraType12()) {
        ShowItem(*this, IDC_KINETICS, false);
        return;
    }
    bool show = false;
    if (fromCatalogue) {
        if (const CImageCapture* first = m_images.GetAt(1)) {
            // Without the hook the code is -1, which hides the button.
            const int code = Env().imageKindCode ? Env().imageKindCode(first->GetPath()) : -1;
            show = code == 2 || code == 3;
        }
    } else {
        const int mode = SerialMode();
        show = mode == 1 || mode == 2;
    }
    ShowItem(*this, IDC_KINETICS, show);
    if (!show)
        CloseKinetics();
    // Applies whether or not the kinetics button is shown; CreateModeless may hide these controls
    // again afterwards.
    ShowSummedControls(true);
}

void CVideoCatalogue::CloseKinetics()
{
    // The window goes before the object that serves it. Repeated calls do nothing more, which
    // matters because OnDestroy and the destructor both come here.
    if (m_kinetics) {
        if (m_kinetics->GetSafeHwnd())
            m_kinetics->DestroyWindow();
        m_kinetics.reset();
    }
}

void CVideoCatalogue::OnShowKinetics()
{
    if (Env().areaTrackerShown && Env().areaTrackerShown(View()))
        return;
    // Works as a switch: a visible chart is closed and that is all, while a hidden one is replaced
    // by a new chart.
    if (m_kinetics && m_kinetics->GetSafeHwnd()) {
        const bool visible = m_kinetics->IsWindowVisible();
        CloseKinetics();
        if (visible)
            return;
    }
    CloseKinetics();
    m_kinetics = std::make_unique<CVideoKinetics>(View());
    // Computed before the window is created, so the chart has its data from its first painting.
    ComputeKinetics();
    if (!m_kinetics->Create(View(), View())) {
        // Dropping the object lets the other methods see that there is no chart.
        m_kinetics.reset();
        return;
    }
    // Above the catalogue, its left edge at the back arrow's.
    CRect chart, back, me;
    m_kinetics->GetWindowRect(&chart);
    m_btnBack.GetWindowRect(&back);
    GetWindowRect(&me);
    // The chart's bottom edge meets the catalogue's top: with the top at 600 and a chart 200 high,
    // it starts at 400.
    m_kinetics->SetWindowPos(nullptr, back.left, me.top - chart.Height(), chart.Width(), chart.Height(),
                             SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void CVideoCatalogue::ComputeKinetics()
{
    if (!m_kinetics)
        return;
    const int count = m_images.GetCount();
    // The values are computed even before the dialog's controls exist; just the progress display
    // is left out.
    const bool progress = m_progress.GetSafeHwnd() != nullptr;
    if (progress) {
        m_progress.SetRange32(0, count);
        m_progress.ShowWindow(SW_SHOW);
    }
    oz::CWaitCursor wait;
    int done = 0;
    // The callback supplies the value for one path and moves the bar on. Its pause of 20
    // milliseconds adds about a second over 50 calls.
    const KineticsData data = ComputeKineticsData(m_images, [&](const QString& path) -> int64_t {
        if (progress) {
            m_progress.SetPos(++done);
            // Paints the bar at once, since this loop handles no messages that would repaint it.
            m_progress.UpdateWindow();
        }
        ::Sleep(20);
        // Without the hook the value is 0.
        return Env().exposureValue ? Env().exposureValue(path) : 0;
    });
    if (progress)
        m_progress.ShowWindow(SW_HIDE);
    m_kinetics->SetData(data.values, data.times, data.names);
}

// ---------------------------------------------------------------- painting and commands

void CVideoCatalogue::OnPaint()
{
    CPaintDC dc(this);
    // The previous font, pen and brush are kept and selected again later, because the DC must not
    // be left holding this dialog's own objects.
    CFont* oldFont = dc.SelectObject(GetFont());
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(255, 255, 255));
    const int best = m_images.GetBest();
    for (int k = 0; k < kSlots; ++k) {
        const CRect& slot = m_slots[size_t(k)];
        if (CDib* thumbnail = m_thumbnails.GetAt(k + 1))
            thumbnail->Paint(&dc, QRect(slot.left, slot.top, slot.Width(), slot.Height()), false);
        // A slot past the end of the series gets neither bar nor number. An image whose thumbnail
        // is missing still gets both.
        const CImageCapture* image = m_images.GetAt(m_scroll + k + 1);
        if (!image)
            continue;
        // GetBest counts from 0, like m_scroll + k, so no 1 is added here.
        const bool highlighted = best == m_scroll + k;
        CPen* oldPen = dc.SelectObject(highlighted ? &m_bestPen : &m_normalPen);
        // The null brush leaves the frame hollow, with the thumbnail visible through it.
        CGdiObject* oldBrush = dc.SelectStockObject(NULL_BRUSH);
        dc.Rectangle(slot.left + 5, slot.top + 5, slot.left + 15, slot.bottom - 5);
        const uint32_t scale = uint32_t(image->GetGreyScale());
        // A scale of 0 would divide by zero below, so only the empty frame is drawn.
        if (scale > 0) {
            // With a slot 138 high and a scale of 4096 the factor is 128 / 4096 = 1/32. A range of
            // 1024 to 3072 then gives a bar that starts 32 pixels above the frame's bottom and is
            // 64 pixels high.
            const double factor = double(slot.Height() - 10) / double(scale);
            const int low = std::clamp(image->GetDisplayLow(), 0, int(scale));
            // The lower limit is low, so a reversed range gives a bar of no height instead of one
            // drawn upside down.
            const int high = std::clamp(image->GetDisplayHigh(), low, int(scale));
            dc.SelectObject(highlighted ? &m_bestBrush : &m_normalBrush);
            const int foot = slot.bottom - 5 - int(factor * low);
            const int head = slot.bottom - 5 - int(factor * low) - int(factor * (high - low));
            dc.Rectangle(slot.left + 5, head, slot.left + 15, foot);
        }
        if (oldBrush)
            dc.SelectObject(static_cast<CBrush*>(oldBrush));
        dc.SelectObject(oldPen);
        const QString number = QString::number(m_scroll + k + 1);
        const CSize size = dc.GetTextExtent(number);
        // Centred under the slot, partly below its edge; RedrawThumbnails includes this strip in
        // the area it repaints.
        dc.TextOut(slot.left + (slot.Width() - size.cx) / 2, slot.bottom - 5 + size.cy / 2, number);
    }
    dc.SelectObject(oldFont);
}

void CVideoCatalogue::OnDestroy()
{
    // The chart is a separate window placed above this one, so it is closed along with the
    // catalogue.
    CloseKinetics();
    CBDialog::OnDestroy();
}

BOOL CVideoCatalogue::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The low word holds the control's id. Arrows, check box and label all arrive here, and
    // commands not handled go to the base class.
    switch (int(LOWORD(wParam))) {
    case IDC_OPEN: OnOpenCatalogue(); return TRUE;
    case IDC_BACK: OnPrevious(); return TRUE;
    case IDC_FORWARD:
        // The lock is tested here because ScrollNext leaves it to its caller, unlike OnPrevious.
        if (!m_locked)
            ScrollNext();
        return TRUE;
    case IDC_SUMMED:
    case IDC_SUMMED_LABEL: ToggleSummed(); return TRUE;
    case IDC_KINETICS: OnShowKinetics(); return TRUE;
    default: break;
    }
    return CBDialog::OnCommand(wParam, lParam);
}
