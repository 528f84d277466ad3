// Signing in the audit mode with the acquisition program as it runs (the
// audit configuration of the computer on, a users file made with the
// administrator's tool: an approver and an operator with one-time
// passwords). The first login request of the start is cancelled; the log-in
// button brings it back and the approver picks the name from the list with
// the mouse, gives the one-time password and defines a password of her own,
// takes an image and approves it in the image's record window with the
// password asked at the action; then logs out, the operator logs in with the
// keys alone the same way and is refused at "Approve", and the refusal is in
// the activity log. The audit folder verifies afterwards.
#include "acquisition/tests/ExposureSupport.h"
#include "acquisition/tests/LoginSupport.h"
#include "acquisition/tests/SessionSupport.h"

#include "acquisition/app/MainFrame.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/document/ImageControlForm.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/records/ActivityLog.h"
#include "acquisition/records/AuditConfig.h"
#include "acquisition/records/AuditRecord.h"
#include "acquisition/records/GlpWindow.h"
#include "acquisition/records/LoginDialogs.h"
#include "acquisition/records/LoginUsers.h"
#include "acquisition/records/Signing.h"
#include "acquisition/workflow/DlgToolbarView.h"
#include "platform/settings/Folders.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/Controls.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <memory>
#include <typeinfo>

#include <gtest/gtest.h>
#include <sodium.h>

using oz::test::CWindowDriver;
using oz::test::session::ClickButton;
using oz::test::session::CRecordingBoxes;
using oz::test::session::VisibleTop;
using oz::test::session::WaitUntil;

namespace {

struct SSigner
{
    QString name, once, password, first, last;
    QString role;
};

const QString kAdministrator = QStringLiteral("admin"), kAdministratorPassword = QStringLiteral("Admin-123");
const SSigner kApprover{QStringLiteral("approver"), QStringLiteral("Once-A1"), QStringLiteral("Approve-1"),
                        QStringLiteral("Agnes"), QStringLiteral("Pellegrini"), QStringLiteral("1")};
const SSigner kOperator{QStringLiteral("operator"), QStringLiteral("Once-O1"), QStringLiteral("Operate-1"),
                        QStringLiteral("Otto"), QStringLiteral("Brandl"), QStringLiteral("0")};

// The computer's audit configuration, and the folder's users file made by the
// site's administrator with the users tool.
void PrepareAuditMode(const QString& folder)
{
    ASSERT_NO_FATAL_FAILURE(oz::test::session::WriteAuditConfig(folder));
    SetAuditConfig(SAuditConfig::Load());
    using oz::test::session::RunBuiltTool;
    QString said;
    ASSERT_EQ(RunBuiltTool(QStringLiteral("audit-users"), {QStringLiteral("create"), kAdministrator},
                           {kAdministratorPassword}, &said),
              0)
        << said.toStdString();
    for (const SSigner& signer : {kApprover, kOperator})
        ASSERT_EQ(RunBuiltTool(QStringLiteral("audit-users"),
                               {QStringLiteral("add"), signer.name, QStringLiteral("--role"), signer.role,
                                QStringLiteral("--first"), signer.first, QStringLiteral("--last"), signer.last},
                               {kAdministratorPassword, signer.once}, &said),
                  0)
            << said.toStdString();
}

// Types into a dialog's control as a user does.
void TypeInto(CWnd* dialog, int id, const QString& text)
{
    CWnd* box = dialog->GetDlgItem(id);
    ASSERT_NE(box, nullptr);
    box->SetFocus();
    if (auto* edit = dynamic_cast<CEdit*>(box))
        edit->SetSel(0, -1);
    CWindowDriver::Type(box, text);
    CWindowDriver::ProcessEvents(30);
}

void ClickItem(CWnd* dialog, int id)
{
    CWnd* button = dialog->GetDlgItem(id);
    ASSERT_NE(button, nullptr);
    CRect r;
    button->GetClientRect(&r);
    CWindowDriver::Click(button, r.CenterPoint());
}

// Answers every log-in request with the next signer of the queue (none:
// Cancel), the name chosen with the mouse or the keys, the one-time password
// typed and replaced by the signer's own in the renewal request; and every
// password request at an action with the password of the one logged in.
class CAnswerer
{
public:
    struct SLogin
    {
        const SSigner* signer = nullptr;   // none: the request is cancelled
        bool byKeys = false;
    };
    std::deque<SLogin> logins;
    QString loggedIn;
    int loginsAnswered = 0, passwordsAnswered = 0, renewals = 0;

    void Start()
    {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Step(); });
        m_timer.start();
    }

private:
    void Step()
    {
        using namespace oz::test::session;
        auto* login = VisibleTop<CCFR21_LoginDlg>();
        auto* renew = VisibleTop<CCFR21RenewPasswordDlg>();
        auto* prompt = VisibleTop<CCFR21_GetPasswordDlg>();
        // A request is answered once; the next one is a new window (a
        // refused log-in asks again at once, with no moment between). The
        // login request stays while its renewal request runs.
        auto fresh = [](CWnd* wnd, HWND& answered) {
            if (!wnd || wnd->m_hWnd == answered)
                return false;
            answered = wnd->m_hWnd;
            return true;
        };
        if (renew) {
            if (!fresh(renew, m_renewAnswered))
                return;
            ++renewals;
            EXPECT_FALSE(renew->GetDlgItem(CCFR21RenewPasswordDlg::IDC_OLD)->IsWindowEnabled())
                << "a one-time password is replaced without the old one";
            DefinePassword(*renew, m_pending);
            loggedIn = m_pending;
            return;
        }
        if (login) {
            if (logins.empty() || login->m_hWnd == m_loginAnswered)
                return;
            fresh(login, m_loginAnswered);
            const SLogin next = logins.front();
            logins.pop_front();
            ++loginsAnswered;
            if (!next.signer) {
                ClickControl(*login, IDCANCEL);
                return;
            }
            if (next.byKeys)
                ChooseUserByKeys(*login, next.signer->name);
            else
                ChooseUserByMouse(*login, next.signer->name);
            EXPECT_EQ(CWnd::GetFocus(), login->GetDlgItem(CCFR21_LoginDlg::IDC_PASSWORD))
                << "the choice moves on to the password";
            if (CancelIfFailed(*login))
                return;
            TypeHere(next.signer->once);
            m_pending = next.signer->password;
            // Both open the renewal request, so they come once this step is
            // done: Enter in the password runs the renewal check and logs in;
            // or a click on OK.
            if (next.byKeys)
                QTimer::singleShot(0, qApp, [] { CWindowDriver::Key(CWnd::GetFocus(), Qt::Key_Return); });
            else
                ClickControlLater(*login, IDOK);
            return;
        }
        if (prompt) {
            if (!fresh(prompt, m_promptAnswered))
                return;
            TypeInto(prompt, CCFR21_GetPasswordDlg::IDC_PASSWORD, loggedIn);
            ++passwordsAnswered;
            ClickItem(prompt, IDOK);
            return;
        }
        // The approved image is saved at once: a new image is given a name.
        if (auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); files && files->isVisible())
            if (auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                if (edit->text().isEmpty())
                    edit->setText(QStringLiteral("approved"));
                QMetaObject::invokeMethod(files, "accept");
            }
    }

    QTimer m_timer;
    // The requests answered last.
    HWND m_loginAnswered = nullptr, m_renewAnswered = nullptr, m_promptAnswered = nullptr;
    QString m_pending;   // the password the renewal defines
};

struct CSignSession
{
    CTessaroApp& app;
    CRecordingBoxes& boxes;
    CAnswerer& answerer;

    CImageView* View() { return app.GetActiveImageView(); }
    CImagesDoc* Doc() { return View() ? View()->GetImagesDoc() : nullptr; }
    CImageFrame* Frame() { return View() ? DYNAMIC_DOWNCAST(CImageFrame, View()->GetParentFrame()) : nullptr; }
    CMainFrame* Main() { return app.GetMainFrame(); }

    // The image's record window from the image tool bar; "Approve" pressed
    // when it comes up, then the window closed. A user without the right
    // finds the button disabled (approveEnabled tells): the command behind it
    // is sent as the window's own key would, and must be refused there too.
    void ApproveInRecordWindow(bool* approveEnabled = nullptr)
    {
        auto enabled = std::make_shared<bool>(false);
        auto* timer = new QTimer(qApp);
        timer->setInterval(50);
        auto done = std::make_shared<bool>(false);
        int step = 0;
        const int passwordsBefore = answerer.passwordsAnswered;
        const size_t boxesBefore = boxes.Shown().size();
        QObject::connect(timer, &QTimer::timeout, [=, this]() mutable {
            auto* glp = VisibleTop<CDlgGLPCFR21>();
            if (!glp || !glp->IsWindowEnabled())
                return;
            if (step == 0) {
                step = 1;
                oz::test::session::Shot(glp, "sign_", answerer.loggedIn == kApprover.password ? "1_record" : "2_record");
                CWnd* approve = glp->GetDlgItem(CDlgGLPCFR21::IDC_APPROVE);
                *enabled = approve && approve->IsWindowVisible() && approve->IsWindowEnabled();
                if (*enabled)
                    ClickItem(glp, CDlgGLPCFR21::IDC_APPROVE);
                else
                    glp->SendMessage(WM_COMMAND, MAKEWPARAM(CDlgGLPCFR21::IDC_APPROVE, BN_CLICKED), 0);
                return;
            }
            // Signed (its password asked and answered) or refused (a box): closed.
            if (answerer.passwordsAnswered > passwordsBefore || boxes.Shown().size() > boxesBefore) {
                timer->stop();
                timer->deleteLater();
                *done = true;
                ClickItem(glp, IDCANCEL);
            }
        });
        timer->start();
        ClickButton(View()->GetToolbarPanel()->GetDlgItem(CDlgToolbarView::IDC_GLP));
        ASSERT_TRUE(WaitUntil([&] { return *done && !VisibleTop<CDlgGLPCFR21>(); }, 30000))
            << boxes.Listed();
        CWindowDriver::ProcessEvents(300);
        if (approveEnabled)
            *approveEnabled = *enabled;
    }

    // The windows shown, for a failure's message.
    std::string Windows()
    {
        std::string out = boxes.Listed() + "\n  logged in: " + (Main() ? Main()->LoginState().GetUserName().toStdString() : "-");
        for (QWidget* top : QApplication::topLevelWidgets()) {
            CWnd* wnd = CWnd::FromWidget(top);
            out += std::string("\n  window ") + (wnd ? typeid(*wnd).name() : top->metaObject()->className()) +
                   (top->isVisible() ? " shown " : " hidden ") + top->windowTitle().toStdString();
        }
        if (QWidget* modal = QApplication::activeModalWidget())
            out += std::string("\n  modal ") + modal->metaObject()->className() + " " + modal->windowTitle().toStdString();
        return out;
    }

    int Approvals()
    {
        int count = 0;
        CCFR21_ListAction& actions = Doc()->GetCurrentAuditRecord().GetActionList();
        for (int i = 0; i < actions.GetCount(); ++i)
            if (actions.GetAt(i)->m_nType == kActionApproved) {
                ++count;
                // The signer's full name (second name text, a blank, the
                // first: the users tool's first and last names) is the
                // entry's second text; the entry carries the logged-in
                // user's name as every entry does.
                EXPECT_EQ(actions.GetAt(i)->m_strNew, kApprover.first + QLatin1Char(' ') + kApprover.last)
                    << "signed with the full name";
                EXPECT_EQ(actions.GetAt(i)->m_strUser, kApprover.name);
            }
        return count;
    }

    void Run()
    {
        ASSERT_TRUE(WaitUntil([&] { return Main() && View() && Frame(); })) << "an image window" << Windows();
        ASSERT_TRUE(CWindowDriver::Prepare(Main()));
        CWindowDriver::ProcessEvents(500);
        ASSERT_FALSE(Main()->LoginState().HasUser()) << "the login request of the start was cancelled";

        // 1. The log-in button asks again: the approver logs in.
        CImageControlForm* form = Frame()->GetControlForm();
        ASSERT_NE(form, nullptr);
        ClickButton(form->GetDlgItem(CImageControlForm::IDC_LOGIN));
        ASSERT_TRUE(WaitUntil([&] { return Main()->LoginState().GetUserName() == kApprover.name; }, 10000))
            << "the approver logged in" << Windows();

        // 2. An image, approved by the approver.
        CPhotoDlg* photo = oz::test::session::OpenExposurePanel(*Frame(), 10);
        ASSERT_NE(photo, nullptr);
        oz::test::session::Expose([this] { return View(); }, *photo, boxes);
        if (::testing::Test::HasFatalFailure())
            return;
        bool approveEnabled = false;
        ApproveInRecordWindow(&approveEnabled);
        if (::testing::Test::HasFatalFailure())
            return;
        EXPECT_TRUE(approveEnabled) << "the approver may approve";
        EXPECT_EQ(Approvals(), 1) << "the approval is in the image's record" << boxes.Listed();
        CCFR21_ListAction journalled;
        ASSERT_TRUE(CCFR21_ListAction::LoadActionsFile(app.m_strCfr21Path, journalled));
        bool approvalJournalled = false;
        for (int i = 0; i < journalled.GetCount(); ++i)
            approvalJournalled = approvalJournalled || (journalled.GetAt(i)->m_nType == kActionApproved &&
                                                        journalled.GetAt(i)->m_strUser == kApprover.name);
        EXPECT_TRUE(approvalJournalled) << "the approval is in the folder's actions journal";

        // 3. Log out and in again as the operator, with the control form's button.
        ClickButton(form->GetDlgItem(CImageControlForm::IDC_LOGIN));
        ASSERT_TRUE(WaitUntil([&] { return !Main()->LoginState().HasUser(); }, 5000)) << "logged out";
        ClickButton(form->GetDlgItem(CImageControlForm::IDC_LOGIN));
        ASSERT_TRUE(WaitUntil([&] { return Main()->LoginState().GetUserName() == kOperator.name; }, 10000))
            << "the operator logged in" << boxes.Listed();

        // 4. The operator may not approve: "Approve" is disabled, and the
        // command is refused at the action and recorded.
        ApproveInRecordWindow(&approveEnabled);
        if (::testing::Test::HasFatalFailure())
            return;
        EXPECT_FALSE(approveEnabled) << "the operator's record window offers no approval";
        const auto shown = boxes.Shown();
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const auto& box) { return box.textId == 884u; }))
            << "the refusal is said" << boxes.Listed();
        EXPECT_EQ(Approvals(), 1) << "no second approval";
        CCFR21_ActivityLogList log;
        ASSERT_TRUE(log.Load(app.m_strCfr21Path));
        EXPECT_TRUE(std::any_of(log.Entries().begin(), log.Entries().end(), [](const CCFR21_ActivityLog& e) {
            return e.m_nCode == kActRightRefused && e.m_strUser == kOperator.name;
        })) << "the refusal is in the activity log";
    }
};

} // namespace

TEST(OzmiraSignSession, UsersOfTheUsersToolLogInTheApproverSignsAndTheOperatorIsRefusedAtTheAction)
{
    CAnswerer answerer;
    answerer.logins = {{}, {&kApprover, false}, {&kOperator, true}};
    // The audit folder outlives the session's home: it is verified once the program has closed.
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    const QString folder = shared.filePath(QStringLiteral("audit"));
    oz::test::session::SSessionOptions options;
    options.expectedBoxes = {884};
    options.beforeStart = [&](const QString&) {
        PrepareAuditMode(folder);
        answerer.Start();
    };
    oz::test::session::RunSession(
        [&](oz::test::session::SSession& s) {
            CSignSession session{s.app, s.boxes, answerer};
            session.Run();
        },
        options);
    QString said;
    EXPECT_EQ(oz::test::session::RunBuiltTool(QStringLiteral("audit-verify"), {folder}, {}, &said), 0)
        << said.toStdString();
    CCFR21_ActivityLogList log;
    ASSERT_TRUE(log.Load(folder));
    EXPECT_TRUE(std::any_of(log.Entries().begin(), log.Entries().end(), [](const CCFR21_ActivityLog& e) {
        return e.m_nCode == kActLogout && e.m_strUser == kApprover.name;
    })) << "the approver's log-out is recorded";
    EXPECT_EQ(answerer.loginsAnswered, 3);
    EXPECT_EQ(answerer.renewals, 2) << "each one-time password replaced";
    SetAuditConfig(SAuditConfig());
}
