// A user's session with a networked imaging unit, on the program as it runs:
// the workstation has no camera attached, the unit serves its images over FTP
// (a local server on 127.0.0.1 stands for it). The user opens the capture
// side, where the manual exposure button has become the unit's download
// button, connects, sees the unit's images with a preview, downloads one
// into the protocol's image folder (it opens in the image window), deletes
// another on the unit, and closes the panel. Every step goes through the
// windows as a user's clicks do. Captures of each step are written where
// OZ_SCREENSHOTS points.
#include "acquisition/Program.h"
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
#include "acquisition/hardware/Carte.h"
#include "acquisition/hardware/DlgTovixConnection.h"
#include "acquisition/hardware/UnitEnv.h"
#include "acquisition/hardware/WifiDialog.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/ui/CloseImageConfirm.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "platform/services/Services.h"
#include "platform/settings/Folders.h"
#include "platform/settings/SettingsStore.h"
#include "platform/testing/FtpTestServer.h"
#include "platform/testing/WindowDriver.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

using oz::test::CWindowDriver;
using oz::test::session::ClickButton;
using oz::test::session::CRecordingBoxes;

namespace {

constexpr int kUnitPatienceMs = 30000;

bool WaitFor(const std::function<bool()>& done, int ms = kUnitPatienceMs)
{
    return oz::test::session::WaitUntil(done, ms);
}

void UnitShot(CWnd* wnd, const char* name)
{
    oz::test::session::Shot(wnd, "unit_session_", name);
}

// A row of the list as a user clicks it (Ctrl adds it to the selection).
void ClickRow(CListCtrl& list, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const int y = list.HeaderHeight() + (row - list.GetTopIndex()) * list.RowHeight() + list.RowHeight() / 2;
    CWindowDriver::Click(&list, CPoint(30, y), Qt::LeftButton, modifiers);
    CWindowDriver::ProcessEvents(50);
}

// The unit's images: 16-bit TIFFs written by the system's Python, each with
// its small KDI preview (the name's last letter replaced by "Z").
QByteArray UnitKdi(int width, int height)
{
    QByteArray bytes("KD");
    for (int v : {width, height}) {
        bytes += char(v & 0xFF);
        bytes += char(v >> 8);
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bytes += char((x * 255) / std::max(1, width - 1));
    return bytes;
}

bool WriteUnitTiff(const QString& path, int width, int height, int seed)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, numpy, tifffile\n"
                                 "w, h, s = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])\n"
                                 "y, x = numpy.mgrid[0:h, 0:w]\n"
                                 "tifffile.imwrite(sys.argv[1], ((x * 997 + y * 131 + s) % 65536).astype(numpy.uint16))\n"),
                  path, QString::number(width), QString::number(height), QString::number(seed)});
    return python.waitForFinished(60000) && python.exitCode() == 0 && QFileInfo::exists(path);
}

CDlgTovixConnection* FindUnitPanel(CWnd* view)
{
    if (!view || !view->GetWidget())
        return nullptr;
    for (QWidget* child : view->GetWidget()->findChildren<QWidget*>())
        if (auto* panel = dynamic_cast<CDlgTovixConnection*>(CWnd::FromWidget(child)))
            return panel;
    return nullptr;
}

QStringList UnitRows(CDlgTovixConnection& panel)
{
    QStringList rows;
    for (int i = 0; i < panel.GetList().GetItemCount(); ++i)
        rows << panel.GetList().GetItemText(i, 0);
    return rows;
}

} // namespace

TEST(OzmiraUnitSession, ConnectDownloadOpenAndDeleteOnTheUnit)
{
    qputenv("OZ_SIMULATED_CAMERA", "none");
    std::unique_ptr<oz::test::CFtpTestServer> server;
    oz::test::session::SSessionOptions options;
    options.answers = {{848, IDYES}};
    options.beforeStart = [&server](const QString& home) {
        // The unit's folder, served on 127.0.0.1.
        const QString unit = home + QStringLiteral("/unit");
        ASSERT_TRUE(QDir().mkpath(unit));
        ASSERT_TRUE(WriteUnitTiff(unit + QStringLiteral("/Gel 1.TIF"), 96, 64, 11));
        ASSERT_TRUE(WriteUnitTiff(unit + QStringLiteral("/Blot 2.TIF"), 80, 60, 29));
        for (const QString& name : {QStringLiteral("Gel 1.TIZ"), QStringLiteral("Blot 2.TIZ")}) {
            QFile kdi(unit + QLatin1Char('/') + name);
            ASSERT_TRUE(kdi.open(QIODevice::WriteOnly));
            kdi.write(UnitKdi(48, 32));
        }
        server = std::make_unique<oz::test::CFtpTestServer>(unit);
        ASSERT_NE(server->Port(), 0) << server->Errors().toStdString();

        // The unit's address as the connection parameters panel would have saved it.
        CSettingsStore settings(CAppHome::GetMakerName(), QStringLiteral("Acquisition software"));
        ASSERT_TRUE(settings.WriteProfileString(QStringLiteral("General"), QStringLiteral("IP Adress"),
                                                QStringLiteral("127.0.0.1")));
        ASSERT_TRUE(settings.WriteProfileInt(QStringLiteral("General"), QStringLiteral("Use DNS"), 0));
        ASSERT_TRUE(
            settings.WriteProfileInt(QStringLiteral("General"), QStringLiteral("Unit FTP Port"), server->Port()));
    };
    bool ran = false;
    QString imageFolder;
    oz::test::session::RunSession([&](oz::test::session::SSession& s) {
        CTessaroApp& app = s.app;
        CRecordingBoxes* boxes = &s.boxes;
        const QString unit = s.home + QStringLiteral("/unit");
        [&] {
            CImageView* view = nullptr;
            CImageFrame* frame = nullptr;
            ASSERT_TRUE(WaitFor([&] {
                view = app.GetActiveImageView();
                frame = view ? DYNAMIC_DOWNCAST(CImageFrame, view->GetParentFrame()) : nullptr;
                return app.GetMainFrame() && frame;
            })) << "an image window";
            ASSERT_TRUE(CWindowDriver::Prepare(app.GetMainFrame()));
            CWindowDriver::ProcessEvents(500);
            EXPECT_FALSE(app.Carte().IsCameraReady()) << "no camera attached";
            CImagesDoc* doc = view->GetImagesDoc();
            ASSERT_NE(doc, nullptr);
            const int imagesBefore = doc->GetImageCount();

            // 1. The capture side: its manual button is the unit's download button.
            CImageControlForm* band = frame->GetControlForm();
            ASSERT_NE(band, nullptr);
            ClickButton(band->GetDlgItem(int(CImageControlForm::IDC_EXPOSURE)));
            CFunctionDialog* pane = frame->GetFunctionDialog();
            ASSERT_NE(pane, nullptr);
            ASSERT_NE(pane->GetCapturePanel(), nullptr);
            CButton& manual = pane->GetCapturePanel()->m_btnManual;
            ASSERT_TRUE(WaitFor([&] { return manual.IsWindowVisible(); }, 5000)) << "the capture side is shown";
            EXPECT_EQ(manual.GetWindowText(), oz::toolkit::LoadText(454));
            UnitShot(app.GetMainFrame(), "1_capture_side");
            ClickButton(&manual);
            CDlgTovixConnection* panel = nullptr;
            ASSERT_TRUE(WaitFor([&] { return (panel = FindUnitPanel(view)) && panel->IsWindowVisible(); }, 5000))
                << "the unit's panel is shown";

            // 1b. The connection parameters: the panel shows the address the
            // settings hold; its WLAN button opens the wireless link dialog,
            // which the user looks at and leaves with Escape; Cancel.
            ClickButton(panel->GetDlgItem(CDlgTovixConnection::IDC_DEFINE));
            CBoxConnectionParameters& parameters = panel->GetParametersPanel();
            ASSERT_TRUE(WaitFor([&] { return parameters.GetSafeHwnd() && parameters.IsWindowVisible(); }, 5000))
                << "the parameters panel";
            EXPECT_FALSE(panel->GetDlgItem(CDlgTovixConnection::IDC_CONNECT)->IsWindowVisible());
            UnitShot(app.GetMainFrame(), "1b_parameters");
            bool wlanShown = false;
            QTimer wlan;
            wlan.setInterval(50);
            QObject::connect(&wlan, &QTimer::timeout, [&] {
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    auto* dialog = dynamic_cast<CWifiDialog*>(CWnd::FromWidget(top));
                    if (!dialog || !top->isVisible())
                        continue;
                    wlan.stop();
                    wlanShown = true;
                    UnitShot(dialog, "1c_wlan");
                    CWindowDriver::Key(dialog, Qt::Key_Escape);
                    return;
                }
            });
            wlan.start();
            ClickButton(parameters.GetDlgItem(CBoxConnectionParameters::IDC_WIFI));
            ASSERT_TRUE(WaitFor([&] { return wlanShown && !QApplication::activeModalWidget(); }, 10000))
                << "the wireless link dialog came and went";
            ClickButton(parameters.GetDlgItem(IDCANCEL));
            ASSERT_TRUE(WaitFor([&] { return !parameters.IsWindowVisible(); }, 5000));
            EXPECT_TRUE(panel->GetDlgItem(CDlgTovixConnection::IDC_CONNECT)->IsWindowVisible());

            // 2. Connect: the unit's images with their dates.
            ClickButton(panel->GetDlgItem(CDlgTovixConnection::IDC_CONNECT));
            ASSERT_TRUE(WaitFor([&] { return !panel->IsBusy() && panel->GetList().IsWindowVisible(); }));
            // In the unit's own order.
            QStringList rows = UnitRows(*panel);
            const int gelRow = int(rows.indexOf(QStringLiteral("Gel 1.TIF")));
            const int blotRow = int(rows.indexOf(QStringLiteral("Blot 2.TIF")));
            rows.sort();
            ASSERT_EQ(rows.join(QLatin1Char('|')).toStdString(), "Blot 2.TIF|Gel 1.TIF")
                << "boxes: " << boxes->Shown().size();
            EXPECT_FALSE(panel->GetList().GetItemText(0, 1).isEmpty()) << "a creation date";

            // 3. A click on a row shows its preview.
            ClickRow(panel->GetList(), gelRow);
            ASSERT_TRUE(WaitFor([&] { return panel->GetPreview() != nullptr; }, 5000)) << "the preview";
            EXPECT_EQ(panel->GetPreviewName(), QStringLiteral("Gel 1.TIF"));
            CWindowDriver::ProcessEvents(200);
            UnitShot(app.GetMainFrame(), "2_listed");

            // 4. Download: the image lands in the protocol's image folder and
            // opens in the image window with the unit's pixels.
            ClickButton(panel->GetDlgItem(CDlgTovixConnection::IDC_DOWNLOAD));
            ASSERT_TRUE(WaitFor([&] { return !panel->IsBusy() && doc->GetImageCount() > imagesBefore; }))
                << "the downloaded image opens; boxes: " << boxes->Shown().size();
            imageFolder = oz::unit::ImageFolder();
            const QString downloaded = QDir(imageFolder).filePath(QStringLiteral("Gel 1.TIF"));
            EXPECT_TRUE(QFileInfo::exists(downloaded)) << downloaded.toStdString();
            CBaseDib* pixels = doc->GetCurrentImage()->GetDib()->GetImage();
            ASSERT_NE(pixels, nullptr);
            CImageDoc original(QString(), false);
            bool paletteLoaded = false;
            ASSERT_TRUE(original.OpenFile(unit + QStringLiteral("/Gel 1.TIF"), paletteLoaded));
            CBaseDib* expected = original.GetDib()->GetImage();
            ASSERT_NE(expected, nullptr);
            ASSERT_EQ(pixels->GetWidth(), 96);
            ASSERT_EQ(pixels->GetHeight(), 64);
            int differing = 0;
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 96; ++x)
                    differing += pixels->GetPixel(x, y) != expected->GetPixel(x, y) ? 1 : 0;
            EXPECT_EQ(differing, 0) << "the unit's pixels";
            EXPECT_GT(pixels->GetBitCount(), 8);
            CWindowDriver::ProcessEvents(300);
            UnitShot(app.GetMainFrame(), "3_downloaded");

            // 5. Delete the other image on the unit (the question answered Yes):
            // it is gone from the unit and from the list; the first stays.
            ClickRow(panel->GetList(), blotRow);
            ClickButton(panel->GetDlgItem(CDlgTovixConnection::IDC_DELETE));
            ASSERT_TRUE(WaitFor([&] { return !panel->IsBusy() && !QFileInfo::exists(unit + QStringLiteral("/Blot 2.TIF")); }))
                << "deleted on the unit";
            EXPECT_FALSE(QFileInfo::exists(unit + QStringLiteral("/Blot 2.TIZ"))) << "with its preview";
            EXPECT_TRUE(QFileInfo::exists(unit + QStringLiteral("/Gel 1.TIF")));
            EXPECT_EQ(UnitRows(*panel).join(QLatin1Char('|')).toStdString(), "Gel 1.TIF") << "the list shows the unit again";
            UnitShot(app.GetMainFrame(), "4_deleted");

            // 6. Close: the panel goes and the download folder is emptied.
            const QString ftpFolder = panel->GetDownloadFolder();
            ClickButton(panel->GetDlgItem(IDOK));
            ASSERT_TRUE(WaitFor([&] { return !FindUnitPanel(view) || !FindUnitPanel(view)->IsWindowVisible(); }, 5000))
                << "the panel closes";
            EXPECT_TRUE(QDir(ftpFolder).entryList(QDir::Files).isEmpty()) << ftpFolder.toStdString();
            ran = true;
        }();
    }, options);
    EXPECT_TRUE(ran) << "the session did not run to its end";
    qunsetenv("OZ_SIMULATED_CAMERA");
}
