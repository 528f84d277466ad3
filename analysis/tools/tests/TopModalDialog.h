#pragma once
// The modal dialog that runs the innermost loop: the visible, enabled dialog
// on top, when it is of type D (null otherwise). Tests that script modal
// dialogs poll it from a timer, as CWhenModal does.
#include "platform/ui/Dialog.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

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

// Acts on a modal dialog of type D once it runs (polled from its loop).
template <class D> class CWhenModal
{
public:
    explicit CWhenModal(std::function<void(D&)> act) : m_act(std::move(act))
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (D* d = TopModalDialog<D>(); d && !done) {
                done = true;
                m_timer.stop();
                m_act(*d);
            }
        });
        m_timer.start();
    }
    bool done = false;

private:
    std::function<void(D&)> m_act;
    QTimer m_timer;
};

} // namespace lanixtest
