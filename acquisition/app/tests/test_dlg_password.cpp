// The access-code prompt: the right code closes it with OK; a wrong one
// (also the right one with a trailing blank) is counted, refused with text
// 376 and the field emptied; Cancel leaves.
#include "acquisition/app/DlgPassword.h"
#include "platform/resources/Resources.h"
#include "platform/services/Services.h"
#include "platform/testing/ServiceDoubles.h"

#include <QTimer>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

// Without OZ_SOURCE_DIR the resources are looked for under the current directory, so the test must
// then be started from the source root.
QString Source()
{
    const char* dir = std::getenv("OZ_SOURCE_DIR");
    return dir ? QString::fromLocal8Bit(dir) : QStringLiteral(".");
}

} // namespace

TEST(DlgPassword, RightCodeOnlyAndWrongCodesCounted)
{
    oz::res::SetResourcesFolder(Source() + "/resources");
    oz::res::SetResourceProgram(QStringLiteral("ozmira"));
    auto boxes = std::make_shared<oz::test::CScriptedMessageBoxes>();
    oz::CScopedService<oz::IMessageBoxService> scoped(boxes);

    CDlgPassword dlg;
    // The comparison is exact, so the dialog must pass on the text as typed: if it trimmed the
    // blank from "7362 ", that code would be accepted and only one wrong attempt counted.
    dlg.m_checkCode = [](const QString& typed) { return typed == QLatin1String("7362"); };
    QStringList fieldAfter;
    auto type = [&](const QString& code) {
        dlg.SetDlgItemText(int(CDlgPassword::IDC_CODE), code);
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
        // The right code closes the dialog, and its field can then no longer be read; only codes
        // that leave the window open add an entry.
        if (dlg.GetSafeHwnd())
            fieldAfter << dlg.GetDlgItemText(int(CDlgPassword::IDC_CODE));
    };
    // DoModal does not return until the dialog ends, so the typing is queued beforehand and runs
    // from the dialog's own event loop, when the window already exists.
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(dlg.GetWindowText(), "Enter password");
        type(QStringLiteral("1234"));
        type(QStringLiteral("7362 "));
        type(QStringLiteral("7362"));
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_nWrongAttempts, 2);
    EXPECT_EQ(boxes->Count(376), 2);
    EXPECT_EQ(fieldAfter.mid(0, 2), (QStringList{"", ""})) << "the field is emptied after each wrong code";

    CDlgPassword cancelled;
    // This check accepts any code, so a result of IDCANCEL shows that Cancel does not go through
    // it.
    cancelled.m_checkCode = [](const QString&) { return true; };
    QTimer::singleShot(0, [&] { cancelled.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0); });
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    oz::res::SetResourcesFolder(QString());
    oz::res::SetResourceProgram(QString());
}
