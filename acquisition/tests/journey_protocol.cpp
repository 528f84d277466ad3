// A lab user makes an application with the acquisition program as it runs
// (simulated camera and cabinet, a fresh home folder), by mouse and keys
// only: the application list, New; the editor opens wholly on the screen;
// every page shown once; "Save as" opens in the settings folder with no
// drive-letter path for a name; the name "GreenChemi.Prt" typed (the
// extension in the dialog filter's letter case) gives the file
// "GreenChemi.Prt", not one with a second extension; the list then holds the
// new application. On the
// exposure page another lighting and filter are picked and the default
// exposure time stepped on its slider, by the keys, and a programmed series
// is typed into its table (count, then per row a click and its times; a
// smaller count and back keeps the rows). The application is then selected in the list and an exposure
// taken: its record carries the application's exposure time, lighting and
// filter, with the cabinet's wheel at that filter. The series runs from the
// serial panel: the panel shows each image's programmed time, each image
// and its file record that time, and no wait is shorter than programmed.
// Captures of each step go where OZ_JOURNEY_SHOTS points, else into the
// test's own folder (printed).
#include "acquisition/tests/ImageWindowSupport.h"
#include "acquisition/tests/SessionSupport.h"

#include "acquisition/app/MainFrame.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/document/FunctionDialog.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageButtonStrip.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/protocols/editor/ApplicationCells.h"
#include "acquisition/protocols/editor/DlgEditProtocol.h"
#include "acquisition/protocols/editor/DlgListProtocol.h"
#include "acquisition/protocols/editor/DlgProtocol.h"
#include "acquisition/protocols/editor/DlgProgrammedMode.h"
#include "acquisition/protocols/editor/ProtocolPages.h"
#include "acquisition/app/AcqProtocol.h"
#include "acquisition/document/CapturePanels.h"
#include "acquisition/document/ToolBarCaptureDlg.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/hardware/Carte.h"
#include "acquisition/hardware/PhotoDlg.h"
#include "acquisition/hardware/VideoDlg.h"
#include "acquisition/records/ImageRecord.h"
#include "acquisition/tests/ExposureSupport.h"
#include "platform/ui/Controls.h"
#include "platform/usbbridge/UsbBridge.h"
#include "simulator/cabinet/SimCabinet.h"
#include "simulator/cabinet/SimUsbBridge.h"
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

// Chooses an item of a combo box as a user does with the keyboard: a click
// opens its list, Escape closes it with the focus left in the box, then the
// arrow keys move to the item.
void PickInCombo(CWnd& page, int id, int item)
{
    auto* combo = dynamic_cast<CComboBox*>(page.GetDlgItem(id));
    ASSERT_NE(combo, nullptr) << id;
    ASSERT_TRUE(combo->IsWindowVisible() && combo->IsWindowEnabled()) << id;
    ASSERT_LT(item, combo->GetCount()) << id;
    CRect r;
    combo->GetClientRect(&r);
    CWindowDriver::Click(combo, r.CenterPoint());
    CWindowDriver::ProcessEvents(200);
    CWindowDriver::Key(combo, Qt::Key_Escape);
    for (int guard = 0; guard < 64 && combo->GetCurSel() != item; ++guard)
        CWindowDriver::Key(combo, combo->GetCurSel() < item ? Qt::Key_Down : Qt::Key_Up);
    CWindowDriver::ProcessEvents(200);
    EXPECT_EQ(combo->GetCurSel(), item) << id;
}

// Types a number into an edit as a user does: a click into it, Ctrl+A, the
// digits.
void TypeNumber(CWnd& dialog, int id, int value)
{
    CWnd* edit = dialog.GetDlgItem(id);
    ASSERT_NE(edit, nullptr) << id;
    ASSERT_TRUE(edit->IsWindowVisible()) << id;
    CRect r;
    edit->GetClientRect(&r);
    CWindowDriver::Click(edit, r.CenterPoint());
    CWindowDriver::Key(edit, Qt::Key_A, Qt::ControlModifier);
    CWindowDriver::Type(edit, QString::number(value));
    CWindowDriver::ProcessEvents(50);
}

// One image of a programmed series: its exposure and the wait after it (ms).
struct SProgrammedImage
{
    int exposure, wait;
};
constexpr SProgrammedImage kSeries[] = {{480, 4000}, {2000, 3200}, {3000, 0}};

struct CProtocolJourney : SImageWindow
{
    CRecordingBoxes& boxes;
    CModalAnswers& modals;
    QString home;
    int lighting = -1, filter = -1;   // the items chosen on the exposure page
    CAcqProtocol saved{};             // the application as the editor saved it

    // The programmed series, typed into its table: the count, then per row a
    // click on the row and its times (seconds and milliseconds).
    void ProgramSeries(CConfigVideo_ProgrammedMode& dialog)
    {
        CWindowDriver::ProcessEvents(300);
        Shot(&dialog, "6_programmed_series");
        TypeNumber(dialog, CConfigVideo_ProgrammedMode::IDC_COUNT, int(std::size(kSeries)));
        EXPECT_EQ(dialog.GetDlgItemText(CConfigVideo_ProgrammedMode::IDC_COUNT), QString::number(std::size(kSeries)))
            << "the count typed replaces the one shown";
        ASSERT_EQ(dialog.Table().GetRowCount(), int(std::size(kSeries)) + 1) << "a header row and a row an image";
        for (int row = 0; row < int(std::size(kSeries)); ++row) {
            RECT cell;
            ASSERT_TRUE(dialog.Table().GetCellRect(row + 1, 1, &cell));
            CWindowDriver::Click(&dialog.Table(), CRect(cell).CenterPoint());
            CWindowDriver::ProcessEvents(100);
            ASSERT_EQ(dialog.GetSelectedRow(), row) << "a click selects the row";
            const SProgrammedImage& image = kSeries[row];
            TypeNumber(dialog, CConfigVideo_ProgrammedMode::IDC_EXP_SEC, image.exposure / 1000);
            TypeNumber(dialog, CConfigVideo_ProgrammedMode::IDC_EXP_THIRD, image.exposure % 1000);
            TypeNumber(dialog, CConfigVideo_ProgrammedMode::IDC_WAIT_SEC, image.wait / 1000);
            TypeNumber(dialog, CConfigVideo_ProgrammedMode::IDC_WAIT_THIRD, image.wait % 1000);
            const QString expected = QStringLiteral("%1\t0 min %2.%3 sec \t0 min %4.%5 sec ")
                                         .arg(row + 1)
                                         .arg(image.exposure / 1000)
                                         .arg(image.exposure % 1000, 3, 10, QLatin1Char('0'))
                                         .arg(image.wait / 1000)
                                         .arg(image.wait % 1000, 3, 10, QLatin1Char('0'));
            // A typed time is taken after a short pause.
            EXPECT_TRUE(WaitUntil([&] { return dialog.RowText(row) == expected; }, 5000))
                << "row " << row + 1 << ": " << dialog.RowText(row).toStdString() << " for "
                << expected.toStdString();
        }
        // A smaller count and the full one again: the rows keep their times.
        const QString typed = dialog.RowText(1) + dialog.RowText(2);
        TypeNumber(dialog, CConfigVideo_ProgrammedMode::IDC_COUNT, 2);
        EXPECT_EQ(dialog.Table().GetRowCount(), 3);
        TypeNumber(dialog, CConfigVideo_ProgrammedMode::IDC_COUNT, int(std::size(kSeries)));
        EXPECT_EQ(dialog.RowText(1) + dialog.RowText(2), typed) << "a count changed back keeps each row's times";
        CWindowDriver::ProcessEvents(300);
        Shot(&dialog, "7_programmed_series_typed");
        CModalAnswers::Press(dialog, IDOK);
    }

    // The exposure page: another lighting and filter, the programmed series.
    void EditExposurePage(CDlgEditProtocol& editor)
    {
        CConfig_Exposure& page = editor.Exposure();
        ASSERT_TRUE(page.IsWindowVisible()) << "the exposure page";
        auto* lightings = dynamic_cast<CComboBox*>(page.GetDlgItem(1146));
        auto* filters = dynamic_cast<CComboBox*>(page.GetDlgItem(1148));
        ASSERT_TRUE(lightings && filters);
        lighting = (lightings->GetCurSel() + 1) % lightings->GetCount();
        PickInCombo(page, 1146, lighting);
        filter = (filters->GetCurSel() + 1) % filters->GetCount();
        PickInCombo(page, 1148, filter);
        // The default exposure time on its slider, by the keys: its start,
        // then steps up.
        CWnd* slider = page.GetDlgItem(1126);
        ASSERT_NE(slider, nullptr);
        ASSERT_TRUE(slider->IsWindowVisible());
        const int32_t before = editor.GetWorkingProtocol().GetExposureSettings()->exposureTime;
        CRect track;
        slider->GetClientRect(&track);
        CWindowDriver::Click(slider, CPoint(track.left + 4, track.CenterPoint().y));
        for (const Qt::Key key : {Qt::Key_Home, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right})
            CWindowDriver::Key(slider, key);
        CWindowDriver::ProcessEvents(300);
        EXPECT_NE(editor.GetWorkingProtocol().GetExposureSettings()->exposureTime, before)
            << "the slider's keys change the exposure time";
        Shot(&editor, "5_exposure_page_edited");
        PickInCombo(page, 1248, 3);   // serial mode "Programmed"
        modals.Expect<CConfigVideo_ProgrammedMode>([this](CConfigVideo_ProgrammedMode& d) { ProgramSeries(d); });
        ClickButton(page.GetDlgItem(1057));   // "Define parameters >>"
        ASSERT_TRUE(WaitUntil([&] { return modals.AllAnswered() && !oz::test::session::FindShown<CConfigVideo_ProgrammedMode>(); },
                              30000)) << "the programmed series dialog came and went";
        CWindowDriver::ProcessEvents(300);
        CAcqProtocol& working = editor.GetWorkingProtocol();
        ASSERT_EQ(working.GetSerialExposureTimes()->size(), std::size(kSeries));
        for (size_t i = 0; i < std::size(kSeries); ++i) {
            EXPECT_EQ(working.GetSerialExposureTimes()->at(i), kSeries[i].exposure) << "image " << i + 1;
            EXPECT_EQ(working.GetSerialWaitTimes()->at(i), kSeries[i].wait) << "image " << i + 1;
        }
    }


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
            EditExposurePage(editor);
            saved.CopyFrom(editor.GetWorkingProtocol());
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
        EXPECT_TRUE(QFileInfo::exists(conf + QStringLiteral("/GreenChemi.Prt"))) << boxes.Listed();
        EXPECT_FALSE(QFileInfo::exists(conf + QStringLiteral("/GreenChemi.Prt.prt"))) << "no second extension";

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
        EXPECT_TRUE(names.contains(QStringLiteral("GreenChemi"))) << names.join(QLatin1Char('|')).toStdString();

        // 4. The new application selected in the list, OK: it is in use.
        // (The list may close at the click: nothing of it is read after.)
        bool clicked = false;
        for (int row = 0; !clicked && row < list->Grid().GetRowCount(); ++row)
            for (int col = 0; !clicked && col < 3; ++col)
                if (list->Grid().GetItemText(row, col) == QLatin1String("GreenChemi")) {
                    RECT cell;
                    ASSERT_TRUE(list->Grid().GetCellRect(row, col, &cell));
                    CWindowDriver::Click(&list->Grid(), CRect(cell).CenterPoint());
                    clicked = true;
                }
        ASSERT_TRUE(clicked);
        CWindowDriver::ProcessEvents(200);
        // A click on the row already selected takes it at once.
        if (CDlgListProtocol* still = panel->GetListPopup(); still && still->IsWindowVisible())
            ClickButton(still->GetDlgItem(CDlgListProtocol::IDC_OK));
        ASSERT_TRUE(WaitUntil([&] { return app.m_pProtocol && app.m_pProtocol->GetName() == QLatin1String("GreenChemi"); }, 10000))
            << "the application in use: " << (app.m_pProtocol ? app.m_pProtocol->GetName().toStdString() : "none")
            << boxes.Listed();
        CWindowDriver::ProcessEvents(500);
        Shot(Main(), "8_in_use");

        // 5. An exposure with it: the record carries its time, lighting and
        // filter, and the cabinet's wheel stands at its filter.
        ClickButton(&Pane()->GetCapturePanel()->m_btnManual);
        ASSERT_TRUE(WaitUntil([&] { return Pane()->GetPhotoPanel() && Pane()->GetPhotoPanel()->IsWindowVisible(); },
                              5000)) << "the exposure panel";
        oz::test::session::Expose([this] { return View(); }, *Pane()->GetPhotoPanel(), boxes);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        Shot(Main(), "9_exposed");
        const CImageRecord& record = Doc()->GetCurrentImage()->GetRecord();
        const CExposureSettings& used = *saved.GetExposureSettings();
        EXPECT_EQ(record.GetExposureTime(), used.exposureTime) << "the exposure time";
        int32_t lightingCode = -1;
        app.GetLightingFilterCode(used.lighting, lightingCode);
        EXPECT_EQ(record.GetLightingCode(), lightingCode) << "the lighting";
        auto* bridge = dynamic_cast<simcabinet::CSimUsbBridge*>(usbbridge::CurrentBridge().get());
        ASSERT_NE(bridge, nullptr) << "the simulated cabinet";
        EXPECT_EQ(int(bridge->Cabinet(0)->filterSlot), int(used.filterPosition) + 1) << "the wheel at the filter";
        EXPECT_EQ(app.Carte().GetFilterPosition(), int(used.filterPosition) + 1);
        EXPECT_EQ(record.GetFilterText(), QStringLiteral("%1: %2")
                                              .arg(used.filterPosition + 1)
                                              .arg(record.GetFilterName(int(used.filterPosition))))
            << "the record names the filter at that position";

        // 6. The programmed series from the serial panel.
        RunSeries();
    }

    void RunSeries()
    {
        ClickButton(Pane()->GetToolBar()->GetDlgItem(int(CToolBarCaptureDlg::IDC_SERIAL)));
        ASSERT_TRUE(WaitUntil([&] { return Pane()->GetVideoPanel() && Pane()->GetVideoPanel()->IsWindowVisible(); },
                              5000)) << "the series panel";
        CWindowDriver::ProcessEvents(300);
        Shot(Main(), "10_series_panel");
        CImagesDoc* doc = Doc();
        const int before = doc->GetImageCount();
        const QString base = home + QStringLiteral("/gel series");
        CFileDialogAnswerer name;
        name.Answer(base, 0);
        oz::test::session::Pause(1100);   // the panel's guard against double clicks
        ClickButton(&Pane()->GetVideoPanel()->m_btnStart);
        // Each image as the panel announces its exposure, and as its frame
        // comes, on the program's clock.
        CVideoDlg* panel = Pane()->GetVideoPanel();
        std::vector<uint64_t> announced, arrived;
        std::vector<QString> announcedTimes;
        std::vector<int32_t> recorded;
        ASSERT_TRUE(WaitUntil([&] {
            const QString number = panel->GetDlgItemText(CVideoDlg::IDC_IMAGE_NUMBER);
            if (number.startsWith(QStringLiteral("Image %1/").arg(announced.size() + 1)) &&
                announced.size() < std::size(kSeries)) {
                announced.push_back(oz::ClockService().NowMs());
                announcedTimes.push_back(panel->GetDlgItemText(CVideoDlg::IDC_IMAGE_TIME));
                Shot(Main(), "11_series_image_" + std::to_string(announced.size()));
            }
            while (doc->GetImageCount() > before + int(arrived.size())) {
                // When its frame came (the image joins the document once its
                // file is written, which is part of the wait).
                arrived.push_back(View()->m_seriesFrameAtMs);
                recorded.push_back(doc->GetImage(before + int(arrived.size()))->GetRecord().GetExposureTime());
            }
            return arrived.size() == std::size(kSeries) && !View()->IsAcquisitionRunning();
        })) << arrived.size() << " images" << boxes.Listed();
        EXPECT_TRUE(name.answered) << "the series asks for its name";
        CWindowDriver::ProcessEvents(300);
        Shot(Main(), "12_series_done");
        ASSERT_EQ(announced.size(), std::size(kSeries)) << "the panel names each image as it is exposed";
        for (size_t i = 0; i < std::size(kSeries); ++i) {
            const SProgrammedImage& image = kSeries[i];
            EXPECT_EQ(announcedTimes[i], QStringLiteral("%1 sec %2 msec")
                                             .arg(image.exposure / 1000, 2, 10, QLatin1Char('0'))
                                             .arg(image.exposure % 1000, 3, 10, QLatin1Char('0')))
                << "the panel shows image " << i + 1 << "'s programmed time";
            EXPECT_EQ(recorded[i], image.exposure) << "image " << i + 1 << "'s recorded exposure";
            const QString file = base + QStringLiteral("_%1.TIF").arg(i + 1);
            CImageDoc reopened(QString(), false);
            bool palette = false;
            ASSERT_TRUE(reopened.OpenFile(file, palette)) << file.toStdString();
            EXPECT_EQ(reopened.GetRecord().GetExposureTime(), image.exposure)
                << file.toStdString() << " records its exposure";
        }
        // The wait: from one image's arrival to the next image's exposure
        // (the cabinet is set up again before it, a few tenths of a second).
        for (size_t i = 0; i + 1 < std::size(kSeries); ++i) {
            const int64_t wait = int64_t(announced[i + 1]) - int64_t(arrived[i]);
            std::printf("image %zu: exposed %lld ms, then %lld ms until image %zu (programmed wait %d)\n", i + 1,
                        (long long)(arrived[i] - announced[i]), (long long)wait, i + 2, kSeries[i].wait);
            EXPECT_GE(wait, kSeries[i].wait) << "the wait after image " << i + 1;
        }
        // Each series image is in its file as it stands: selected and closed
        // from the strip, it goes without a question.
        const size_t boxesBefore = boxes.Shown().size();
        const int count = doc->GetImageCount();
        int number = count;   // a series image whose buttons the strip shows
        while (number > before + 1 && !View()->GetButtonStrip()->GetButton(2 * number + 5)->IsWindowVisible())
            --number;
        ClickButton(View()->GetButtonStrip()->GetButton(2 * number + 4));
        CWindowDriver::ProcessEvents(300);
        ClickButton(View()->GetButtonStrip()->GetButton(2 * number + 5));
        EXPECT_TRUE(WaitUntil([&] { return doc->GetImageCount() == count - 1; }, 10000))
            << "the series image closes" << boxes.Listed();
        EXPECT_EQ(boxes.Shown().size(), boxesBefore) << "nothing is asked about a saved series image"
                                                     << boxes.Listed();
    }
};

} // namespace

TEST(OzmiraProtocolJourney, AnApplicationMadeInTheEditorOnScreenIsSavedInTheSettingsFolderBesideTheDefault)
{
    oz::test::session::RunSession([](oz::test::session::SSession& s) {
        CProtocolJourney journey{{s.app}, s.boxes, s.modals, s.home, -1, -1, {}};
        journey.Run();
    });
}
