// The function panel's tabs and steps: which page belongs to which tab and
// step, when a tab or step may be entered, and what the tabs, the step buttons
// and the pages' Back and Next do.
#include "acquisition/ui/ToolkitEnv.h"
#include "analysis/workspace/FunctionDialog.h"
#include "analysis/workspace/FunctionsFormView.h"
#include "analysis/shell/GelmoraApp.h"

#include "acquisition/ui/BaseDialog.h"
#include "platform/gdi/Dc.h"

namespace lanix {

namespace {

constexpr UINT kFirstHover = 205, kFirstNormal = 206, kStepHover = 207, kStepNormal = 208;
constexpr uint32_t kStdText = 526;      // IDR_DEF_STD_TEXTCOLOR
constexpr uint32_t kCurrentText = 547;  // IDR_TEXTBUTTON
constexpr COLORREF kMagenta = RGB(255, 0, 255);

struct SStepTexts
{
    uint8_t count;
    std::array<uint32_t, 3> texts;   // 0: no text
};

// The step buttons of a tab of a panel kind; false when the kind has no such tab.
bool StepTextsOf(uint8_t kind, uint8_t tab, SStepTexts& out)
{
    if (kind == 0) {
        switch (tab) {
        case 1: out = {3, {146, 151, 156}}; return true;
        case 2: out = {3, {158, 159, 160}}; return true;
        case 3: out = {3, {201, 202, 203}}; return true;
        case 6: out = {1, {0, 0, 0}}; return true;
        default: return false;
        }
    }
    if (kind <= 3) {
        // The plate grid's first step is its grid; the quantification tab
        // leads on to the calibration curve.
        switch (tab) {
        case 1: out = {3, {kind == 3 ? 318u : 312u, 315, 316}}; return true;
        case 2: out = {2, {317, 319, 0}}; return true;
        default: return false;
        }
    }
    switch (tab) {
    case 1: out = {1, {335, 0, 0}}; return true;
    case 2: out = {0, {0, 0, 0}}; return true;
    case 4: out = {1, {0, 0, 0}}; return true;
    default: return false;
    }
}

// The text padded with trailing blanks until it is at least 140 pixels wide in the button's font.
QString PadToWidth(const CWnd& button, const QString& text)
{
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    if (CFont* f = button.GetFont())
        dc.SelectObject(f);
    QString padded = text;
    for (int guard = 0; guard < 200 && dc.GetTextExtent(padded).cx < 140; ++guard)
        padded += QLatin1Char(' ');
    return padded;
}

} // namespace

// ================================================================ tables

int CFunctionsFormView::PageSlotOf(uint8_t tab, uint8_t step) const
{
    if (tab == HomeTab())
        return 18;
    const uint8_t kind = m_nPanelKind;
    if (kind == 0) {
        if (tab == 1 && step <= 2)
            return step == 2 && IsDistanceMode() ? 6 : step;
        if (tab == 2 && step <= 2)
            return 3 + step;
        if (tab == 3 && step <= 4)
            return 7 + step;
        return -1;
    }
    if (kind <= 3) {
        if (tab == 1 && step == 0)
            return kind == 3 ? 13 : 12;
        if (tab == 1 && step <= 2)
            return 6 + step;
        if (tab == 2 && step <= 2)
            return 9 + step;
        return -1;
    }
    if (tab == 1 && step <= 2)
        return 14 + step;
    if (tab == 2 && step == 0)
        return 17;
    return -1;
}

uint8_t CFunctionsFormView::TabNumberAt(int index) const
{
    switch (index) {
    case 0: return 1;
    case 1: return 2;
    case 2: return HomeTab();
    default: return 0;
    }
}

int CFunctionsFormView::TabIndexOf(uint8_t tab) const
{
    if (tab == 1 || tab == 2)
        return tab - 1;
    if (tab == 3 || tab == HomeTab())
        return 2;
    return -1;
}

// ================================================================ step buttons

void CFunctionsFormView::SetStepButtonTextColour(int button, uint32_t colourEntry)
{
    CButtonST& b = m_stepButtons[size_t(button)];
    const COLORREF colour = oz::toolkit::SkinColour(colourEntry);
    for (int i : {CButtonST::BTNST_COLOR_FG_IN, CButtonST::BTNST_COLOR_FG_OUT, CButtonST::BTNST_COLOR_FG_FOCUS})
        b.SetColor(i, colour, FALSE);
    if (b.GetSafeHwnd())
        b.Invalidate();
}

void CFunctionsFormView::ResetStepButtonLook(int button)
{
    CButtonST& b = m_stepButtons[size_t(button)];
    if (button == 0)
        b.SetBitmaps(kFirstHover, kMagenta, kFirstNormal, kMagenta);
    else
        b.SetBitmaps(kStepHover, kMagenta, kStepNormal, kMagenta);
}

void CFunctionsFormView::SetStepButtons(uint8_t tab)
{
    SStepTexts texts{};
    if (!StepTextsOf(m_nPanelKind, tab, texts))
        return;
    m_nStepCount = texts.count;
    for (int i = 0; i < 5; ++i) {
        CButtonST& b = m_stepButtons[size_t(i)];
        const uint32_t id = i < 3 ? texts.texts[size_t(i)] : 0;
        if (i < texts.count && id) {
            QString text = oz::toolkit::LoadText(id);
            if (m_nPanelKind == 0 && tab == 1 && i == 2 && IsDistanceMode()) {
                // The distance step takes the marker step's letter.
                const QString distance = oz::toolkit::LoadText(168);
                text = distance.isEmpty() || text.isEmpty() ? distance : text.left(1) + distance.mid(1);
            }
            if (b.GetSafeHwnd()) {
                b.SetWindowText(PadToWidth(b, text));
                ShowWindowIfChanged(&b, SW_SHOW);
            }
        } else {
            if (i >= texts.count)
                b.SetBitmaps(kStepHover, kMagenta, kStepNormal, kMagenta);
            ShowWindowIfChanged(&b, SW_HIDE);
        }
    }
}

// ================================================================ tab selection

void CFunctionsFormView::SelectKindTab(uint8_t tab)
{
    m_nTab = tab;
    m_stepFlags = {};
    SetStepButtons(tab);
    // The Home tab closes the program: no step of it is entered.
    if (tab != HomeTab() && m_nStep != kNoStep && m_nStep >= m_nStepCount) {
        const uint8_t v = m_nStepCount ? uint8_t(m_nStepCount - 1) : 0;
        m_nStep = v ? uint8_t(v - 1) : kNoStep;
        SelectStep(v, false, true);
    }
}

void CFunctionsFormView::SelectMwTab(uint8_t tab) { SelectKindTab(tab); }
void CFunctionsFormView::SelectOdTab(uint8_t tab) { SelectKindTab(tab); }
void CFunctionsFormView::SelectColonyTab(uint8_t tab) { SelectKindTab(tab); }

void CFunctionsFormView::UpdateTabImages(uint8_t previousTab)
{
    const int half = m_tabImages.GetImageCount() / 2;
    if (m_nTab >= 1 && m_nTab <= 3)
        m_tab.SetItemImage(m_nTab - 1, half + m_nTab - 1);
    if (previousTab >= 1 && previousTab <= 3 && previousTab != m_nTab)
        m_tab.SetItemImage(previousTab - 1, previousTab - 1);
}

void CFunctionsFormView::SelectTab(int tab)
{
    // Only the two working tabs: a stored tab number without a tab of its own
    // (3, the Home tab's place, or anything out of range) leaves the panel as it is.
    if (tab != 1 && tab != 2)
        return;
    OnTabChange(WPARAM(tab - 1));
    m_tab.SetCurSel(TabIndexOf(m_nTab));
    UpdateTabImages(0);
}

LRESULT CFunctionsFormView::OnTabChange(WPARAM index)
{
    const uint8_t n = TabNumberAt(int(index));
    if (IsCurrentPageBusy() || n == 0) {
        m_tab.SetCurSel(TabIndexOf(m_nTab));
        return 0;
    }
    // Home closes the program: a changed analysis is offered for saving
    // first, and Cancel leaves the panel as it stands.
    if (n == HomeTab()) {
        CGelmoraApp* app = GetGelmoraApp();
        if (app && !app->SaveAllModified()) {
            m_tab.SetCurSel(TabIndexOf(m_nTab));
            m_tab.Invalidate();
            return 0;
        }
    }
    const uint8_t t0 = m_nTab, s0 = m_nStep;
    SelectKindTab(n);
    if (!CanEnterTab(n)) {
        m_tab.SetCurSel(TabIndexOf(t0));
        SelectKindTab(t0);
        if (m_nStep != s0 && s0 != kNoStep && CanEnterStep(t0, s0))
            SelectStep(s0, true, true);
        return 0;
    }
    UpdateTabImages(t0);
    if (n == HomeTab()) {
        if (CWnd* main = GetMainWindow())
            main->PostMessage(WM_CLOSE);
    } else if (m_nPanelKind == 0 && n == 1) {
        SelectStep(2, true, true);
    } else {
        SelectStep(0, true, true);
    }
    return 0;
}

// ================================================================ steps

bool CFunctionsFormView::IsCurrentPageBusy() const
{
    const int slot = PageSlotOf(m_nTab, m_nStep);
    const CFunctionDialog* page = GetPage(slot);
    if (!page)
        return false;
    if (slot == 3)
        return page->IsActionActive(0) || page->IsActionActive(2) || page->IsActionActive(3);
    if (slot == 9) {
        if (page->IsActionActive(0) || page->IsActionActive(1))
            return false;
        return page->IsAnyActionActive();
    }
    return page->IsAnyActionActive();
}

bool CFunctionsFormView::CanEnterStep(uint8_t tab, uint8_t step) const
{
    if (m_nStep == kNoStep)
        return true;
    if (IsCurrentPageBusy())
        return false;
    return IsStepAvailable(tab, step);
}

bool CFunctionsFormView::CanEnterTab(uint8_t tab) const
{
    if (m_nStep == kNoStep)
        return true;
    if (m_nPanelKind == 4 && m_nStepCount == 0)
        return true;
    if (IsCurrentPageBusy())
        return false;
    for (uint8_t i = 0; i < m_nStepCount; ++i)
        if (IsStepAvailable(tab, i))
            return true;
    return false;
}

bool CFunctionsFormView::SelectStep(uint8_t step, bool forced, bool show)
{
    if (step == m_nStep && !forced)
        return true;
    if (!CanEnterStep(m_nTab, step))
        return false;
    if (m_nStep < 5) {
        for (int i = 0; i < 5; ++i)
            SetStepButtonTextColour(i, kStdText);
        m_stepFlags[m_nStep] = 0;
        ResetStepButtonLook(m_nStep);
    }
    if (step < 5) {
        m_stepFlags[step] = 1;
        const UINT hover = step == 0 ? kFirstHover : kStepHover;
        m_stepButtons[step].SetBitmaps(hover, kMagenta, hover, kMagenta);
    }
    m_nStep = step;
    if (step < 5)
        SetStepButtonTextColour(step, kCurrentText);
    if (show)
        ShowCurrentPage();
    return true;
}

bool CFunctionsFormView::SelectStepNumber(uint8_t number)
{
    if (number == 0 || number > 5)
        return false;   // no such step (a damaged stored step number)
    return SelectStep(uint8_t(number - 1), false, true);
}

void CFunctionsFormView::ShowCurrentPage()
{
    const int current = PageSlotOf(m_nTab, m_nStep);
    for (int slot = 0; slot < kSlotCount; ++slot)
        if (CFunctionDialog* page = GetPage(slot); page && page->GetSafeHwnd())
            ShowWindowIfChanged(page, slot == current ? SW_SHOW : SW_HIDE);
    MarkEmptyStep(current);
    CWnd* window = GetAnalysisWindow();
    if (!window)
        return;
    if (m_nPanelKind == 0) {
        const LPARAM step = m_nTab == 1 && m_nStep == 2 && IsDistanceMode() ? 3 : m_nStep;
        window->SendMessage(kMwStep, m_nTab, step);
    } else {
        window->SendMessage(m_nPanelKind <= 3 ? kOdStep : kColonyStep, m_nTab, m_nStep);
    }
}

LRESULT CFunctionsFormView::OnNavigate(WPARAM direction)
{
    if (!CheckStepRight())
        return 0;
    const bool mw = m_nPanelKind == 0;
    if (direction == 0) {
        const bool resultsStep = mw && m_nTab == 2 && m_nStep == 0;
        // Automatic colony counting has one step button and three pages
        // (detection, data filtering, exclusion areas): Next walks them.
        const int pages = m_nPanelKind == 4 && m_nTab == 1 ? 3 : m_nStepCount;
        if (m_nStep != kNoStep && m_nStep + 1 < pages) {
            SelectStep(uint8_t(m_nStep + 1), false, true);
        } else if (m_tab.GetItemCount() > m_nTab && (mw || m_nTab < 2)) {
            // Only a molecular-weight panel has steps after its second tab.
            m_tab.SetCurSel(m_nTab);
            const uint8_t t0 = m_nTab;
            m_nTab = uint8_t(m_nTab + 1);
            UpdateTabImages(t0);
            if (mw && t0 == 1) {
                m_nStep = kNoStep;
                for (int i = 0; i < 5; ++i) {
                    m_stepButtons[size_t(i)].SetBitmaps(kStepHover, kMagenta, kStepNormal, kMagenta);
                    SetStepButtonTextColour(i, kStdText);
                }
            }
            SelectKindTab(m_nTab);
            if (m_nStep != 0) {
                if (CanEnterStep(m_nTab, 0)) {
                    SelectStep(0, false, true);
                } else {
                    // Step 0 of the next tab is closed: back to where the user can work.
                    m_nStep = 0;
                    PostMessage(kNavigate, 1, 0);
                }
            }
            if (resultsStep) {
                m_bSuppressRecord = 1;
                PostMessage(kNavigate, 0, 0);
                PostMessage(kNavigate, 0, 0);
            }
        }
    } else if (direction == 1) {
        if (mw && m_nTab == 1 && m_nStep == 3 && CanEnterStep(1, 2))
            SelectStep(2, false, true);
        if (m_nStep != kNoStep && m_nStep > 0) {
            SelectStep(uint8_t(m_nStep - 1), false, true);
        } else if (m_nStep == 0 && m_nTab > 1) {
            const uint8_t t0 = m_nTab;
            m_nTab = uint8_t(m_nTab - 1);
            m_tab.SetCurSel(m_nTab - 1);
            UpdateTabImages(t0);
            SelectKindTab(m_nTab);
            // The landing step is entered even when its number equals the
            // step left on the other tab, so the page and the notice follow.
            const uint8_t pages = m_nPanelKind == 4 && m_nTab == 1 ? 3 : m_nStepCount;
            const uint8_t last = mw ? (m_nTab == 1 ? 2 : 0) : uint8_t(pages ? pages - 1 : 0);
            SelectStep(last, true, true);
        }
    }
    SetFocus();
    return 0;
}

} // namespace lanix
