// A lab user processes an exposed image with the acquisition program as it
// runs (simulated camera and cabinet, a fresh home folder), by mouse and keys
// only: one exposure; Saturation on and off; "More >" folding the display
// bar's row out and in; the Edit side's Rotation menu, "Rotate by angle"; an
// angle typed into the rotation bar and Apply pressed at once; the image
// turns by that angle (its size grows by exactly the turn's bounding box);
// the bar closed; Ctrl+Z takes the turn back and the image is the exposure
// again, pixel for pixel; the processing side's "Subtract background"
// applied and kept: the gel's background drops, its bands keep their height,
// and the "More >" row shows the new minimum and maximum (the exposure's
// again once the removal is undone);
// the Edit side's pseudo colour, the red palette: the view shows the palette's
// colours; Print on a desktop without a printer: the preview, its Print, a PDF
// file named by the user, whose page holds the coloured image in its
// proportions with the protocol's free print-out text along its bottom.
// Captures of each step go where OZ_JOURNEY_SHOTS
// points, else into the test's own folder (printed).
#include "acquisition/tests/ExposureSupport.h"
#include "acquisition/tests/ImageWindowSupport.h"
#include "acquisition/tests/SessionSupport.h"

#include "acquisition/app/MainFrame.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/document/CapturePanels.h"
#include "acquisition/document/FunctionDialog.h"
#include "acquisition/document/ImageControlForm.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/document/StaticImgView.h"
#include "acquisition/hardware/ZoomCtrlDlg.h"
#include "acquisition/processing/DlgImageInfo.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/processing/DlgImageDisplay.h"
#include "acquisition/processing/DlgPP_BKRemoval.h"
#include "acquisition/processing/DlgPseudoColor.h"
#include "acquisition/processing/DlgRotAngle.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PrintPreview.h"
#include "platform/ui/Printing.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using oz::test::CWindowDriver;
using oz::test::session::ClickButton;
using oz::test::session::CRecordingBoxes;
using oz::test::session::TypeOver;
using oz::test::session::SImageWindow;
using oz::test::session::WaitUntil;

namespace {

void Shot(CWnd* wnd, const char* name)
{
    oz::test::session::JourneyShot(wnd, "process", QLatin1String(name));
}

struct CProcessJourney : SImageWindow
{
    CRecordingBoxes& boxes;
    QString pdf;   // where the user prints to


    std::vector<int> Pixels()
    {
        const CBaseDib* image = Doc()->GetCurrentImage()->GetDib()->GetImage();
        std::vector<int> out{image->GetWidth(), image->GetHeight()};
        for (int y = 0; y < image->GetHeight(); ++y)
            for (int x = 0; x < image->GetWidth(); ++x)
                out.push_back(image->GetPixel(x, y));
        return out;
    }

    // "More >" unfolded: the minimum and maximum its row shows; folded again.
    std::pair<std::string, std::string> MoreRow(CDlgImageDisplay* display, const char* shot)
    {
        ClickButton(display->GetDlgItem(CDlgImageDisplay::IDC_MORE));
        CWindowDriver::ProcessEvents(300);
        Shot(Main(), shot);
        std::pair<std::string, std::string> row{
            display->GetDlgItem(CDlgImageDisplay::IDC_MIN)->GetWindowText().toStdString(),
            display->GetDlgItem(CDlgImageDisplay::IDC_MAX)->GetWindowText().toStdString()};
        ClickButton(display->GetDlgItem(CDlgImageDisplay::IDC_MORE));
        CWindowDriver::ProcessEvents(300);
        std::printf("More > row at %s: %s .. %s\n", shot, row.first.c_str(), row.second.c_str());
        return row;
    }

    void Run()
    {
        ASSERT_NO_FATAL_FAILURE(WaitForImageWindow());

        // 1. One exposure.
        CPhotoDlg* photo = oz::test::session::OpenExposurePanel(*Frame(), 10);
        ASSERT_NE(photo, nullptr);
        oz::test::session::Expose([this] { return View(); }, *photo, boxes);
        if (::testing::Test::HasFatalFailure())
            return;
        const std::vector<int> exposed = Pixels();
        const int width = exposed[0], height = exposed[1];
        Shot(Main(), "1_exposed");
        // The intensity figures above the image, and the display window.
        const auto figures = [this] {
            return std::make_pair(Band()->GetInfoBar()->GetImageMinimum(), Band()->GetInfoBar()->GetImageMaximum());
        };
        const auto window = [this] {
            return std::make_pair(Doc()->GetCurrentDib()->GetLow(), Doc()->GetCurrentDib()->GetHigh());
        };
        const std::pair<int, int> exposedFigures = figures();

        // 1b. Saturation on: only saturated pixels (at full scale) turn red,
        // and off again.
        CDlgImageDisplay* display = Band()->GetDisplayBar();
        ASSERT_NE(display, nullptr);
        const double saturated =
            double(std::count(exposed.begin() + 2, exposed.end(), 65535)) / double(exposed.size() - 2);
        const auto redShare = [this] {
            const QImage screen = CWindowDriver::Capture(View()->GetImageControl());
            int red = 0;
            for (int y = 0; y < screen.height(); y += 4)
                for (int x = 0; x < screen.width(); x += 4) {
                    const QColor c = screen.pixelColor(x, y);
                    red += c.red() > 200 && c.green() < 60 && c.blue() < 60 ? 1 : 0;
                }
            return double(red) / double((screen.width() / 4 + 1) * (screen.height() / 4 + 1));
        };
        ClickButton(display->GetDlgItem(CDlgImageDisplay::IDC_SATURATION));
        CWindowDriver::ProcessEvents(500);
        Shot(Main(), "1b_saturation_on");
        const double red = redShare();
        EXPECT_LT(red, saturated + 0.02) << "red beyond the saturated pixels (" << saturated << " of the image)";
        ClickButton(display->GetDlgItem(CDlgImageDisplay::IDC_SATURATION));
        CWindowDriver::ProcessEvents(500);
        Shot(Main(), "1c_saturation_off");

        // 1d. "More >" unfolds the row of edits and colour buttons; again folds
        // it. (The main window as large as a lab's screen: the display bar
        // ends beyond the test screen's 800 pixels.)
        Main()->MoveWindow(0, 0, 1280, 1024);
        CWindowDriver::ProcessEvents(300);
        CWnd* gammaEdit = display->GetDlgItem(CDlgImageDisplay::IDC_GAMMA);
        ASSERT_NE(gammaEdit, nullptr);
        EXPECT_FALSE(gammaEdit->IsWindowVisible());
        ClickButton(display->GetDlgItem(CDlgImageDisplay::IDC_MORE));
        CWindowDriver::ProcessEvents(300);
        Shot(Main(), "1d_more");
        CRect barRect;
        display->GetWindowRect(&barRect);
        EXPECT_TRUE(gammaEdit->IsWindowVisible()) << "More > shows the gamma edit";
        EXPECT_EQ(barRect.Height(), CDlgImageDisplay::kExpandedHeight);
        ClickButton(display->GetDlgItem(CDlgImageDisplay::IDC_MORE));
        CWindowDriver::ProcessEvents(300);
        display->GetWindowRect(&barRect);
        EXPECT_FALSE(gammaEdit->IsWindowVisible()) << "a second click folds the row";
        EXPECT_EQ(barRect.Height(), CDlgImageDisplay::kFoldedHeight);
        const std::pair<std::string, std::string> exposedRow = MoreRow(display, "1e_more_exposed");

        // 2. Edit, Rotation, "Rotate by angle" (the menu's fifth item, by keys).
        ClickButton(Band()->GetDlgItem(int(CImageControlForm::IDC_EDIT_PANEL)));
        CDlgEdit* edit = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            edit = Frame()->GetFunctionDialog()->GetEditPanel();
            return edit && edit->IsWindowVisible();
        }, 5000)) << "the Edit side";
        CWindowDriver::ProcessEvents(300);
        // The exposure as the view shows it (the application's display
        // choices, Clarity among them, on it).
        const bool exposedSharpened = Doc()->GetCurrentDib()->GetSharpenDisplay();
        const QImage shownExposed = CWindowDriver::Capture(View()->GetImageControl());
        auto* picker = new QTimer(qApp);
        picker->setInterval(30);
        QObject::connect(picker, &QTimer::timeout, [picker] {
            CWnd* popup = CMenu::ActivePopup();
            if (!popup)
                return;
            picker->stop();
            picker->deleteLater();
            CWindowDriver::ProcessEvents(100);
            Shot(popup, "2_rotation_menu");
            for (int i = 0; i < 5; ++i)
                CWindowDriver::Key(popup, Qt::Key_Down);
            CWindowDriver::Key(popup, Qt::Key_Return);
        });
        picker->start();
        ClickButton(edit->GetDlgItem(int(CDlgEdit::IDC_ROTATION)));
        CDlgRotAngle* bar = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            bar = View()->GetRotationPanel();
            return bar && bar->GetSafeHwnd() && bar->IsWindowVisible();
        }, 10000)) << "the rotation bar";
        CWindowDriver::ProcessEvents(300);
        Shot(Main(), "3_rotation_bar");

        // 3. An angle typed, Apply at once: the image turns by that angle.
        constexpr double kAngle = 6.0;
        TypeOver(bar->GetDlgItem(CDlgRotAngle::IDC_ANGLE), QStringLiteral("6"));
        ClickButton(bar->GetDlgItem(CDlgRotAngle::IDC_APPLY));
        ASSERT_TRUE(WaitUntil([&] { return Doc()->GetCurrentImage()->GetOperations().GetCount() == 1; }, 10000))
            << "Apply turns the image";
        CWindowDriver::ProcessEvents(300);
        const std::vector<int> turned = Pixels();
        const double a = kAngle * std::acos(-1.0) / 180.0;
        const int expectedWidth = int(std::lround(width * std::cos(a) + height * std::sin(a)));
        EXPECT_NEAR(turned[0], expectedWidth, 2) << "the image turned by the typed angle (width " << width << ")";
        Shot(Main(), "4_turned");
        ClickButton(bar->GetDlgItem(CDlgRotAngle::IDC_OK_BUTTON));
        ASSERT_TRUE(WaitUntil([&] { return !View()->GetRotationPanel() || !View()->GetRotationPanel()->GetSafeHwnd() ||
                                           !View()->GetRotationPanel()->IsWindowVisible(); }, 5000))
            << "OK closes the bar";
        CWindowDriver::ProcessEvents(300);

        // 4. Ctrl+Z on the image window: the turn is taken back.
        CWindowDriver::Key(View()->GetImageControl(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(WaitUntil([&] { return Doc()->GetCurrentImage()->GetOperations().GetCount() == 0; }, 10000))
            << "Ctrl+Z undoes the last operation";
        CWindowDriver::ProcessEvents(300);
        EXPECT_TRUE(Pixels() == exposed) << "the image is the exposure again";
        EXPECT_EQ(figures(), exposedFigures) << "the figures are the exposure's again";
        EXPECT_EQ(Doc()->GetCurrentDib()->GetSharpenDisplay(), exposedSharpened) << "Clarity as it was";
        EXPECT_LT(MeanDifference(shownExposed, CWindowDriver::Capture(View()->GetImageControl())), 1.0)
            << "the picture is the one shown before the turn";
        Shot(Main(), "5_undone");

        // What the view shows before the removal: its display window and its picture.
        const std::pair<int, int> exposedWindow = window();
        const QImage shownBefore = CWindowDriver::Capture(View()->GetImageControl());

        // 5. The processing side, "Subtract background", Apply, OK: the
        // gel's background drops towards black, its bands keep their height
        // above it.
        ClickButton(Band()->GetDlgItem(int(CImageControlForm::IDC_PROCESSING)));
        CDlgPostProcess* side = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            side = dynamic_cast<CDlgPostProcess*>(Pane()->GetWorkPanel(CFunctionDialog::kPanelPostProcess));
            return side && side->IsWindowVisible();
        }, 5000)) << "the processing side";
        CWindowDriver::ProcessEvents(300);
        Shot(Main(), "6_processing_side");
        ClickButton(side->GetDlgItem(int(CDlgPostProcess::IDC_SUBTRACT_BACKGROUND)));
        CDlgPP_BKRemoval* removal = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (removal = oz::test::session::FindShown<CDlgPP_BKRemoval>()) != nullptr; },
                              10000)) << "the background bar" << boxes.Listed();
        CWindowDriver::ProcessEvents(300);
        Shot(Main(), "7_background_bar");
        EXPECT_EQ(removal->IsDlgButtonChecked(CDlgPP_BKRemoval::IDC_WHITE_SPOTS), 1u)
            << "the bar proposes white spots on a dark background for the fluorescence gel";
        ClickButton(removal->GetDlgItem(CDlgPP_BKRemoval::IDC_APPLY));
        const bool applied = WaitUntil([&] { return Pixels() != exposed; }, 20000);
        CWindowDriver::ProcessEvents(300);
        Shot(Main(), "8_background_removed");
        ASSERT_TRUE(applied) << "Apply removes the background" << boxes.Listed();
        ClickButton(removal->GetDlgItem(CDlgPP_BKRemoval::IDC_OK_BUTTON));
        EXPECT_TRUE(WaitUntil([&] { return !oz::test::session::FindShown<CDlgPP_BKRemoval>(); }, 5000))
            << "OK closes the bar";
        CWindowDriver::ProcessEvents(300);
        const std::vector<int> removed = Pixels();
        ASSERT_EQ(removed[0], width);
        ASSERT_EQ(removed[1], height);
        const SLevels before = Levels(exposed), after = Levels(removed);
        std::printf("background %d -> %d, bands %d -> %d above it\n", before.background, after.background,
                    before.bands - before.background, after.bands - after.background);
        EXPECT_LT(after.background, before.background / 2) << "the background drops";
        EXPECT_GT(after.bands - after.background, (before.bands - before.background) * 7 / 10)
            << "the bands stay above the background";
        EXPECT_EQ(Doc()->GetCurrentImage()->GetOperations().GetCount(), 1) << "OK keeps the removal as one step";
        // The intensity figures above the image, as the removal left them.
        EXPECT_NE(figures(), exposedFigures) << "the removal changes the figures";
        const std::pair<int, int> removedFigures = figures(), removedWindow = window();
        EXPECT_NE(MoreRow(display, "8b_more_removed"), exposedRow) << "the More > row shows the removal's figures";

        // 6. The Edit side's "Pseudo color", the red palette's button: the
        // view shows the image in the palette's colours.
        ClickButton(Band()->GetDlgItem(int(CImageControlForm::IDC_EDIT_PANEL)));
        ASSERT_TRUE(WaitUntil([&] { return edit->IsWindowVisible(); }, 5000)) << "the Edit side";
        CWindowDriver::ProcessEvents(300);
        const QImage grey = CWindowDriver::Capture(View()->GetImageControl());
        EXPECT_LT(ColouredShare(grey), 0.01) << "a grey image is shown grey";
        ClickButton(edit->GetDlgItem(int(CDlgEdit::IDC_PSEUDO_COLOR)));
        CDlgPseudoColor* colours = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (colours = oz::test::session::FindShown<CDlgPseudoColor>()) != nullptr; },
                              10000)) << "the pseudo-colour bar" << boxes.Listed();
        CWindowDriver::ProcessEvents(300);
        Shot(Main(), "9_pseudo_colour_bar");
        ClickButton(colours->GetDlgItem(CDlgPseudoColor::kPresetButtons[0][0]));   // the red palette
        CWindowDriver::ProcessEvents(500);
        Shot(Main(), "10_pseudo_coloured");
        CDlgPseudoColor::ColourTable table{};
        colours->GetColorTable(table.data());
        const QImage coloured = CWindowDriver::Capture(View()->GetImageControl());
        EXPECT_GT(ColouredShare(coloured), 0.3) << "the image is shown in colours";
        EXPECT_GT(PaletteShare(coloured, table), 0.95) << "every colour shown is one of the palette's";
        ClickButton(colours->GetDlgItem(CDlgPseudoColor::IDC_CLOSE));
        EXPECT_TRUE(WaitUntil([&] { return !oz::test::session::FindShown<CDlgPseudoColor>(); }, 5000))
            << "Close closes the bar";
        CWindowDriver::ProcessEvents(300);
        EXPECT_GT(ColouredShare(CWindowDriver::Capture(View()->GetImageControl())), 0.3)
            << "the colours stay once the bar is closed";
        EXPECT_TRUE(Pixels() == removed) << "colours change the view, not the image's values";

        // 7. Print, with no printer on this desktop: the preview, its Print
        // button, a PDF file named by the user; its page holds the image, as
        // wide for its height as the image is, with the protocol's free
        // print-out text in its colour along the image's bottom.
        ASSERT_NE(app.m_pProtocol, nullptr);
        app.m_pProtocol->SetPrintText(QStringLiteral("Lot 42 anti-actin"));
        app.m_pProtocol->SetPrintTextColour(uint32_t(RGB(0, 255, 0)));
        ClickButton(Band()->GetDlgItem(int(CImageControlForm::IDC_PRINT)));
        ASSERT_TRUE(WaitUntil([] { return CPreviewView::Active() != nullptr; }, 10000)) << "the print preview"
                                                                                       << boxes.Listed();
        CWindowDriver::ProcessEvents(500);
        CPreviewView* preview = CPreviewView::Active();
        Shot(preview, "11_print_preview");
        oz::test::session::CFileDialogAnswerer save;
        save.Answer(pdf, 0);
        ClickButton(preview->GetDlgItem(int(AFX_ID_PREVIEW_PRINT)));
        ASSERT_TRUE(WaitUntil([&] { return save.answered && !CPreviewView::Active() && QFileInfo(pdf).size() > 0; },
                              30000)) << "the page is printed to the file" << boxes.Listed();
        CWindowDriver::ProcessEvents(500);
        Shot(Main(), "12_printed");
        const QImage page = PdfPage(pdf);
        ASSERT_FALSE(page.isNull()) << "the file's page cannot be read";
        page.save(oz::test::session::JourneyShotsFolder("process") + QStringLiteral("/process_13_pdf_page.png"));
        const QRect drawn = InkedArea(page);
        ASSERT_FALSE(drawn.isEmpty()) << "the page is blank";
        EXPECT_GT(drawn.width(), page.width() / 3) << "the image fills the page's width";
        EXPECT_NEAR(double(drawn.width()) / drawn.height(), double(width) / height, 0.05)
            << "the printed image is " << drawn.width() << "x" << drawn.height() << ", the image " << width << "x"
            << height;
        EXPECT_GT(BrightColouredShare(page.copy(drawn)), 0.9) << "the page shows the image in its colours";
        const auto greenIn = [&page](const QRect& area) {
            int count = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor c = page.pixelColor(x, y);
                    count += c.green() > 180 && c.red() < 90 && c.blue() < 90;
                }
            return count;
        };
        const int band = std::max(drawn.height() / 6, 1);
        EXPECT_GT(greenIn(QRect(drawn.left(), drawn.bottom() - band, drawn.width() / 2, band)), 10)
            << "the free print-out text at the image's bottom left";
        EXPECT_EQ(greenIn(QRect(drawn.left(), drawn.top(), drawn.width(), drawn.height() / 2)), 0)
            << "and nowhere above";

        // 8. Ctrl+Z takes the colours back: the image is the one with its
        // background removed, and its figures and display window are those
        // it had then.
        CWindowDriver::Key(View()->GetImageControl(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(WaitUntil([&] { return Doc()->GetCurrentImage()->GetOperations().GetCount() == 1; }, 10000))
            << "Ctrl+Z undoes the colours";
        CWindowDriver::ProcessEvents(300);
        Shot(Main(), "14_colours_undone");
        EXPECT_TRUE(Pixels() == removed) << "the image with its background removed";
        std::printf("figures %d..%d (after the removal %d..%d), window %d..%d (%d..%d)\n", figures().first,
                    figures().second, removedFigures.first, removedFigures.second, window().first, window().second,
                    removedWindow.first, removedWindow.second);
        EXPECT_EQ(figures(), removedFigures) << "the intensity figures";
        EXPECT_EQ(window(), removedWindow) << "the display window";

        // 9. Ctrl+Z once more takes the removal back: the exposure, pixel
        // for pixel, with its own figures.
        CWindowDriver::Key(View()->GetImageControl(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(WaitUntil([&] { return Doc()->GetCurrentImage()->GetOperations().GetCount() == 0; }, 10000))
            << "Ctrl+Z undoes the removal";
        CWindowDriver::ProcessEvents(300);
        Shot(Main(), "15_removal_undone");
        EXPECT_TRUE(Pixels() == exposed) << "the image is the exposure again";
        EXPECT_EQ(figures(), exposedFigures) << "the figures are the exposure's again";
        // ... and the view shows it as it did before the removal: the same
        // display window, the same picture.
        EXPECT_EQ(window(), exposedWindow) << "the display window";
        const QImage shownAfter = CWindowDriver::Capture(View()->GetImageControl());
        std::printf("screen mean %.1f before the removal, %.1f after its undo\n", MeanGrey(shownBefore),
                    MeanGrey(shownAfter));
        EXPECT_EQ(shownAfter.size(), shownBefore.size());
        EXPECT_LT(MeanDifference(shownBefore, shownAfter), 1.0) << "the picture is the one shown before the removal";
        EXPECT_EQ(MoreRow(display, "15b_more_undone"), exposedRow) << "the More > row shows the exposure's figures";

        // 10. Brightness raised on the Edit side's slider by the keys, then
        // Ctrl+Z: the picture is again the one shown before.
        ClickButton(Band()->GetDlgItem(int(CImageControlForm::IDC_EDIT_PANEL)));
        ASSERT_TRUE(WaitUntil([&] { return edit->IsWindowVisible(); }, 5000)) << "the Edit side";
        CWindowDriver::ProcessEvents(300);
        const std::pair<int, int> plainWindow = window();
        const QImage plain = CWindowDriver::Capture(View()->GetImageControl());
        CBitmapSlider* brightness = edit->GetSlider(CDlgEdit::IDC_BRIGHTNESS);
        ASSERT_NE(brightness, nullptr);
        CRect track;
        brightness->GetClientRect(&track);
        CWindowDriver::Click(brightness, CPoint(track.right - 4, track.CenterPoint().y));
        ASSERT_TRUE(WaitUntil([&] { return Doc()->GetCurrentImage()->GetOperations().GetCount() == 1; }, 10000))
            << "the slider brightens the image" << boxes.Listed();
        CWindowDriver::ProcessEvents(300);
        Shot(Main(), "16_brightened");
        EXPECT_GT(MeanDifference(plain, CWindowDriver::Capture(View()->GetImageControl())), 2.0)
            << "the picture changes";
        CWindowDriver::Key(View()->GetImageControl(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(WaitUntil([&] { return Doc()->GetCurrentImage()->GetOperations().GetCount() == 0; }, 10000))
            << "Ctrl+Z undoes the brightness";
        CWindowDriver::ProcessEvents(300);
        Shot(Main(), "17_brightness_undone");
        EXPECT_TRUE(Pixels() == exposed) << "the image is the exposure again";
        EXPECT_EQ(window(), plainWindow) << "the display window";
        const QImage back = CWindowDriver::Capture(View()->GetImageControl());
        std::printf("screen mean %.1f before the brightness, %.1f after its undo\n", MeanGrey(plain), MeanGrey(back));
        EXPECT_LT(MeanDifference(plain, back), 1.0) << "the picture is the one shown before the brightness";
    }

    static double MeanGrey(const QImage& picture)
    {
        double sum = 0;
        int n = 0;
        for (int y = 0; y < picture.height(); y += 2)
            for (int x = 0; x < picture.width(); x += 2, ++n)
                sum += qGray(picture.pixel(x, y));
        return n ? sum / n : 0.0;
    }
    // The mean grey difference of two pictures of one size, pixel by pixel (255 when the sizes differ).
    static double MeanDifference(const QImage& a, const QImage& b)
    {
        if (a.size() != b.size())
            return 255.0;
        double sum = 0;
        int n = 0;
        for (int y = 0; y < a.height(); y += 2)
            for (int x = 0; x < a.width(); x += 2, ++n)
                sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
        return n ? sum / n : 0.0;
    }

    // The first page of a PDF file, rendered at 50 dots an inch (null when
    // it cannot be rendered).
    static QImage PdfPage(const QString& pdf)
    {
        QProcess render;
        const QString stem = pdf + QStringLiteral(".page");
        render.start(QStringLiteral("pdftoppm"),
                     {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-f"),
                      QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"),
                      pdf, stem});
        if (!render.waitForFinished(60000) || render.exitCode() != 0)
            return {};
        return QImage(stem + QStringLiteral(".png"));
    }
    // The bounding box of what is not white on a page (sampled).
    static QRect InkedArea(const QImage& page)
    {
        QRect area;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QColor c = page.pixelColor(x, y);
                if (c.red() < 200 || c.green() < 200 || c.blue() < 200)
                    area |= QRect(x, y, 1, 1);
            }
        return area;
    }

    struct SLevels
    {
        int background = 0;   // what most of the gel holds
        int bands = 0;        // the brightest bands
    };
    static SLevels Levels(const std::vector<int>& pixels)
    {
        std::vector<int> values(pixels.begin() + 2, pixels.end());
        std::sort(values.begin(), values.end());
        return {values[values.size() / 2], values[values.size() * 995 / 1000]};
    }
    // The share of the picture's pixels that are not grey.
    static double ColouredShare(const QImage& picture)
    {
        int coloured = 0, all = 0;
        for (int y = 0; y < picture.height(); y += 3)
            for (int x = 0; x < picture.width(); x += 3, ++all) {
                const QColor c = picture.pixelColor(x, y);
                coloured += std::max({std::abs(c.red() - c.green()), std::abs(c.green() - c.blue()),
                                      std::abs(c.red() - c.blue())}) > 24 ? 1 : 0;
            }
        return all ? double(coloured) / all : 0.0;
    }
    // The share of the picture's bright pixels (the bands) that are not grey.
    static double BrightColouredShare(const QImage& picture)
    {
        int coloured = 0, bright = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                if (std::max({c.red(), c.green(), c.blue()}) < 96)
                    continue;
                ++bright;
                coloured += std::max({std::abs(c.red() - c.green()), std::abs(c.green() - c.blue()),
                                      std::abs(c.red() - c.blue())}) > 48 ? 1 : 0;
            }
        return bright ? double(coloured) / bright : 0.0;
    }
    // The share of the picture's coloured pixels that are (nearly) one of
    // the table's colours (blue, green, red triplets).
    static double PaletteShare(const QImage& picture, const CDlgPseudoColor::ColourTable& table)
    {
        int matched = 0, all = 0;
        for (int y = 0; y < picture.height(); y += 3)
            for (int x = 0; x < picture.width(); x += 3) {
                const QColor c = picture.pixelColor(x, y);
                if (c.red() == c.green() && c.green() == c.blue())
                    continue;
                ++all;
                for (size_t k = 0; k < 256; ++k)
                    if (std::abs(c.blue() - table[3 * k]) + std::abs(c.green() - table[3 * k + 1]) +
                            std::abs(c.red() - table[3 * k + 2]) <= 6) {
                        ++matched;
                        break;
                    }
            }
        return all ? double(matched) / all : 0.0;
    }
};

} // namespace

TEST(OzmiraProcessJourney, TurnByATypedAngleThenCtrlZTakesItBack)
{
    // A desktop without a printer: printing writes a PDF file.
    auto previousPrinter = oz::InstallPrinterService(std::make_shared<oz::CPdfFilePrinter>());
    oz::test::session::SSessionOptions options;
    options.answers[342] = IDNO;   // "Do you want to apply optimal display ?" after the brightness: no
    oz::test::session::RunSession([](oz::test::session::SSession& s) {
        CProcessJourney journey{{s.app}, s.boxes, s.home + QStringLiteral("/gel print.pdf")};
        journey.Run();
    }, options);
    oz::InstallPrinterService(previousPrinter);
}
