#include "analysis/mw/MwPageControls.h"

#include "acquisition/ui/ButtonST.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "analysis/workspace/FunctionDialog.h"
#include "platform/ui/Controls.h"

#include <algorithm>
#include <cmath>

namespace lanix {

SEditCheck CheckWholeNumber(const QString& text, bool hasRange, int32_t lower, int32_t upper, bool zeroToOne)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t == QLatin1String("-") || t == QLatin1String("+"))
        return {SEditCheck::Incomplete, 0};
    bool ok = false;
    const long long typed = t.toLongLong(&ok);
    if (!ok)
        return {SEditCheck::NotANumber, 0};
    if (zeroToOne && typed == 0)
        return {SEditCheck::Replaced, 1};
    if (hasRange && (typed < lower || typed > upper))
        return {SEditCheck::Replaced, int32_t(std::clamp<long long>(typed, lower, upper))};
    if (typed < INT32_MIN || typed > INT32_MAX)
        return {SEditCheck::NotANumber, 0};
    return {SEditCheck::Accepted, int32_t(typed)};
}

double HundredthsFor(double typed, int step, int stepSize, int limit)
{
    const double c = std::trunc(double(stepSize) * step + std::trunc(100.0 * typed));
    return std::clamp(c, 0.0, double(limit)) / 100.0;
}

double NormaliseDecimalEdit(CEdit& edit, int step, int stepSize, int limit, const char* format)
{
    const QString typed = edit.GetWindowText();
    bool ok = false;
    double v = typed.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        v = 0.0;
    const double value = HundredthsFor(v, step, stepSize, limit);
    const QString text = QString::asprintf(format, value);
    if (text != typed)
        edit.SetWindowText(text);
    const int dot = int(text.indexOf(QLatin1Char('.')));
    edit.SetSel(dot, dot);
    return value;
}

bool IsButtonChecked(const CWnd* dialog, UINT id)
{
    const auto* b = dialog && dialog->GetSafeHwnd() ? dynamic_cast<const CButton*>(dialog->GetDlgItem(int(id))) : nullptr;
    return b && b->GetCheck() == BST_CHECKED;
}

void CheckButton(CWnd* dialog, UINT id, bool on)
{
    if (auto* b = dialog && dialog->GetSafeHwnd() ? dynamic_cast<CButton*>(dialog->GetDlgItem(int(id))) : nullptr)
        b->SetCheck(on ? BST_CHECKED : BST_UNCHECKED);
}

void SendPageAction(CFunctionDialog& page, LPARAM word, int pageOffset)
{
    if (CWnd* owner = page.GetParent())
        owner->SendMessage(CFunctionDialog::kNotify,
                           WPARAM((uint32_t(page.GetNotifyGroup()) << 16) | uint32_t(page.GetPageNumber() + pageOffset)),
                           word);
}

bool HandleActionButton(CFunctionDialog& page, UINT id, const std::array<UINT, 5>& ids,
                        const SPageActionButtons& buttons)
{
    for (int n = 0; n < 5; ++n) {
        const SPageActionButton& b = buttons[size_t(n)];
        if (!id || ids[size_t(n)] != id || b.kind == SPageActionButton::None)
            continue;
        const LPARAM word = LPARAM(uint32_t(b.code) << 16);
        switch (b.kind) {
        case SPageActionButton::Toggle:
            page.SetActionActive(n, !page.IsActionActive(n));
            SendPageAction(page, word);
            break;
        case SPageActionButton::Modal:
            page.SetActionActive(n, true);
            SendPageAction(page, word);
            page.SetActionActive(n, false);
            break;
        case SPageActionButton::Save: {
            // Opening sends the save; a click on the open button only closes it.
            const bool open = !page.IsActionActive(n);
            page.SetActionActive(n, open);
            if (open)
                SendPageAction(page, word);
            break;
        }
        case SPageActionButton::None: break;
        }
        return true;
    }
    return false;
}

void StyleAsNavigationButton(CButtonST& button)
{
    constexpr uint32_t kNavigationHot = 476;   // DEF_COLOR_NAVIG_BUTTON_HOT
    constexpr uint32_t kNavigation = 475;      // DEF_COLOR_NAVIG_BUTTON
    constexpr COLORREF kMagenta = RGB(255, 0, 255);
    if (!button.GetSafeHwnd())
        return;
    button.SetBitmaps(233, kMagenta, 231, kMagenta);
    button.SetCaptionOverFace(true);
    button.SizeToContent();
    button.SetNoBorder(true);
    button.DrawBorder(FALSE, FALSE);
    button.DrawTransparent(FALSE);
    button.SetTransparentBackground(true);
    button.SetColor(CButtonST::BTNST_COLOR_FG_IN, oz::toolkit::SkinColour(kNavigationHot), FALSE);
    button.SetColor(CButtonST::BTNST_COLOR_FG_OUT, oz::toolkit::SkinColour(kNavigation), FALSE);
}

} // namespace lanix
