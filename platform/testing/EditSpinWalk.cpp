#include "platform/testing/EditSpinWalk.h"

#include "platform/gdi/SystemTables.h"
#include "platform/testing/WindowDriver.h"

#include <QImage>

namespace oz::test {

namespace {

void Collect(CWnd* window, std::vector<SEditSpinPair>& pairs)
{
    for (CWnd* child : window->Children()) {
        if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(child)) {
            CWnd* edit = spin->GetBuddy() ? spin->GetBuddy() : spin->GetWindow(GW_HWNDPREV);
            pairs.push_back({edit, spin});
            continue;
        }
        Collect(child, pairs);
    }
}

CPoint Centre(CWnd* wnd)
{
    CRect rc;
    wnd->GetClientRect(&rc);
    return CPoint(rc.Width() / 2, rc.Height() / 2);
}

} // namespace

std::vector<SEditSpinPair> EditSpinPairs(CWnd* window)
{
    std::vector<SEditSpinPair> pairs;
    if (window)
        Collect(window, pairs);
    return pairs;
}

SEditSpinSeen WalkToEnd(const SEditSpinPair& pair, const SEditSpinEnd& end, int toward)
{
    SEditSpinSeen seen;
    if (!pair.edit || !pair.spin)
        return seen;
    CWindowDriver::Click(pair.edit, Centre(pair.edit));
    CWindowDriver::Key(pair.edit, Qt::Key_End);
    for (qsizetype i = pair.edit->GetWindowText().size(); i > 0; --i)
        CWindowDriver::Key(pair.edit, Qt::Key_Backspace);
    CWindowDriver::Type(pair.edit, end.typed);
    seen.typedShown = pair.edit->GetWindowText();
    if (auto* edit = dynamic_cast<CEdit*>(pair.edit)) {
        int a = 0, b = 0;
        edit->GetSel(a, b);
        seen.caret = a == b ? a : -1;
    }
    CRect rc;
    pair.spin->GetClientRect(&rc);
    // The spins of both programs stand upright: the up arrow is the upper half.
    const CPoint arrow(rc.Width() / 2, toward > 0 ? rc.Height() / 4 : rc.Height() * 3 / 4);
    for (int i = 0; i < end.clicks; ++i) {
        CWindowDriver::Click(pair.spin, arrow);
        seen.steps.push_back(pair.edit->GetWindowText());
    }
    seen.end = pair.edit->GetWindowText();
    CWindowDriver::Click(pair.spin, arrow);
    seen.afterOneMore = pair.edit->GetWindowText();
    seen.steps.push_back(seen.afterOneMore);
    return seen;
}

bool SpinShowsArrows(CSpinButtonCtrl* spin)
{
    const QImage image = CWindowDriver::Capture(spin);
    const COLORREF text = GetSysColor(COLOR_BTNTEXT);
    const uint32_t ink = uint32_t(GetRValue(text)) << 16 | uint32_t(GetGValue(text)) << 8 | GetBValue(text);
    CRect rc;
    spin->GetClientRect(&rc);
    const bool horz = (spin->GetStyle() & UDS_HORZ) != 0;
    for (int half = 0; half < 2; ++half) {
        const CRect part = horz ? CRect(half * rc.Width() / 2, 0, (half + 1) * rc.Width() / 2, rc.Height())
                                : CRect(0, half * rc.Height() / 2, rc.Width(), (half + 1) * rc.Height() / 2);
        int inked = 0;
        for (int y = part.top + 2; y < part.bottom - 2; ++y)
            for (int x = part.left + 2; x < part.right - 2; ++x)
                inked += PixelAt(image, x, y) == ink ? 1 : 0;
        if (inked < 3)
            return false;
    }
    return true;
}

} // namespace oz::test
