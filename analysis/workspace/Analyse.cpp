/*
 * Routes the calls made on an image document to whichever of three analyses the type code selects.
 * All three objects are made in the constructor, so changing the type needs no allocation, and
 * Serialize reads the type before it picks the body to load. The optical-density kind is held
 * twice, here and in that analysis: SetOdMode copies it down and loading copies it back up.
 * Windows and images that the molecular-weight analysis needs during a call are lent to it and
 * taken away again before the call returns.
 */
#include "analysis/workspace/Analyse.h"
#include "analysis/tools/GridModel.h"

#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <algorithm>

namespace lanix {

CAnalyse::CAnalyse()
    : mw(std::make_unique<CMwAnalyse>()), od(std::make_unique<COdAnalyse>()),
      colonies(std::make_unique<CColCntAnalyse>())
{
}

// The resets fix the order mw, od, colonies; left to the members themselves, destruction would run
// the other way round.
CAnalyse::~CAnalyse()
{
    mw.reset();
    od.reset();
    colonies.reset();
}

bool CAnalyse::IsParameterFile(const QString& fileName)
{
    // Only the extension decides: a name that merely holds ".par" elsewhere
    // ("my.parts.ANA") keeps its full form.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // The dot must come after the last separator of either kind, so a folder's extension does not
    // count: in "C:\gels.par\run" the dot is at 7 and the last separator at 11, which gives false.
    // A name without a dot has dot = -1 and fails the same test.
    const qsizetype cut = std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    return dot > cut && fileName.mid(dot + 1).compare(QLatin1String("par"), Qt::CaseInsensitive) == 0;
}

void CAnalyse::Serialize(CArchive& ar)
{
    CFile* file = ar.GetFile();
    // An archive that has no file behind it takes the full form.
    Serialize(ar, file && IsParameterFile(file->GetFileName()));
}

void CAnalyse::Serialize(CArchive& ar, bool parameters)
{
    // Stays 1 for the full forms and for types without a body; only the parameter forms replace it
    // with their own result.
    lastBodyResult = 1;
    if (ar.IsStoring()) {
        ar << int32_t(1) << type;
    } else {
        int32_t version;
        ar >> version >> type;
    }
    // Types such as 0 and 1 consist of the version and type alone. This return also guarantees
    // that the default branch of the switch below means Colonies.
    if (type != MolecularWeight && type != OpticalDensity && type != Colonies)
        return;
    switch (type) {
    case MolecularWeight:
        if (parameters)
            lastBodyResult = mw->SerializeParameters(ar);
        else
            mw->Serialize(ar);
        break;
    case OpticalDensity:
        if (parameters)
            lastBodyResult = od->SerializeOdParameters(ar);
        else
            od->SerializeOd(ar);
        if (ar.IsLoading())
            odMode = od->odMode;   // the kind the analysis was stored with
        break;
    default:
        if (parameters)
            lastBodyResult = colonies->SerializeParameters(ar);
        else
            colonies->Serialize(ar);
        break;
    }
}

void CAnalyse::InitAnalysis(bool force)
{
    if (type == MolecularWeight)
        mw->InitAnalysis(force, loaded);
    else if (type == OpticalDensity)
        od->InitAnalysis(force, loaded);
    else if (type == Colonies)
        colonies->LoadDefaultTemplate(force ? 1 : 0, loaded);
}

void CAnalyse::RecomputeMatching()
{
    // A matching is recomputed only in group 2, the first one at step 2 and the second at step 3;
    // at other steps both keep their last result.
    if (type != MolecularWeight || mw->group != 2)
        return;
    if (mw->step == 2)
        mw->firstMatching.Compute(*mw, false);
    else if (mw->step == 3)
        mw->secondMatching.Compute(*mw, true);
}

void CAnalyse::SetPickMode(uint8_t flag)
{
    if (type == MolecularWeight)
        mw->SetPickMode(flag);
    else if (type == OpticalDensity)
        od->pickFlag = flag;
}

void CAnalyse::SetOdMode(int mode)
{
    // Passed on whatever the active type is, so the optical-density analysis already knows the
    // kind when it becomes active.
    odMode = mode;
    od->SetOdMode(mode);
}

void CAnalyse::Draw(CDC* dc, const RECT& view, double zoomX, double zoomY, POINT offset, bool printed)
{
    if (type == OpticalDensity)
        od->Draw(dc, view, zoomX, zoomY, offset);
    if (type == Colonies && colonies)
        colonies->DrawOverlay(dc, view, zoomX, zoomY, offset);
    if (type == MolecularWeight && mw)
        mw->Draw(dc, view, zoomX, zoomY, offset, printed);
}

void CAnalyse::GetReportSize(CDC* dc, double zoom, int& width, int& height, CDib* image,
                             const std::function<CDib*()>& turnedImage)
{
    // Cleared first, so whatever the caller passed in is not used as input, and a type without a
    // report leaves (0, 0).
    width = height = 0;
    if (type == OpticalDensity) {
        od->GetReportSize(dc, zoom, width, height);
    } else if (type == MolecularWeight && mw) {
        // The image is the caller's for this drawing only.
        mw->reportImage = image;
        mw->turnedImage = turnedImage;
        const SIZE size = mw->DrawReport(dc, POINT{0, 0});
        // Both loans end here, so a later drawing cannot reach an image that its owner has since
        // freed.
        mw->reportImage = nullptr;
        mw->turnedImage = {};
        width = size.cx;
        height = size.cy;
    }
}

bool CAnalyse::ReportKeepsScale() const
{
    return type == MolecularWeight && mw && mw->ReportIsBandMatrix();
}

void CAnalyse::GetResultTableSize(CDC* dc, CGridModel& grid, int& width, int& height)
{
    // The results are counts of grid columns and rows, not pixels.
    width = height = 0;
    if (type == MolecularWeight && mw) {
        mw->FillResultGrid(dc, grid);
        width = grid.Columns();
        height = grid.Rows();
    } else if (type == OpticalDensity) {
        od->GetResultTableSize(dc, grid, width, height);
    } else if (type == Colonies) {
        const SIZE size = colonies->FillResultGrid(grid);
        width = size.cx;
        height = size.cy;
    }
}

namespace {

// The molecular-weight handlers find the window of the event in the analysis.
template <class Handler> int WithMouseWindow(CMwAnalyse& mw, CWnd* window, Handler handler)
{
    // The previous window is put back after the handler, so the event's window does not outlast
    // the event. With a null window the handler works with the one already set.
    CWnd* const kept = mw.mouseWindow;
    if (window)
        mw.mouseWindow = window;
    const int result = handler();
    mw.mouseWindow = kept;
    return result;
}

} // namespace

int CAnalyse::OnLButtonDown(CWnd* window, int x, int y)
{
    switch (type) {
    case MolecularWeight: return WithMouseWindow(*mw, window, [&] { return mw->OnLButtonDown(x, y); });
    case OpticalDensity: return od->OnLButtonDown(window, x, y);
    case Colonies: return colonies->OnLButtonDown(window, x, y) ? 1 : 0;
    default: return 0;
    }
}

int CAnalyse::OnLButtonUp(CWnd* window, int x, int y)
{
    switch (type) {
    case MolecularWeight: return WithMouseWindow(*mw, window, [&] { return mw->OnLButtonUp(x, y); });
    case OpticalDensity: return od->OnLButtonUp(window, x, y);
    case Colonies: return colonies->OnLButtonUp(window, x, y) ? 1 : 0;
    default: return 0;
    }
}

int CAnalyse::OnMouseMove(CWnd* window, int x, int y)
{
    switch (type) {
    case MolecularWeight: return WithMouseWindow(*mw, window, [&] { return mw->OnMouseMove(x, y); });
    case OpticalDensity: return od->OnMouseMove(window, x, y);
    case Colonies: return colonies->OnMouseMove(window, x, y) ? 1 : 0;
    default: return 0;
    }
}

int CAnalyse::OnRButtonDown(int x, int y)
{
    switch (type) {
    case MolecularWeight: return mw->OnRButtonDown(x, y);
    // The qualified call runs the base class's handler on the optical-density object's own data,
    // bypassing any override in COdAnalyse.
    case OpticalDensity: return od->CMwAnalyse::OnRButtonDown(x, y); // the molecular-weight handler
    case Colonies: return colonies->OnRButtonDown(x, y);
    default: return 0;
    }
}

int CAnalyse::OnLButtonDownProfile(CWnd* window, int x, int y)
{
    switch (type) {
    case MolecularWeight: {
        // The display is the analysis's for this event only.
        mw->profileWindow = window;
        const int redraw = mw->OnLButtonDownProfile(x, y);
        // Set to null, not to an earlier value as WithMouseWindow does.
        mw->profileWindow = nullptr;
        return redraw;
    }
    case OpticalDensity: return od->OnLButtonDownProfile(window, x, y);
    default: return 0;
    }
}

int CAnalyse::OnMouseMoveProfile(CWnd* window, int x, int y)
{
    if (type != MolecularWeight)
        return 0;
    mw->profileWindow = window;
    const int redraw = mw->OnMouseMoveProfile(x, y);
    mw->profileWindow = nullptr;
    return redraw;
}

namespace {

// Enlarges the frame's rectangle by its slant, on the side towards which it leans. A horizontal
// frame from top 10 to bottom 50 with slantY = -5 covers 5 to 50; with slantY = 5 it covers 10 to
// 55.
MwRect FrameBounds(const CKDMwRectTracker& f)
{
    MwRect r = f.rect;
    if (f.horizontal)
        r.bottom += std::max<int>(f.slantY, 0), r.top += std::min<int>(f.slantY, 0);
    else
        r.right += std::max<int>(f.slantX, 0), r.left += std::min<int>(f.slantX, 0);
    return r;
}

// The box around a and b, grown by lt at the left and top and by rb at the right and bottom, then
// held within the image. In an image 300 wide, a right edge of 296 with rb = 7 becomes 303 and is
// cut to 299. The inner max keeps the upper limit at 0 for an empty image, since std::clamp
// requires limits in order.
MwRect Widened(const MwRect& a, const MwRect& b, int lt, int rb, int w, int h)
{
    MwRect r{std::min(a.left, b.left) - lt, std::min(a.top, b.top) - lt, std::max(a.right, b.right) + rb,
             std::max(a.bottom, b.bottom) + rb};
    r.left = std::clamp(r.left, 0, std::max(w - 1, 0));
    r.right = std::clamp(r.right, 0, std::max(w - 1, 0));
    r.top = std::clamp(r.top, 0, std::max(h - 1, 0));
    r.bottom = std::clamp(r.bottom, 0, std::max(h - 1, 0));
    return r;
}

} // namespace

MwRect CAnalyse::GetBoundingRect()
{
    int w = 0, h = 0;
    mw->GetImageSize(w, h);
    switch (type) {
    case MolecularWeight: {
        const MwRect frame = FrameBounds(mw->frame);
        // At group 1, step 1 the frame alone is returned, neither widened nor cut to the image.
        if (mw->group == 1 && mw->step == 1)
            return frame;
        return Widened(frame, CMwDetectParam::GetLanesRect(*mw), 6, 7, w, h);
    }
    case OpticalDensity: {
        const MwRect frame = FrameBounds(od->frame);
        // The frame counts alone only for kind 0; free-form lanes and the grid use their own area
        // even at this step.
        if (od->group == 1 && od->step == 1 && odMode == 0)
            return frame;
        // The grid, or the box of all lane rectangles.
        MwRect area;
        if (odMode == 2) {
            RECT g;
            od->rects.grid.GetBoundingRect(g);
            area = {int(g.left), int(g.top), int(g.right), int(g.bottom)};
        } else {
            area = od->rects.GetAllLanesRect(*od, odMode);
        }
        // The area is given twice because there is no second rectangle to join, so only the
        // margins and the limits take effect.
        return Widened(area, area, 12, 13, w, h);
    }
    default:
        return {};
    }
}

} // namespace lanix
