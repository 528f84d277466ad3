#pragma once
// The modal dialog that runs the innermost loop: the visible, enabled dialog
// on top, when it is of type D (null otherwise). Tests that script modal
// dialogs poll it from a timer.
#include "platform/ui/Dialog.h"

#include <QApplication>
#include <QWidget>

namespace lanixtest {

template <class D> D* TopModalDialog()
{
    CDialog* top = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            if (auto* d = dynamic_cast<CDialog*>(CWnd::FromWidget(w)); d && d->IsWindowEnabled())
                top = d;
    return dynamic_cast<D*>(top);
}

} // namespace lanixtest
