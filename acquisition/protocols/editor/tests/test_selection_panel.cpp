// The application selection panel: its header (the application in use, the
// " *" mark, the greyed state), the choice made through the list pop-up, the
// guards of its buttons, and the protocol bar that marks it and undoes its
// changes when it closes.
#include "ApplicationTestEnv.h"
#include "acquisition/protocols/bar/BarHooks.h"
#include "acquisition/protocols/bar/DlgModifProtocol.h"
#include "acquisition/protocols/editor/BarPage.h"
#include "acquisition/protocols/editor/DlgListProtocol.h"
#include "acquisition/protocols/editor/DlgProtocol.h"
#include "acquisition/protocols/editor/ProtocolPages.h"

#include <QFile>

namespace {

using oz::test::CWindowDriver;
using oz::test::WindowRecorder;

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SelectionPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.cabinet.cameraType = 12;
        env.cabinet.lightingControl = true;
        env.AddApplications({QStringLiteral("Gel red"), QStringLiteral("Conversion screen"),
                             QStringLiteral("Blot green")});
        env.home.m_pProtocol->LoadFromFile(env.home.m_userConfigs.GetConfigFile(0));
        ASSERT_TRUE(frame.CreateEx(0, QString(), QStringLiteral("frame"), WS_OVERLAPPED | WS_VISIBLE,
                                   CRect(0, 0, 1300, 900), nullptr, 0));
        ASSERT_TRUE(pane.CreateEx(0, QString(), QStringLiteral("pane"), WS_CHILD | WS_VISIBLE, CRect(0, 0, 240, 900),
                                  &frame, 1));
        ASSERT_TRUE(panel.CreatePanel(&pane));
    }
    void TearDown() override
    {
        panel.DestroyWindow();
        frame.DestroyWindow();
        oz::protocols::ResetApplicationPanelEnv();
    }
    QString HeaderText() { return panel.Header().GetItemText(0, 1); }
    std::vector<int> PaneCodes()
    {
        CWindowDriver::ProcessEvents();
        return pane.Positions(CDlgProtocol::WM_PANEL_FUNCTION);
    }

    CApplicationScope env;
    CWnd frame;
    WindowRecorder pane;
    CDlgProtocol panel;
};

} // namespace

TEST_F(SelectionPanel, HeaderNamesTheApplicationInUse)
{
    EXPECT_EQ(HeaderText(), QStringLiteral("Gel red"));
    env.home.m_nCurrentConfig = 1;
    panel.FillHeader();
    EXPECT_EQ(HeaderText(), QStringLiteral("Blot green")) << "the hidden entry has no visible index";
    CRect header;
    panel.Header().GetWindowRect(&header);
    EXPECT_EQ(header.Height(), 24 + 5 + 4) << "the avatar, 5 pixels of row and 4 of grid";
    EXPECT_EQ(panel.Header().GetColumnWidth(0), 30);
    if (const QString captures = QString::fromLocal8Bit(qgetenv("OZ_CAPTURE_DIR")); !captures.isEmpty())
        CWindowDriver::SaveCapture(&panel, captures + QStringLiteral("/selection-panel.png"));

    // An index beyond the entries shown here falls back to the first.
    env.home.m_nCurrentConfig = 7;
    panel.UpdateCurrentApplication();
    EXPECT_EQ(HeaderText(), QStringLiteral("Gel red"));
    EXPECT_EQ(env.home.m_nCurrentConfig, 0);
}

TEST_F(SelectionPanel, TheMarkIsShownOnceAndClearedWhenEnabled)
{
    panel.SetModified(0, true);   // the bar opens
    const int fills = panel.GetHeaderFills();
    panel.m_bModified = true;
    panel.SetModified(0, false);
    EXPECT_EQ(HeaderText(), QStringLiteral("Gel red *"));
    EXPECT_FALSE(panel.IsPanelEnabled());
    panel.SetModified(0, false);
    EXPECT_EQ(panel.GetHeaderFills(), fills + 1) << "the same mark again is not redrawn";
    if (const QString captures = QString::fromLocal8Bit(qgetenv("OZ_CAPTURE_DIR")); !captures.isEmpty())
        CWindowDriver::SaveCapture(&panel, captures + QStringLiteral("/selection-panel-disabled.png"));
    panel.SetModified(1, true);
    EXPECT_EQ(HeaderText(), QStringLiteral("Gel red"));
    EXPECT_TRUE(panel.IsPanelEnabled());
    EXPECT_FALSE(panel.m_bModified);
}

TEST_F(SelectionPanel, SelectMessages)
{
    const int fills = panel.GetHeaderFills();
    panel.SendMessage(CDlgProtocol::WM_SELECT_APPLICATION, 1, 1);
    EXPECT_EQ(panel.GetHeaderFills(), fills);
    EXPECT_EQ(panel.GetListPopup(), nullptr);
    EXPECT_TRUE(PaneCodes().empty());

    // From elsewhere, with no pop-up open: the header and the pane refresh, then the list opens.
    panel.SendMessage(CDlgProtocol::WM_SELECT_APPLICATION, 0, 1);
    EXPECT_EQ(panel.GetHeaderFills(), fills + 1);
    EXPECT_EQ(PaneCodes(), std::vector<int>{0});
    ASSERT_NE(panel.GetListPopup(), nullptr);
    EXPECT_TRUE(panel.GetListPopup()->GetStyle() & WS_VISIBLE);
}

TEST_F(SelectionPanel, AChoiceInTheListBecomesTheApplicationInUse)
{
    int afterSelection = 0;
    oz::protocols::ApplicationPanelEnv().afterSelection = [&](CWnd* parent) {
        EXPECT_EQ(parent, &pane);
        ++afterSelection;
    };
    panel.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgProtocol::IDC_LIST_BUTTON, BN_CLICKED), 0);
    CDlgListProtocol* list = panel.GetListPopup();
    ASSERT_NE(list, nullptr);
    CRect header, popup;
    panel.Header().GetWindowRect(&header);
    list->GetWindowRect(&popup);
    EXPECT_EQ(popup.TopLeft(), header.TopLeft());
    list->OnGridClick(2);
    list->OnGridClick(2);   // confirmed: posted to the panel
    CWindowDriver::ProcessEvents();
    EXPECT_EQ(panel.GetListPopup(), nullptr);
    EXPECT_EQ(env.home.m_nCurrentConfig, 1);
    EXPECT_EQ(env.home.m_pProtocol->GetName(), QStringLiteral("Blot green"));
    EXPECT_EQ(HeaderText(), QStringLiteral("Blot green"));
    EXPECT_EQ(afterSelection, 1);
}

TEST_F(SelectionPanel, ButtonsDoNothingWhileBlocked)
{
    bool running = false;
    oz::protocols::ApplicationPanelEnv().isAcquisitionRunning = [&running] { return running; };
    struct Case
    {
        const char* what;
        int state;
        bool deny, running;
    } const cases[] = {
        {"disabled by the bar", 0, false, false},
        {"right refused", 1, true, false},
        {"acquisition running", 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        panel.SetModified(c.state, true);
        env.home.deny = c.deny;
        running = c.running;
        panel.OnListButton();
        panel.OnEditButton();
        EXPECT_EQ(panel.GetListPopup(), nullptr);
        EXPECT_TRUE(PaneCodes().empty());
    }
    panel.SetModified(1, true);
    env.home.deny = false;
    running = false;
    panel.OnEditButton();
    EXPECT_EQ(PaneCodes(), std::vector<int>{1});
}

// ---------------------------------------------------------------- the protocol bar

namespace {

class BarAndPanel : public SelectionPanel
{
protected:
    void SetUp() override
    {
        SelectionPanel::SetUp();
        env.cabinet.lightBoard = true;
        env.cabinet.slotCount = 6;
        oz::protocols::InstallProtocolBarPage();
        auto& bar = oz::protocolbar::Env();
        bar.saveCurrentProtocol = [this] { return StoredProtocol(*env.home.m_pProtocol); };
        bar.loadCurrentProtocol = [this](const QByteArray& bytes) {
            CAcqProtocol restored;
            CMemFile file(bytes);
            CArchive ar(&file, CArchive::load);
            restored.Serialize(ar);
            env.home.m_pProtocol->CopyFrom(restored);
        };
        ASSERT_TRUE(view.CreateEx(0, QString(), QStringLiteral("view"), WS_CHILD | WS_VISIBLE,
                                  CRect(240, 0, 1300, 900), &frame, 2));
    }
    void TearDown() override
    {
        if (barWindow.GetSafeHwnd())
            barWindow.DestroyWindow();
        view.DestroyWindow();
        oz::protocolbar::ResetEnv();
        oz::protocolbar::ResetHooks();
        SelectionPanel::TearDown();
    }
    // What the image view does to show and to hide the bar.
    CConfig_Exposure* Show()
    {
        EXPECT_TRUE(barWindow.CreateBar(&view));
        barWindow.FillExposurePage(1);
        oz::protocols::SelectionPanelOf(&view)->SetModified(0, true);
        return oz::protocols::BarExposurePage(&barWindow);
    }
    void Hide()
    {
        barWindow.ApplyToProtocol();
        barWindow.DestroyWindow();
        oz::protocols::SelectionPanelOf(&view)->SetModified(1, true);
    }

    CWnd view;
    CDlgModifProtocol barWindow;
};

} // namespace

TEST_F(BarAndPanel, ChangesAreMarkedAndUndoneWhenTheBarCloses)
{
    const QString before = env.folders.Path() + QStringLiteral("/before.prt");
    const QString after = env.folders.Path() + QStringLiteral("/after.prt");
    ASSERT_TRUE(env.home.m_pProtocol->SaveToFile(before, false));
    ASSERT_EQ(oz::protocols::SelectionPanelOf(&view), &panel);

    CConfig_Exposure* page = Show();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(panel.IsPanelEnabled());
    EXPECT_EQ(HeaderText(), QStringLiteral("Gel red"));
    page->SendMessage(WM_COMMAND, MAKEWPARAM(1251, BN_CLICKED), 0);
    EXPECT_TRUE(barWindow.IsModified());
    EXPECT_EQ(HeaderText(), QStringLiteral("Gel red *"));
    if (const QString captures = QString::fromLocal8Bit(qgetenv("OZ_CAPTURE_DIR")); !captures.isEmpty())
        CWindowDriver::SaveCapture(&panel, captures + QStringLiteral("/panel-with-bar.png"));

    Hide();
    EXPECT_EQ(HeaderText(), QStringLiteral("Gel red"));
    EXPECT_TRUE(panel.IsPanelEnabled());
    ASSERT_TRUE(env.home.m_pProtocol->SaveToFile(after, false));
    EXPECT_EQ(FileBytes(after), FileBytes(before));
}

TEST_F(BarAndPanel, ASaveFromTheBarBecomesTheNewReference)
{
    CConfig_Exposure* page = Show();
    ASSERT_NE(page, nullptr);
    page->SendMessage(WM_COMMAND, MAKEWPARAM(1251, BN_CLICKED), 0);
    ASSERT_EQ(HeaderText(), QStringLiteral("Gel red *"));

    // A failed save keeps the snapshot and the mark.
    const QByteArray snapshot = barWindow.GetSnapshot();
    env.dialogs->ChooseFile(env.folders.Path() + QStringLiteral("/missing/folder/x.prt"));
    EXPECT_FALSE(barWindow.SaveApplication());
    EXPECT_EQ(env.doubles.boxes->Count(266), 1);
    EXPECT_EQ(barWindow.GetSnapshot(), snapshot);
    EXPECT_TRUE(barWindow.IsModified());

    env.dialogs->ChooseFile(env.folders.Path() + QStringLiteral("/Stopped"));
    ASSERT_TRUE(barWindow.SaveApplication());
    EXPECT_EQ(env.home.m_pProtocol->GetName(), QStringLiteral("Stopped"));
    EXPECT_FALSE(barWindow.IsModified());
    EXPECT_EQ(HeaderText(), QStringLiteral("Stopped")) << "registered, the saved entry is in use";
    const QByteArray saved = StoredProtocol(*env.home.m_pProtocol);
    Hide();
    EXPECT_EQ(StoredProtocol(*env.home.m_pProtocol), saved);
    EXPECT_TRUE(env.home.m_pProtocol->GetStopAtSaturation());
}
