// Logging in under the audit mode as a user does, for the session tests of
// both programs: the users file made with the administrator's tool, the
// login request answered with the mouse or the keys, a one-time password
// replaced in the renewal request, and the audit folder verified with the
// verifier the site uses.
#pragma once

#include "acquisition/records/LoginDialogs.h"
#include "acquisition/records/LoginUsers.h"
#include "platform/settings/Folders.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/Controls.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>
#include <sodium.h>

namespace oz::test::session {

// Runs a program built beside the test program (audit-users, audit-verify)
// with the lines of its standard input; its exit status, -1 when it did not
// run to its end. What it wrote goes to output.
inline int RunBuiltTool(const QString& name, const QStringList& args, const QStringList& input = {},
                        QString* output = nullptr)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QCoreApplication::applicationDirPath() + QLatin1Char('/') + name, args);
    if (!tool.waitForStarted(30000))
        return -1;
    for (const QString& line : input)
        tool.write((line + QLatin1Char('\n')).toUtf8());
    tool.closeWriteChannel();
    if (!tool.waitForFinished(240000)) {
        tool.kill();
        tool.waitForFinished();
        return -1;
    }
    if (output)
        *output = QString::fromLocal8Bit(tool.readAll());
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

// The computer's audit configuration as the tests' sites have it: the audit
// mode on with its folder (made), and light password hashing, for the users
// tool and for the password checks of the test program.
inline void WriteAuditConfig(const QString& folder)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString config = GetFixedFolder(FixedFolder::SystemConfig);
    ASSERT_TRUE(QDir().mkpath(config));
    QFile ini(config + QStringLiteral("/audit.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[Audit]\nActive=1\nFolder=%1\nPasswordOpsLimit=%2\nPasswordMemoryKiB=%3\n")
                  .arg(folder)
                  .arg(crypto_pwhash_OPSLIMIT_MIN)
                  .arg(crypto_pwhash_MEMLIMIT_MIN / 1024)
                  .toUtf8());
    ini.close();
    passwords::SetParameters(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
}

// The drop-down list the combo box shows (a window of its own, over it).
inline CListBox* ShownDropList(CWnd* combo)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* list = dynamic_cast<CListBox*>(CWnd::FromWidget(top));
            list && top->isVisible() && top->parentWidget() == combo->GetWidget())
            return list;
    return nullptr;
}

// A click in the middle of a dialog's control.
inline void ClickControl(CDialog& dialog, int id)
{
    CWnd* control = dialog.GetDlgItem(id);
    ASSERT_NE(control, nullptr) << "control " << id;
    CRect r;
    control->GetClientRect(&r);
    CWindowDriver::Click(control, r.CenterPoint());
}

// The same click once the current step has returned: for a button that opens
// a further modal window, whose loop must not run inside the step.
inline void ClickControlLater(CDialog& dialog, int id)
{
    const HWND handle = dialog.GetSafeHwnd();
    QTimer::singleShot(0, qApp, [handle, id] {
        if (auto* d = dynamic_cast<CDialog*>(CWnd::FromHandle(handle)); d && d->IsWindowVisible())
            ClickControl(*d, id);
    });
}

// A request whose answer went wrong is cancelled (true), so that a failing
// session goes on to its end instead of waiting on the request.
inline bool CancelIfFailed(CDialog& dialog)
{
    if (!::testing::Test::HasFailure())
        return false;
    ClickControlLater(dialog, IDCANCEL);
    return true;
}

// Types into the control that has the focus.
inline void TypeHere(const QString& text)
{
    ASSERT_NE(CWnd::GetFocus(), nullptr);
    CWindowDriver::Type(CWnd::GetFocus(), text);
}

inline bool InUserField(CCFR21_LoginDlg& login)
{
    CWnd* user = login.GetDlgItem(CCFR21_LoginDlg::IDC_USER);
    CWnd* focus = CWnd::GetFocus();
    return focus && user && (focus == user || focus->GetParent() == user);
}

// The name picked in the User ID list with the mouse: the arrow drops the
// list, a click on the name's row chooses it (the focus moves on to the password).
inline void ChooseUserByMouse(CCFR21_LoginDlg& login, const QString& name)
{
    CWnd* combo = login.GetDlgItem(CCFR21_LoginDlg::IDC_USER);
    ASSERT_NE(combo, nullptr);
    CRect r;
    combo->GetClientRect(&r);
    CWindowDriver::Click(combo, CPoint(r.right - 4, r.CenterPoint().y));
    CListBox* list = ShownDropList(combo);
    ASSERT_NE(list, nullptr) << "the arrow drops the list of users";
    int row = -1;
    QStringList listed;
    for (int i = 0; i < list->GetCount(); ++i) {
        QString text;
        list->GetText(i, text);
        listed << text;
        if (row < 0 && text.compare(name, Qt::CaseInsensitive) == 0)
            row = i;
    }
    ASSERT_GE(row, 0) << name.toStdString() << " is in the list: " << listed.join(QLatin1Char(',')).toStdString();
    const int h = list->GetItemHeight();
    CWindowDriver::Click(list, CPoint(8, 2 + row * h + h / 2));
    CWindowDriver::ProcessEvents(20);
    ASSERT_EQ(login.GetDlgItemText(CCFR21_LoginDlg::IDC_USER), name);
}

// The name picked with the keys alone: Down in the User ID field takes the
// next name of the list (and the focus moves on to the password); Tab goes
// round to the field again for the next try.
inline void ChooseUserByKeys(CCFR21_LoginDlg& login, const QString& name)
{
    for (int tries = 0; tries < 12 && login.GetDlgItemText(CCFR21_LoginDlg::IDC_USER) != name; ++tries) {
        for (int tabs = 0; tabs < 8 && !InUserField(login); ++tabs)
            CWindowDriver::Key(CWnd::GetFocus(), Qt::Key_Tab);
        ASSERT_TRUE(InUserField(login)) << "Tab comes round to the User ID field";
        CWindowDriver::Key(CWnd::GetFocus(), Qt::Key_Down);
    }
    ASSERT_EQ(login.GetDlgItemText(CCFR21_LoginDlg::IDC_USER), name);
}

// A new password typed twice in the renewal request, then OK clicked.
inline void DefinePassword(CCFR21RenewPasswordDlg& renew, const QString& password)
{
    for (int id : {CCFR21RenewPasswordDlg::IDC_NEW, CCFR21RenewPasswordDlg::IDC_CONFIRM}) {
        ClickControl(renew, id);
        TypeHere(password);
    }
    ClickControl(renew, IDOK);
}

} // namespace oz::test::session
