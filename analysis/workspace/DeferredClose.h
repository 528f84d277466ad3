#pragma once
// A side dialog closed by its own button: the button's click is still on the
// stack when the window hears of it, so the dialog is hidden and its pointer
// cleared at once, and it is destroyed once the click has returned.
#include "analysis/workspace/FormImageView.h"

#include <QTimer>

namespace lanix {

template <class T>
void CloseDialogLater(T*& dialog)
{
    T* closing = dialog;
    dialog = nullptr;
    if (!closing)
        return;
    if (closing->GetSafeHwnd())
        closing->ShowWindow(SW_HIDE);
    QTimer::singleShot(0, [closing] {
        T* gone = closing;
        DeleteDialog(gone);
    });
}

} // namespace lanix
