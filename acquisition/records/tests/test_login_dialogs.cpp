// The login request, the password renewal and the password prompt: names
// from the users file, a renewal cancelled and done, a reset account that
// needs its one-time password, the renewal's refusals, the counted prompt.
#include "acquisition/records/LoginDialogs.h"

#include "acquisition/records/ActivityLog.h"
#include "acquisition/records/LoginUsers.h"

#include "ReportTestSupport.h"

#include "acquisition/tests/LoginSupport.h"

#include "platform/resources/Resources.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/Controls.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>

#include <gtest/gtest.h>

using oz::test::CWindowDriver;
using namespace rectest;
using oz::test::session::ClickControl;
using oz::test::session::ShownDropList;

namespace {

// The visible modal dialog of type D that runs the innermost loop (the last shown).
template <class D> D* Active()
{
    D* found = nullptr;
    CDialog* top = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            if (auto* d = dynamic_cast<CDialog*>(CWnd::FromWidget(w)); d && d->IsWindowEnabled()) {
                top = d;
                found = dynamic_cast<D*>(d);
            }
    return top ? found : nullptr;
}

// Steps run one after the other, each once the dialog of its type is the
// active modal one (found through the focused control). A dialog still open
// after the steps (or a step that never finds its dialog) fails the test and
// is closed, so a fault never hangs the run.
struct Script
{
    std::deque<std::function<bool()>> steps; // a step answers false to be tried again
    QTimer timer;
    int idle = 0;
    Script()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (!steps.empty() && steps.front()()) {
                steps.pop_front();
                idle = 0;
            } else if (++idle > 600) {
                ADD_FAILURE() << "a dialog stayed open";
                idle = 0;
                if (CDialog* d = Active<CDialog>())
                    d->EndDialog(IDABORT);
            }
        });
        timer.start();
    }
};

template <class D> std::function<bool()> On(std::function<void(D&)> act)
{
    return [act] {
        D* d = Active<D>();
        if (!d)
            return false;
        act(*d);
        return true;
    };
}

void Press(CDialog& d, int id) { d.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
// For a press that opens a further modal dialog: posted, so that dialog's
// loop does not run inside the script's timer.
void PressLater(CDialog& d, int id) { d.PostMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

struct LoginDialogs : ::testing::Test
{
    CReportServices services;
    CAuditFolder audit;
    std::shared_ptr<oz::test::CScriptedMessageBoxes> boxes = std::make_shared<oz::test::CScriptedMessageBoxes>();
    std::shared_ptr<oz::IMessageBoxService> previous;

    void SetUp() override
    {
        oz::res::SetResourcesFolder(qEnvironmentVariable("OZ_SOURCE_DIR") + QStringLiteral("/resources"));
        oz::res::SetResourceProgram(QStringLiteral("ozmira"));
        previous = oz::InstallMessageBoxService(boxes);
    }
    void TearDown() override { oz::InstallMessageBoxService(previous); }
    bool Verifies(const char* name, const QString& password)
    {
        CCFR21_LoginUserList list;
        return list.Load(audit.folder, false) && list.FindUser(QString::fromLatin1(name))->VerifyPassword(password);
    }
};

} // namespace

TEST_F(LoginDialogs, LoginListsTheUsersAndGivesTheTypedCredentials)
{
    ASSERT_TRUE(audit.MakeUsers({{"admin", 4}, {"jdoe", 0}}));
    CCFR21_LoginDlg dlg(audit.folder);
    dlg.m_strPreset = QStringLiteral("jdoe");
    Script script;
    script.steps = {On<CCFR21_LoginDlg>([](CCFR21_LoginDlg& d) {
                        auto* combo = static_cast<CComboBox*>(d.GetDlgItem(1225));
                        EXPECT_EQ(combo->GetCount(), 2);
                        EXPECT_EQ(d.GetDlgItemText(1225), QStringLiteral("jdoe"));
                        EXPECT_TRUE(d.GetDlgItem(1226)->GetStyle() & ES_PASSWORD);
                        d.SetDlgItemText(1225, QString());
                        Press(d, IDOK); // an empty name does nothing
                        EXPECT_TRUE(d.IsWindowVisible());
                        d.SetDlgItemText(1225, QStringLiteral("jdoe"));
                        d.SetDlgItemText(1226, QStringLiteral("secret"));
                        Press(d, IDOK);
                    })};
    EXPECT_EQ(dlg.DoModal(), IDOK);
    QString name, password;
    dlg.GetCredentials(name, password);
    EXPECT_EQ(name, QStringLiteral("jdoe"));
    EXPECT_EQ(password, QStringLiteral("secret"));
}

namespace {

int FocusId(CDialog& d)
{
    CWnd* focus = CWnd::GetFocus();
    return focus && focus->GetParent() == &d ? focus->GetDlgCtrlID() : 0;
}

} // namespace

// The user cancels the login request; an action that needs a user asks
// again, and the user logs in by keys alone: Down in the name field picks the
// first name, the password is typed, and Enter logs in.
// Then a login with the name picked from the list with the mouse.
TEST_F(LoginDialogs, ANameChosenFromTheListByMouseOrByKeysLogsInAfterACancel)
{
    ASSERT_TRUE(audit.MakeUsers({{"admin", 4}, {"otto", 0}, {"jdoe", 0}}));
    CAuditDialogPrompts prompts([this] { return audit.folder; });
    CAuditSession session(prompts);
    Script script;
    script.steps = {On<CCFR21_LoginDlg>([](CCFR21_LoginDlg& d) { ClickControl(d, IDCANCEL); })};
    EXPECT_FALSE(session.RunLoginLoop());
    EXPECT_FALSE(session.State().HasUser());

    script.steps = {On<CCFR21_LoginDlg>([](CCFR21_LoginDlg& d) {
        CWnd* combo = d.GetDlgItem(CCFR21_LoginDlg::IDC_USER);
        CWnd* focus = CWnd::GetFocus();
        ASSERT_TRUE(focus && (focus == combo || focus->GetParent() == combo)) << "the name field has the focus";
        CWindowDriver::Key(CWnd::GetFocus(), Qt::Key_Down);
        EXPECT_EQ(d.GetDlgItemText(CCFR21_LoginDlg::IDC_USER), QStringLiteral("admin"));
        ASSERT_EQ(FocusId(d), CCFR21_LoginDlg::IDC_PASSWORD);
        CWindowDriver::Type(CWnd::GetFocus(), QStringLiteral("adminpw"));
        // Enter in the password presses the default button: logged in.
        CWindowDriver::Key(CWnd::GetFocus(), Qt::Key_Return);
    })};
    EXPECT_TRUE(session.CheckUserRight(3, true)) << "the action asks for the login again";
    EXPECT_EQ(session.State().GetUserName(), QStringLiteral("admin"));
    EXPECT_TRUE(script.steps.empty());

    script.steps = {
        // The arrow of the User ID box drops the list of the folder's users.
        On<CCFR21_LoginDlg>([](CCFR21_LoginDlg& d) {
            auto* combo = static_cast<CComboBox*>(d.GetDlgItem(CCFR21_LoginDlg::IDC_USER));
            EXPECT_EQ(combo->GetStyle() & 3, CBS_DROPDOWN);
            CRect r;
            combo->GetClientRect(&r);
            CWindowDriver::Click(combo, CPoint(r.right - 4, r.CenterPoint().y));
        }),
        [] {
            CCFR21_LoginDlg* d = Active<CCFR21_LoginDlg>();
            CListBox* list = d ? ShownDropList(d->GetDlgItem(CCFR21_LoginDlg::IDC_USER)) : nullptr;
            if (!d || !list)
                return false;
            EXPECT_EQ(list->GetCount(), 3);
            QString second;
            list->GetText(1, second);
            EXPECT_EQ(second, QStringLiteral("jdoe")) << "sorted";
            const int row = list->GetItemHeight();
            CWindowDriver::Click(list, CPoint(8, row + row / 2));
            CWindowDriver::ProcessEvents(20);
            EXPECT_EQ(d->GetDlgItemText(CCFR21_LoginDlg::IDC_USER), QStringLiteral("jdoe"));
            EXPECT_EQ(FocusId(*d), CCFR21_LoginDlg::IDC_PASSWORD) << "the choice moves on to the password";
            CWindowDriver::Type(CWnd::GetFocus(), QStringLiteral("jdoepw"));
            ClickControl(*d, IDOK);
            return true;
        },
    };
    EXPECT_TRUE(session.RunLoginLoop());
    EXPECT_EQ(session.State().GetUserName(), QStringLiteral("jdoe"));
    EXPECT_TRUE(script.steps.empty());

    session.Close();
}

TEST_F(LoginDialogs, RenewalCancelledKeepsTheLoginOpenThenTheOldPasswordIsCheckedOnce)
{
    ASSERT_TRUE(audit.MakeUsers({{"admin", 4}, {"renew", 0, "", "", true}}));
    CCFR21_LoginDlg dlg(audit.folder);
    Script script;
    auto login = On<CCFR21_LoginDlg>([](CCFR21_LoginDlg& d) {
        d.SetDlgItemText(1225, QStringLiteral("renew"));
        d.SetDlgItemText(1226, QStringLiteral("renewpw"));
        PressLater(d, IDOK);
    });
    script.steps = {
        login,
        On<CCFR21RenewPasswordDlg>([](CCFR21RenewPasswordDlg& r) {
            EXPECT_TRUE(r.GetDlgItem(1228)->IsWindowEnabled());
            EXPECT_FALSE(r.GetDlgItem(IDOK)->IsWindowEnabled());
            Press(r, IDCANCEL);
        }),
        login, // still open after the cancel: OK again
        On<CCFR21RenewPasswordDlg>([this](CCFR21RenewPasswordDlg& r) {
            EXPECT_EQ(audit.CountActivity(kActRenewalNotDone), 1);
            r.SetDlgItemText(1228, QStringLiteral("wrong"));
            r.SetDlgItemText(1229, QStringLiteral("fresh-one"));
            r.SetDlgItemText(1230, QStringLiteral("fresh-one"));
            EXPECT_TRUE(r.GetDlgItem(IDOK)->IsWindowEnabled());
            Press(r, IDOK);
            EXPECT_EQ(boxes->Count(376), 1); // checked once, on OK
            EXPECT_TRUE(r.GetDlgItemText(1228).isEmpty());
            r.SetDlgItemText(1228, QStringLiteral("renewpw"));
            Press(r, IDOK);
        }),
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    QString name, password;
    dlg.GetCredentials(name, password);
    EXPECT_EQ(password, QStringLiteral("fresh-one"));
    EXPECT_TRUE(Verifies("renew", QStringLiteral("fresh-one")));
    EXPECT_EQ(audit.CountActivity(kActPasswordRenewed), 1);
}

TEST_F(LoginDialogs, AResetAccountNeedsItsOneTimePasswordBeforeDefiningANewOne)
{
    ASSERT_TRUE(audit.MakeUsers({{"admin", 4}, {"reset", 0, "", "", true, true}}));
    CCFR21_LoginDlg dlg(audit.folder);
    Script script;
    script.steps = {
        On<CCFR21_LoginDlg>([this](CCFR21_LoginDlg& d) {
            d.SetDlgItemText(1225, QStringLiteral("reset"));
            Press(d, IDOK); // the name alone is not enough
            EXPECT_EQ(boxes->Count(376), 1);
            EXPECT_TRUE(d.IsWindowVisible());
            d.SetDlgItemText(1226, QStringLiteral("resetpw"));
            PressLater(d, IDOK);
        }),
        On<CCFR21RenewPasswordDlg>([this](CCFR21RenewPasswordDlg& r) {
            EXPECT_FALSE(r.GetDlgItem(1228)->IsWindowEnabled());
            struct Case
            {
                const char* fresh;
                const char* confirm;
                UINT text;
            } cases[] = {{"abc", "abd", 381}, {"abc", "abc", 420}};
            for (const Case& c : cases) {
                r.SetDlgItemText(1229, QString::fromLatin1(c.fresh));
                r.SetDlgItemText(1230, QString::fromLatin1(c.confirm));
                Press(r, IDOK);
                EXPECT_EQ(boxes->Count(c.text), 1) << c.fresh << c.confirm;
            }
            // The one-time password is in the history: refused, and asked again.
            r.SetDlgItemText(1229, QStringLiteral("resetpw"));
            r.SetDlgItemText(1230, QStringLiteral("resetpw"));
            Press(r, IDOK);
        }),
        On<CCFR21RenewPasswordDlg>([this](CCFR21RenewPasswordDlg& r) {
            EXPECT_EQ(boxes->Count(380), 1);
            r.SetDlgItemText(1229, QStringLiteral("own-secret"));
            r.SetDlgItemText(1230, QStringLiteral("own-secret"));
            Press(r, IDOK);
        }),
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    QString name, password;
    dlg.GetCredentials(name, password);
    EXPECT_EQ(password, QStringLiteral("own-secret"));
    EXPECT_TRUE(Verifies("reset", QStringLiteral("own-secret")));
    EXPECT_FALSE(Verifies("reset", QStringLiteral("resetpw")));
}

TEST_F(LoginDialogs, PasswordPromptCountsFailuresAndStaysOpen)
{
    ASSERT_TRUE(audit.MakeUsers({{"admin", 4}}));
    CCFR21_GetPasswordDlg dlg(CountedPasswordCheck(audit.folder, QStringLiteral("admin"), PasswordPurpose::AdministratorPrompt));
    Script script;
    script.steps = {On<CCFR21_GetPasswordDlg>([this](CCFR21_GetPasswordDlg& d) {
        d.SetDlgItemText(1226, QStringLiteral("nope"));
        Press(d, IDOK);
        EXPECT_EQ(boxes->Count(376), 1);
        EXPECT_TRUE(d.GetDlgItemText(1226).isEmpty());
        EXPECT_TRUE(d.IsWindowVisible());
        CCFR21_LoginUserList list;
        ASSERT_TRUE(list.Load(audit.folder, false));
        EXPECT_EQ(list.FindUser(QStringLiteral("admin"))->m_nRemainingAttempts, 2);
        d.SetDlgItemText(1226, QStringLiteral("adminpw"));
        Press(d, IDOK);
    })};
    EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST_F(LoginDialogs, SessionPromptsRunTheLoginRequest)
{
    ASSERT_TRUE(audit.MakeUsers({{"admin", 4}}));
    CAuditDialogPrompts prompts([this] { return audit.folder; });
    CAuditSession session(prompts);
    Script script;
    script.steps = {On<CCFR21_LoginDlg>([](CCFR21_LoginDlg& d) {
        d.SetDlgItemText(1225, QStringLiteral("admin"));
        d.SetDlgItemText(1226, QStringLiteral("adminpw"));
        Press(d, IDOK);
    })};
    EXPECT_TRUE(session.RunLoginLoop());
    EXPECT_EQ(session.State().GetUserName(), QStringLiteral("admin"));
    session.Close();
}

TEST_F(LoginDialogs, AnAdministratorsResetAndEnterInThePasswordField)
{
    ASSERT_TRUE(audit.MakeUsers({{"admin", 4}, {"jdoe", 0}}));
    {
        CCFR21_LoginUserList list;
        ASSERT_TRUE(list.Load(audit.folder, true));
        list.FindUser(QStringLiteral("jdoe"))->SetOneTimePassword(QStringLiteral("tmp-4711"));
        ASSERT_TRUE(list.Save(audit.folder, true));
    }
    // The name alone is never enough; the secret is, once.
    EXPECT_NE(CheckUserPassword(audit.folder, QStringLiteral("jdoe"), QString(), PasswordPurpose::Login).result,
              kLoginAccepted);
    CCFR21_LoginDlg dlg(audit.folder);
    bool renewalAsked = false;
    Script script;
    script.steps = {
        On<CCFR21_LoginDlg>([](CCFR21_LoginDlg& d) {
            d.SetDlgItemText(1225, QStringLiteral("jdoe"));
            d.SetDlgItemText(1226, QStringLiteral("tmp-4711"));
            d.GotoDlgCtrl(d.GetDlgItem(1226));
            // Enter in the password field runs the renewal check and logs in
            // (posted, so the renewal dialog's loop does not run inside this step).
            QTimer::singleShot(0, [&d] { CWindowDriver::Key(d.GetDlgItem(1226), Qt::Key_Return); });
        }),
        On<CCFR21RenewPasswordDlg>([&](CCFR21RenewPasswordDlg& r) {
            renewalAsked = true;
            EXPECT_FALSE(r.GetDlgItem(1228)->IsWindowEnabled());
            // Keeping the one-time secret is refused: it is in the history.
            r.SetDlgItemText(1229, QStringLiteral("tmp-4711"));
            r.SetDlgItemText(1230, QStringLiteral("tmp-4711"));
            Press(r, IDOK);
        }),
        On<CCFR21RenewPasswordDlg>([](CCFR21RenewPasswordDlg& r) {
            r.SetDlgItemText(1229, QStringLiteral("mine-0815"));
            r.SetDlgItemText(1230, QStringLiteral("mine-0815"));
            Press(r, IDOK);
        }),
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(script.steps.empty());
    EXPECT_TRUE(renewalAsked);
    EXPECT_EQ(boxes->Count(380), 1);
    EXPECT_TRUE(Verifies("jdoe", QStringLiteral("mine-0815")));
}
