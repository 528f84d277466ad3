// Signing in the audit mode with the acquisition program as it runs (the
// audit configuration of the computer on, a users file with an approver and
// an operator): the approver logs in at the start, takes an image and
// approves it in the image's record window with the password asked at the
// action; then logs out, the operator logs in with the same log-in request
// and is refused at "Approve", and the refusal is in the activity log.
#include "acquisition/tests/ExposureSupport.h"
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
using oz::test::session::WaitUntil;

namespace {

struct SSigner
{
    QString name, password, first, last;
    int32_t role;
};

const SSigner kApprover{QStringLiteral("approver"), QStringLiteral("Approve-1"), QStringLiteral("Agnes"),
                        QStringLiteral("Pellegrini"), 1};
const SSigner kOperator{QStringLiteral("operator"), QStringLiteral("Operate-1"), QStringLiteral("Otto"),
                        QStringLiteral("Brandl"), 0};

// The computer's audit configuration and the folder's users file, as the
// site's administrator leaves them.
void PrepareAuditMode(const QString& home)
{
    const QString folder = home + QStringLiteral("/audit");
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
    SetAuditConfig(SAuditConfig::Load());
    passwords::SetParameters(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    CCFR21_LoginUserList users;
    users.m_nHistoryDepth = 3;
    for (const SSigner& signer : {kApprover, kOperator}) {
        auto user = std::make_unique<CCFR21_LoginUser>();
        user->m_strName = signer.name;
        user->m_strNameA = signer.first;
        user->m_strNameB = signer.last;
        user->m_nRole = signer.role;
        user->m_history.assign(3, QByteArray());
        user->SetPassword(signer.password);
        user->m_nRenewalPeriod = 0;
        ASSERT_TRUE(users.AddUser(std::move(user)));
    }
    ASSERT_TRUE(users.Save(folder, true));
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

template <class T> T* VisibleTop()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* wnd = dynamic_cast<T*>(CWnd::FromWidget(top)); wnd && top->isVisible())
            return wnd;
    return nullptr;
}

// Answers every log-in request with the next signer of the queue, and every
// password request at an action with the password of the one logged in.
class CAnswerer
{
public:
    std::deque<SSigner> logins;
    QString loggedIn;
    int loginsAnswered = 0, passwordsAnswered = 0;

    void Start()
    {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Step(); });
        m_timer.start();
    }

private:
    void Step()
    {
        auto* login = VisibleTop<CCFR21_LoginDlg>();
        auto* prompt = VisibleTop<CCFR21_GetPasswordDlg>();
        // A request is answered once; the next one is a new window (a
        // refused log-in asks again at once, with no moment between).
        CWnd* request = login ? static_cast<CWnd*>(login) : prompt;
        if (!request || request->m_hWnd != m_answered)
            m_answered = nullptr;
        if (login) {
            if (logins.empty() || m_answered)
                return;
            m_answered = login->m_hWnd;
            const SSigner signer = logins.front();
            logins.pop_front();
            // The name picked from the list of the folder's users, the password typed.
            login->SetDlgItemText(CCFR21_LoginDlg::IDC_USER, signer.name);
            TypeInto(login, CCFR21_LoginDlg::IDC_PASSWORD, signer.password);
            loggedIn = signer.password;
            ++loginsAnswered;
            ClickItem(login, IDOK);
            return;
        }
        if (prompt) {
            if (m_answered)
                return;
            m_answered = prompt->m_hWnd;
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
    HWND m_answered = nullptr;   // the request answered last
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
                // The signer's full name (second name text, a blank, the first)
                // is the entry's second text; the entry carries the logged-in
                // user's name as every entry does.
                EXPECT_EQ(actions.GetAt(i)->m_strNew, kApprover.last + QLatin1Char(' ') + kApprover.first)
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
        ASSERT_EQ(Main()->LoginState().GetUserName(), kApprover.name) << "the approver logged in at the start";

        // 1. An image, approved by the approver.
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

        // 2. Log out and in again as the operator, with the control form's button.
        CImageControlForm* form = Frame()->GetControlForm();
        ASSERT_NE(form, nullptr);
        ClickButton(form->GetDlgItem(CImageControlForm::IDC_LOGIN));
        ASSERT_TRUE(WaitUntil([&] { return !Main()->LoginState().HasUser(); }, 5000)) << "logged out";
        ClickButton(form->GetDlgItem(CImageControlForm::IDC_LOGIN));
        ASSERT_TRUE(WaitUntil([&] { return Main()->LoginState().GetUserName() == kOperator.name; }, 10000))
            << "the operator logged in" << boxes.Listed();

        // 3. The operator may not approve: "Approve" is disabled, and the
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

TEST(OzmiraSignSession, ApproverSignsAndTheOperatorIsRefusedAtTheAction)
{
    CAnswerer answerer;
    answerer.logins = {kApprover, kOperator};
    oz::test::session::SSessionOptions options;
    options.expectedBoxes = {884};
    options.beforeStart = [&](const QString& home) {
        PrepareAuditMode(home);
        answerer.Start();
    };
    oz::test::session::RunSession(
        [&](oz::test::session::SSession& s) {
            CSignSession session{s.app, s.boxes, answerer};
            session.Run();
        },
        options);
    EXPECT_EQ(answerer.loginsAnswered, 2);
    SetAuditConfig(SAuditConfig());
}
