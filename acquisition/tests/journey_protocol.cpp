// A lab user makes an application with the acquisition program as it runs
// (simulated camera and cabinet, a fresh home folder), by mouse and keys
// only: the application list, New; the editor opens wholly on the screen;
// every page shown once; "Save as" opens in the settings folder with no
// drive-letter path for a name; the name "GreenChemi.Prt" typed gives the file
// "GreenChemi.Prt.prt"; the list then holds the new application. Captures of each step go where OZ_JOURNEY_SHOTS
// points, else into the test's own folder (printed).
#include "acquisition/tests/ImageWindowSupport.h"
#include "acquisition/tests/SessionSupport.h"

#include "acquisition/app/MainFrame.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/document/FunctionDialog.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/protocols/editor/ApplicationCells.h"
#include "acquisition/protocols/editor/DlgEditProtocol.h"
#include "acquisition/protocols/editor/DlgListProtocol.h"
#include "acquisition/protocols/editor/DlgProtocol.h"
#include "platform/services/Services.h"
#include "platform/settings/Folders.h"
#include "platform/testing/WindowDriver.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

using oz::test::CWindowDriver;
using oz::test::session::CFileDialogAnswerer;
using oz::test::session::ClickButton;
using oz::test::session::CModalAnswers;
using oz::test::session::CRecordingBoxes;
using oz::test::session::SImageWindow;
using oz::test::session::WaitUntil;

namespace {

void Shot(CWnd* wnd, const std::string& name)
{
    oz::test::session::JourneyShot(wnd, "protocol", QString::fromStdString(name));
}

// The names the application list shows.
QStringList ListedNames(CDlgListProtocol& list)
{
    QStringList names;
    for (int row = 0; row < list.Grid().GetRowCount(); ++row)
        for (int col = 0; col < 3; ++col)
            if (const QString text = list.Grid().GetItemText(row, col); !text.isEmpty())
                names << text;
    return names;
}

struct CProtocolJourney : SImageWindow
{
    CRecordingBoxes& boxes;
    CModalAnswers& modals;


    void Run()
    {
        ASSERT_NO_FATAL_FAILURE(WaitForImageWindow());
        CDlgProtocol* panel = Frame()->GetFunctionDialog()->GetProtocolPanel();
        ASSERT_NE(panel, nullptr);

        // 1. The application list.
        ClickButton(panel->GetDlgItem(CDlgProtocol::IDC_LIST_BUTTON));
        ASSERT_TRUE(WaitUntil([&] { return panel->GetListPopup() && panel->GetListPopup()->IsWindowVisible(); }, 5000));
        CDlgListProtocol* list = panel->GetListPopup();
        CWindowDriver::ProcessEvents(300);
        Shot(list, "1_list");
        ASSERT_TRUE(ListedNames(*list).contains(QStringLiteral("Default configuration")))
            << ListedNames(*list).join(QLatin1Char('|')).toStdString();

        // 2. New: the editor, wholly on the screen; every page once; Save as.
        CFileDialogAnswerer save;
        bool edited = false;
        modals.Expect<CDlgEditProtocol>([&](CDlgEditProtocol& editor) {
            CWindowDriver::ProcessEvents(300);
            RECT area{};
            oz::ScreenService().WorkArea(area);
            CRect at;
            editor.GetWindowRect(&at);
            EXPECT_TRUE(CRect(area).PtInRect(at.TopLeft()) && at.right <= area.right && at.bottom <= area.bottom)
                << "the editor at " << at.left << "," << at.top << " " << at.Width() << "x" << at.Height()
                << " inside the work area " << area.right << "x" << area.bottom;
            Shot(Main(), "2_editor_on_screen");
            if (CWnd* advanced = editor.Simplified().GetDlgItem(1244); advanced && advanced->IsWindowVisible())
                ClickButton(advanced);
            for (int button : {CDlgEditProtocol::IDC_PAGE_SIMPLIFIED, CDlgEditProtocol::IDC_PAGE_LIVE,
                               CDlgEditProtocol::IDC_PAGE_DISPLAY, CDlgEditProtocol::IDC_PAGE_PRINT,
                               CDlgEditProtocol::IDC_PAGE_GENERAL, CDlgEditProtocol::IDC_PAGE_PROCESS,
                               CDlgEditProtocol::IDC_PAGE_EXPOSURE}) {
                CWnd* tab = editor.GetDlgItem(button);
                if (!tab || !tab->IsWindowVisible())
                    continue;
                ClickButton(tab);
                CWindowDriver::ProcessEvents(100);
                Shot(&editor, "3_page_" + std::to_string(button));
            }
            save.Answer(QStringLiteral("GreenChemi.Prt"), 0);
            edited = true;
            CModalAnswers::Press(editor, CDlgEditProtocol::IDC_SAVE_AS);
        });
        ClickButton(list->GetDlgItem(CDlgListProtocol::IDC_NEW));
        ASSERT_TRUE(WaitUntil([&] { return edited && modals.AllAnswered() && !QApplication::activeModalWidget(); },
                              30000))
            << "the editor came and went" << boxes.Listed();
        CWindowDriver::ProcessEvents(500);
        EXPECT_TRUE(save.answered) << "Save as asks for a name";
        const QString conf = GetFixedFolder(FixedFolder::Configuration);
        EXPECT_EQ(QDir(save.folderShown).absolutePath(), QDir(conf).absolutePath()) << "Save as opens in the settings folder";
        EXPECT_FALSE(save.nameShown.contains(QLatin1Char('\\'))) << save.nameShown.toStdString();
        EXPECT_TRUE(QFileInfo::exists(conf + QStringLiteral("/GreenChemi.Prt.prt"))) << boxes.Listed();

        // 3. The list: the new application.
        list = panel->GetListPopup();
        if (!list || !list->IsWindowVisible()) {
            ClickButton(panel->GetDlgItem(CDlgProtocol::IDC_LIST_BUTTON));
            ASSERT_TRUE(WaitUntil([&] { return panel->GetListPopup() && panel->GetListPopup()->IsWindowVisible(); },
                                  5000));
            list = panel->GetListPopup();
        }
        CWindowDriver::ProcessEvents(300);
        Shot(list, "4_list_after_save");
        const QStringList names = ListedNames(*list);
        EXPECT_TRUE(names.contains(QStringLiteral("GreenChemi.Prt"))) << names.join(QLatin1Char('|')).toStdString();
        ClickButton(list->GetDlgItem(CDlgListProtocol::IDC_CANCEL_LIST));
        CWindowDriver::ProcessEvents(300);
    }
};

} // namespace

TEST(OzmiraProtocolJourney, AnApplicationMadeInTheEditorOnScreenIsSavedInTheSettingsFolderBesideTheDefault)
{
    oz::test::session::RunSession([](oz::test::session::SSession& s) {
        CProtocolJourney journey{{s.app}, s.boxes, s.modals};
        journey.Run();
    });
}
