#include "analysis/shell/Program.h"

#include "acquisition/records/DataExchange.h"
#include "acquisition/records/LoginDialogs.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/MainFrame.h"
#include "analysis/shell/StartSwitches.h"
#include "platform/resources/Resources.h"
#include "platform/services/Services.h"
#include "platform/settings/SettingsStore.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace lanix {

int RunLanix(QApplication& qtApp, const std::function<void(CGelmoraApp&)>& started)
{
    const QStringList switches = qtApp.arguments().mid(1);
    const int result = RunLanix(qtApp, switches, started);
    if (switches.size() < kMinimumSwitchArguments) {
        // The program ended without a window, as it always does without its
        // switches; the user who started it from a shell or a menu is told why.
        std::fputs(StartSwitchesUsage().toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
        return 2;
    }
    return result;
}

int RunLanix(QApplication& qtApp, const QStringList& switches, const std::function<void(CGelmoraApp&)>& started)
{
    oz::res::SetResourceProgram(QStringLiteral("lanix"));
    CGelmoraApp app;
    app.m_arguments = switches;
    app.m_afterStartUp = [&] {
        // The hand-over block is pasted through the image records.
        InstallRecordHandOverPaste();
        oz::SetMessageBoxCaption([&app] { return app.GetProductName(); });
        CMainFrame::DefaultLoginPrompt() = [&app](QString& user, QString& password) {
            CAuditDialogPrompts prompts([&app] { return app.GetAuditFolder(); }, [] { return AfxGetMainWnd(); });
            return prompts.AskCredentials(user, password);
        };
        if (qEnvironmentVariableIsSet("OZ_QUIT_AFTER_START"))
            QTimer::singleShot(0, &qtApp, [] {
                if (CWnd* main = AfxGetMainWnd())
                    main->PostMessage(WM_CLOSE);
                else
                    QCoreApplication::quit();
            });
        if (started)
            QTimer::singleShot(0, &qtApp, [&app, started] { started(app); });
    };
    const int result = app.Run();
    QCoreApplication::removePostedEvents(&qtApp);
    return result;
}

} // namespace lanix
