// The exposure page in the image view's protocol bar: its columns, the
// modified mark with the bar title, the enabling during an acquisition and
// the keys it lets through.
#include "BarTestEnv.h"
#include "acquisition/protocols/bar/BarHooks.h"
#include "acquisition/protocols/bar/DlgModifProtocol.h"
#include "acquisition/protocols/editor/BarPage.h"
#include "acquisition/protocols/editor/ProtocolPages.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "platform/settings/Folders.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/Controls.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

namespace {

class BarPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.cabinet.cameraReady = true;
        env.cabinet.cameraType = 12;
        env.cabinet.lightBoard = true;
        env.cabinet.slotCount = 6;
        env.home.m_pProtocol->SetName(QStringLiteral("Western blot"));
        env.home.m_pProtocol->SetAcquisitionKind(0);
        oz::protocols::BarModifiedNotice() = [this](CWnd*, bool modified) { shownModified = modified; };
        ASSERT_TRUE(OpenProtocolBar(view, bar));
    }
    void TearDown() override
    {
        CloseProtocolBar(view);
        oz::protocols::BarModifiedNotice() = nullptr;
    }
    static bool Shown(CWnd& page, int id) { return (page.GetDlgItem(id)->GetStyle() & WS_VISIBLE) != 0; }

    CEditorScope env;
    CWnd view;
    CDlgModifProtocol bar;
    bool shownModified = false;
};

} // namespace

TEST_F(BarPage, SerialModeColumnsAndTheModifiedMark)
{
    bar.FillExposurePage(2);
    CConfig_Exposure* page = oz::protocols::BarExposurePage(&bar);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->IsBarLayout());
    EXPECT_EQ(page->GetDlgItem(1178)->GetWindowText(), QStringLiteral("Western blot - Fluorescence"));
    for (int id : {1248, 1188, 1251, 1149, 1150, 1148, 1146, 1108, 1109})
        EXPECT_TRUE(Shown(*page, id)) << id;
    for (int id : {1140, 1141, 1059, 1159, 1164, 1594})
        EXPECT_FALSE(Shown(*page, id)) << id;
    CRect count;
    page->GetDlgItem(1185)->GetWindowRect(&count);
    page->ScreenToClient(&count);
    EXPECT_EQ(count.TopLeft(), CPoint(550, 10));
    if (const QString captures = QString::fromLocal8Bit(qgetenv("OZ_CAPTURE_DIR")); !captures.isEmpty())
        oz::test::CWindowDriver::SaveCapture(&bar, captures + QStringLiteral("/bar-serial.png"));

    // A change the user makes shows the mark in the title and tells the bar.
    auto* stop = dynamic_cast<CButton*>(page->GetDlgItem(1251));
    ASSERT_NE(stop, nullptr);
    page->SendMessage(WM_COMMAND, MAKEWPARAM(1251, BN_CLICKED), 0);
    EXPECT_TRUE(env.home.m_pProtocol->GetStopAtSaturation());
    EXPECT_EQ(page->GetDlgItem(1178)->GetWindowText(), QStringLiteral("Western blot - Fluorescence *"));
    EXPECT_TRUE(shownModified);

    // Filling again takes a new reference: the mark starts afresh.
    bar.FillExposurePage(3);
    page->MarkModified();
    EXPECT_FALSE(shownModified);
    EXPECT_TRUE(Shown(*page, 1246));
    EXPECT_FALSE(Shown(*page, 1248));
}

TEST_F(BarPage, EnablingFollowsTheAcquisitionAndKeysAreFiltered)
{
    bar.FillExposurePage(2);
    CConfig_Exposure* page = oz::protocols::BarExposurePage(&bar);
    ASSERT_NE(page, nullptr);
    bar.EnableExposureControls(false, true, false);
    EXPECT_FALSE(page->GetDlgItem(1149)->IsWindowEnabled());
    EXPECT_FALSE(page->GetDlgItem(1146)->IsWindowEnabled());
    EXPECT_TRUE(page->GetDlgItem(1150)->IsWindowEnabled());
    bar.EnableExposureControls(true, false, false);
    EXPECT_TRUE(page->GetDlgItem(1149)->IsWindowEnabled());
    EXPECT_TRUE(page->GetDlgItem(1146)->IsWindowEnabled());
    EXPECT_TRUE(page->GetDlgItem(1069)->IsWindowEnabled());

    MSG letter{};
    letter.message = WM_CHAR;
    letter.wParam = 'a';
    EXPECT_TRUE(page->PreTranslateMessage(&letter));
    MSG digit = letter;
    digit.wParam = '7';
    EXPECT_FALSE(page->PreTranslateMessage(&digit));
    MSG back = letter;
    back.wParam = 8;
    EXPECT_FALSE(page->PreTranslateMessage(&back));
}

TEST_F(BarPage, SaveApplicationAsksTheRightAndRegistersTheFile)
{
    bar.FillExposurePage(1);
    env.home.deny = true;
    EXPECT_FALSE(bar.SaveApplication());
    EXPECT_TRUE(env.dialogs->fileRequests.empty());
    env.home.deny = false;
    env.dialogs->ChooseFile(env.folders.Path() + QStringLiteral("/Blot"));
    EXPECT_TRUE(bar.SaveApplication());
    EXPECT_TRUE(QFile::exists(env.folders.Path() + QStringLiteral("/Blot.prt")));
    EXPECT_EQ(env.home.rightsAsked, (std::vector<int>{0, 0}));
}

// "Save application as" opens where the stored folder stands here (never at
// a drive-letter path the dialog cannot show), with the protocol's own file name.
TEST_F(BarPage, SaveApplicationAsStartsInTheMappedSettingsFolder)
{
    const QString conf = GetFixedFolder(FixedFolder::Configuration);
    const struct {
        QString stored, shown;
    } cases[] = {
        {QStringLiteral("c:\\KDConf"), conf},
        {QStringLiteral("C:/kdconf/blots"), conf + QStringLiteral("/blots")},
        {env.folders.Path(), env.folders.Path()},
    };
    bar.FillExposurePage(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        env.home.m_pProtocol->SetSettingsFolder(c.stored);
        env.dialogs->fileRequests.clear();
        EXPECT_FALSE(bar.SaveApplication()) << "the dialog is answered with no file";
        ASSERT_EQ(env.dialogs->fileRequests.size(), 1u);
        EXPECT_EQ(env.dialogs->fileRequests.front().initialFolder, c.shown);
        EXPECT_EQ(env.dialogs->fileRequests.front().fileName, env.home.m_pProtocol->GetFileName());
    }
}

TEST_F(BarPage, AnUnchosenFilterIsFramedWhileTheFilterListIsDefined)
{
    struct SCase {
        const char* name;
        bool defined;
        bool selected;
        bool framed;
    } const cases[] = {
        {"no filter list", false, false, false},
        {"a filter chosen by a current protocol", true, true, false},
        {"nothing selected", true, false, true},
    };
    bar.FillExposurePage(1);
    CConfig_Exposure* page = oz::protocols::BarExposurePage(&bar);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetBackgroundMode(), 5);
    auto* combo = dynamic_cast<CComboBox*>(page->GetDlgItem(1148));
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(Shown(*page, 1144));
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        env.home.m_filters.SetIdForm(c.defined);
        if (combo->GetCount() == 0)
            combo->AddString(QStringLiteral("F1"));
        combo->SetCurSel(c.selected ? 0 : -1);
        EXPECT_EQ(page->ShowsFilterWarning(), c.framed);
    }
    // The frame in colour 446, two pixels outside the label.
    const QImage shot = oz::test::CWindowDriver::Capture(page);
    CRect label;
    page->GetDlgItem(1144)->GetWindowRect(&label);
    page->ScreenToClient(&label);
    const COLORREF colour = oz::toolkit::SkinColour(446);
    const QColor expected(GetRValue(colour), GetGValue(colour), GetBValue(colour));
    bool found = false;
    for (int x = label.left - 4; x <= label.left; ++x)
        found = found || shot.pixelColor(x, label.CenterPoint().y) == expected;
    EXPECT_TRUE(found);
    env.home.m_filters.SetIdForm(false);
}
