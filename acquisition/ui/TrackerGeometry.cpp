#include "acquisition/ui/TrackerGeometry.h"

#include "platform/ui/Wnd.h"

#include <algorithm>
#include <cmath>

namespace oz::toolkit::tracker {

namespace {

int Clamp64(int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

int Trunc(double v)
{
    if (!std::isfinite(v))
        return 0;
    return int(std::clamp(v, -2147483648.0, 2147483647.0));
}

} // namespace

RECT FitRect(const RECT& r, int boundsWidth, int boundsHeight, int shiftX, int shiftY)
{
    if (r.right <= r.left || r.bottom <= r.top)
        return RECT{0, 0, 0, 0};
    const int64_t width = int64_t(r.right) - r.left, height = int64_t(r.bottom) - r.top;
    int64_t left = r.left, top = r.top;
    if (left + shiftX < kMargin)
        left = int64_t(kMargin) - shiftX;
    if (top + shiftY < kMargin)
        top = int64_t(kMargin) - shiftY;
    int64_t right = left + std::max<int64_t>(width, kMinSize);
    int64_t bottom = top + std::max<int64_t>(height, kMinSize);
    right = std::min<int64_t>(right, int64_t(boundsWidth) - kMargin);
    bottom = std::min<int64_t>(bottom, int64_t(boundsHeight) - kMargin);
    if (right + shiftX > int64_t(boundsWidth) - kMargin)
        right = int64_t(boundsWidth) - shiftX - kMargin;
    if (bottom + shiftY > int64_t(boundsHeight) - kMargin)
        bottom = int64_t(boundsHeight) - shiftY - kMargin;
    return RECT{Clamp64(left), Clamp64(top), Clamp64(right), Clamp64(bottom)};
}

void LimitMove(const RECT& r, int boundsWidth, int boundsHeight, int64_t& dx, int64_t& dy)
{
    if (r.left + dx < kMargin)
        dx = int64_t(kMargin) - r.left;
    else
        dx = std::min<int64_t>(dx, int64_t(boundsWidth) - kMargin - r.right);
    if (r.top + dy < kMargin)
        dy = int64_t(kMargin) - r.top;
    else
        dy = std::min<int64_t>(dy, int64_t(boundsHeight) - kMargin - r.bottom);
}

RECT ResizeByHandle(const RECT& r, int handle, int64_t dx, int64_t dy, int boundsWidth, int boundsHeight)
{
    int64_t l = r.left, t = r.top, rr = r.right, b = r.bottom;
    const bool left = handle == 0 || handle == 3 || handle == 5;
    const bool right = handle == 2 || handle == 4 || handle == 7;
    const bool top = handle == 0 || handle == 1 || handle == 2;
    const bool bottom = handle == 5 || handle == 6 || handle == 7;
    if (left)
        l = std::max<int64_t>(std::min<int64_t>(l + dx, rr - kMinSize), kMargin);
    if (right)
        rr = std::min<int64_t>(std::max<int64_t>(rr + dx, l + kMinSize), int64_t(boundsWidth) - kMargin);
    if (top)
        t = std::max<int64_t>(std::min<int64_t>(t + dy, b - kMinSize), kMargin);
    if (bottom)
        b = std::min<int64_t>(std::max<int64_t>(b + dy, t + kMinSize), int64_t(boundsHeight) - kMargin);
    return RECT{Clamp64(l), Clamp64(t), Clamp64(rr), Clamp64(b)};
}

double SaneZoom(double zoom) { return std::isfinite(zoom) && zoom > 0.0 && zoom < 1e6 ? zoom : 1.0; }

int ToView(int v, bool clipped, int clipOrigin, double zoom)
{
    int64_t out = v;
    if (clipped)
        out = std::max<int64_t>(out - clipOrigin, 0);
    return zoom != 1.0 ? Trunc(double(out) * zoom) : Clamp64(out);
}

int DrawnHandleHalf(double zoom) { return std::max(3, Trunc(3.0 / SaneZoom(zoom))); }

void HoldMouse(CWnd* window)
{
    if (window && !CWnd::GetCapture())
        window->SetCapture();
}

void LetMouseGo()
{
    if (CWnd::GetCapture())
        CWnd::ReleaseCapture();
}

} // namespace oz::toolkit::tracker
