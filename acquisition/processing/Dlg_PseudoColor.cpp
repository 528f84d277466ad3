#include "acquisition/processing/Dlg_PseudoColor.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_DYNAMIC(CDlg_PseudoColor, CBDialog)

CDlg_PseudoColor::CDlg_PseudoColor(int minimum, int maximum, bool numberedCopies, CWnd* pParent)
    : CBDialog(IDD, pParent), m_minimum(minimum), m_maximum(maximum), m_numbered(numberedCopies)
{
    LoadWorkingDesign(true, -1);
    m_defaultShown = false;
}

CDlg_PseudoColor::~CDlg_PseudoColor() = default;

BOOL CDlg_PseudoColor::OnInitDialog()
{
    CBDialog::OnInitDialog();
    if (m_loadDefault)
        LoadWorkingDesign(true, m_pegLevel);
    return TRUE;
}

void CDlg_PseudoColor::LoadWorkingDesign(bool, int pegLevel)
{
    // The default design: red at the start, yellow-green at 94/255, light
    // blue at 179/255 (or at (255 - peg level) / 255), black at the end.
    struct Peg { double at; int r, g, b; };
    Peg pegs[] = {{0.0, 255, 19, 13}, {94 / 255.0, 179, 250, 48}, {179 / 255.0, 62, 168, 247}, {1.0, 0, 0, 0}};
    if (pegLevel >= 0)
        pegs[2].at = std::clamp((255 - pegLevel) / 255.0, pegs[1].at, 1.0);
    for (int i = 0; i < 256; ++i) {
        const double t = i / 255.0;
        int k = 0;
        while (k < 2 && t > pegs[k + 1].at)
            ++k;
        const double span = pegs[k + 1].at - pegs[k].at;
        const double f = span > 0 ? (t - pegs[k].at) / span : 0.0;
        auto mix = [&](int a, int b) { return uint8_t(std::lround(a + (b - a) * std::clamp(f, 0.0, 1.0))); };
        m_colours[size_t(3 * i)] = mix(pegs[k].b, pegs[k + 1].b);
        m_colours[size_t(3 * i + 1)] = mix(pegs[k].g, pegs[k + 1].g);
        m_colours[size_t(3 * i + 2)] = mix(pegs[k].r, pegs[k + 1].r);
    }
    m_defaultShown = true;
    Notify();
}

void CDlg_PseudoColor::GetColorTable(uint8_t* table, bool reverse) const
{
    for (int i = 0; i < 256; ++i) {
        const int from = reverse ? 255 - i : i;
        std::copy_n(&m_colours[size_t(3 * from)], 3, table + 3 * i);
    }
}

void CDlg_PseudoColor::SetDesignColours(const std::array<uint8_t, 768>& colours)
{
    m_colours = colours;
    m_defaultShown = false;
    Notify();
}

void CDlg_PseudoColor::Notify()
{
    if (m_pNotify && m_pNotify->GetSafeHwnd())
        m_pNotify->SendMessage(kDesignChanged, 0, 0);
}
