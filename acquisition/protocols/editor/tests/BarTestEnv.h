#pragma once
// The protocol bar as an image view shows it, for the bar's tests: a view
// window with the bar along it and the exposure page installed; closing
// destroys both and takes the bar's hooks back.
#include "EditorTestEnv.h"
#include "acquisition/protocols/bar/BarHooks.h"
#include "acquisition/protocols/bar/DlgModifProtocol.h"
#include "acquisition/protocols/editor/BarPage.h"

inline bool OpenProtocolBar(CWnd& view, CDlgModifProtocol& bar)
{
    oz::protocols::InstallProtocolBarPage();
    return view.CreateEx(0, QString(), QStringLiteral("view"), WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, 1200, 800),
                         nullptr, 0) &&
           bar.CreateBar(&view);
}

inline void CloseProtocolBar(CWnd& view)
{
    view.DestroyWindow();
    oz::protocolbar::ResetEnv();
    oz::protocolbar::ResetHooks();
}
