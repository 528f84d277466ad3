#include "acquisition/ui/SpinEdits.h"

#include "platform/ui/DialogDefs.h"

namespace oz::toolkit {

bool StepSpinEdit(CWnd& window, UINT message, WPARAM wParam, LPARAM lParam, std::initializer_list<SSpinEdit> pairs)
{
    const auto find = [&](int spinId) -> std::pair<CSpinButtonCtrl*, CWnd*> {
        for (const SSpinEdit& p : pairs)
            if (p.spin == spinId)
                return {dynamic_cast<CSpinButtonCtrl*>(window.GetDlgItem(p.spin)), window.GetDlgItem(p.edit)};
        return {nullptr, nullptr};
    };
    if (message == WM_NOTIFY && lParam) {
        auto* nm = reinterpret_cast<NMUPDOWN*>(lParam);
        if (nm->hdr.code != UDN_DELTAPOS)
            return false;
        const auto [spin, edit] = find(int(nm->hdr.idFrom));
        if (!spin || !edit)
            return false;
        bool ok = false;
        const int shown = edit->GetWindowText().trimmed().toInt(&ok);
        if (ok) {
            spin->SetPos32(shown);
            nm->iPos = spin->GetPos32();
        }
        return false;   // the step goes on; the window may still refuse it
    }
    if (message == WM_VSCROLL && LOWORD(wParam) == SB_THUMBPOSITION && lParam) {
        CWnd* from = CWnd::FromHandle(reinterpret_cast<HWND>(lParam));
        const auto [spin, edit] = find(from ? from->GetDlgCtrlID() : -1);
        if (!spin || !edit)
            return false;
        const QString number = QString::number(spin->GetPos32());
        if (edit->GetWindowText() != number)
            edit->SetWindowText(number);
        return true;
    }
    return false;
}

} // namespace oz::toolkit
