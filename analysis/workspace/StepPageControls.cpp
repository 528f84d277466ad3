#include "analysis/workspace/StepPageControls.h"

#include "acquisition/ui/ButtonST.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/workspace/FunctionDialog.h"

namespace lanix {

void ExchangeStepControls(CFunctionDialog& page, CDataExchange* pDX, const SStepPageControls& controls)
{
    for (int n = 0; n < 5; ++n)
        if (controls.actions[size_t(n)] && page.GetDlgItem(int(controls.actions[size_t(n)])))
            DDX_Control(pDX, int(controls.actions[size_t(n)]), page.ActionButton(n));
    if (controls.back && page.GetDlgItem(int(SStepPageControls::kBack)))
        DDX_Control(pDX, int(SStepPageControls::kBack), page.NavigationButton(0));
    if (controls.next && page.GetDlgItem(int(SStepPageControls::kNext)))
        DDX_Control(pDX, int(SStepPageControls::kNext), page.NavigationButton(1));
}

void InitStepControls(CFunctionDialog& page, const SStepPageControls& controls)
{
    const auto& a = controls.actions;
    page.InitActionButtons(a[0], a[1], a[2], a[3], a[4], controls.available.data());
    page.StyleNavigationButtons((controls.back ? 1 : 0) | (controls.next ? 2 : 0));
}

void HideUncaptionedActions(CFunctionDialog& page, const SStepPageControls& controls)
{
    for (UINT id : controls.actions) {
        CWnd* button = id && page.GetSafeHwnd() ? page.GetDlgItem(int(id)) : nullptr;
        if (!button)
            continue;
        QString caption = button->GetWindowText();
        caption.remove(QLatin1Char(':'));
        if (caption.trimmed().isEmpty())
            button->ShowWindow(SW_HIDE);
    }
}

bool HandleStepCommand(CFunctionDialog& page, UINT id, const SStepPageControls& controls)
{
    CWnd* owner = page.GetParent();
    if ((controls.back && id == SStepPageControls::kBack) || (controls.next && id == SStepPageControls::kNext)) {
        if (owner)
            owner->SendMessage(CFunctionDialog::kNavigate, id == SStepPageControls::kBack ? 1 : 0, 0);
        return true;
    }
    if (controls.actions[3] && id == controls.actions[3]) {
        if (CGelmoraApp* app = GetGelmoraApp())
            app->ShowHelpTopic(page.GetHelpId() + int(page.GetTemplateId()));
        return true;
    }
    for (UINT action : controls.actions)
        if (action && id == action)
            return true;   // the least page's actions do nothing yet
    return false;
}

QString PageControlText(const CWnd* page, UINT id, const QString& fallback)
{
    const CWnd* w = page && page->GetSafeHwnd() ? page->GetDlgItem(int(id)) : nullptr;
    return w ? w->GetWindowText() : fallback;
}

bool SetPageControlText(CWnd* page, UINT id, const QString& text)
{
    CWnd* w = page && page->GetSafeHwnd() ? page->GetDlgItem(int(id)) : nullptr;
    if (!w)
        return false;
    w->SetWindowText(text);
    return true;
}

} // namespace lanix
