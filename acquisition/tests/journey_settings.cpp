// A setting kept over the end of the desktop session: the settings window
// opened by the Settings button of the image window, Image DPI changed from 300 to 600 on its general
// page by the mouse and the keys, Save; then the program ends by SIGTERM, as
// at a logout (it closes as its Exit command does). Started again on the
// same home, the settings window shows 600 and the program uses it.
#include "acquisition/Program.h"
#include "acquisition/tests/LoginSupport.h"
#include "acquisition/tests/SessionSupport.h"

#include "acquisition/app/DlgSettings.h"
#include "acquisition/app/SettingsPages.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/document/ImageControlForm.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/image/TiffFile.h"
#include "platform/testing/WindowDriver.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <cstdio>

#include <gtest/gtest.h>

using oz::test::CWindowDriver;
using namespace oz::test::session;

namespace {

void Capture(CWnd* wnd, const char* step)
{
    JourneyShot(wnd, "settings", QLatin1String(step));
}

// Copies a folder tree (the home the program keeps its files in).
void CopyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).path());
        QFile::remove(target);
        QFile::copy(file, target);
    }
}

// Opens the settings window by the Settings button of the image window's
// band and runs `inside` on it once it is up; `inside` ends it.
void InSettingsWindow(CTessaroApp& app, const std::function<void(CDlgSettings&)>& inside)
{
    CImageView* view = app.GetActiveImageView();
    auto* frame = view ? DYNAMIC_DOWNCAST(CImageFrame, view->GetParentFrame()) : nullptr;
    ASSERT_TRUE(frame && frame->GetControlForm()) << "an image window";
    bool done = false;
    QTimer timer;
    timer.setInterval(50);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* dlg = VisibleTop<CDlgSettings>();
        if (!dlg || done || !dlg->IsWindowEnabled())
            return;
        done = true;
        CWindowDriver::ProcessEvents(300);
        inside(*dlg);
    });
    timer.start();
    ClickButton(frame->GetControlForm()->GetDlgItem(int(CImageControlForm::IDC_SETTINGS)));
    EXPECT_TRUE(WaitUntil([&] { return done && !VisibleTop<CDlgSettings>(); }, 30000)) << "the settings window";
    timer.stop();
}

// The value a settings file of the program under the home holds for the
// key ("section/entry"), read as another program reads the file.
QString StoredSetting(const QString& home, const QString& key)
{
    QDirIterator it(home, {QStringLiteral("*.ini")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QSettings file(it.next(), QSettings::IniFormat);
        if (file.contains(key))
            return file.value(key).toString();
    }
    return QString();
}

} // namespace

TEST(OzmiraJourney, SettingSavedIsKeptOverTheEndOfTheSession)
{
    QTemporaryDir kept;
    ASSERT_TRUE(kept.isValid());
    JourneyShotsFolder("settings");

    // 1. Image DPI 600, Save, then SIGTERM; the home as the program left it.
    SSessionOptions ended;
    ended.afterEnd = [&](const QString& home) { CopyTree(home, kept.path()); };
    RunSession([&](SSession& s) {
        CWnd* main = s.app.GetMainFrame();
        ASSERT_TRUE(CWindowDriver::Prepare(main));
        EXPECT_EQ(s.app.m_nDpiInformation, 1) << "300 dpi at first";
        InSettingsWindow(s.app, [&](CDlgSettings& dlg) {
            CSettings_General& page = dlg.m_generalPage;
            CComboBox& dpi = page.DpiCombo();
            EXPECT_TRUE(dpi.IsWindowVisible()) << "the general page first";
            EXPECT_EQ(dpi.GetWindowText(), QLatin1String("300"));
            CRect r;
            dpi.GetClientRect(&r);
            CWindowDriver::Click(&dpi, r.CenterPoint());
            CWindowDriver::ProcessEvents(200);
            CWindowDriver::Key(&dpi, Qt::Key_Escape); // the list closes, the box keeps the focus
            CWindowDriver::Key(&dpi, Qt::Key_Down);
            CWindowDriver::ProcessEvents(200);
            EXPECT_EQ(dpi.GetWindowText(), QLatin1String("600"));
            Capture(&dlg, "1_600");
            ClickControlLater(dlg, IDOK); // Save
        });
        EXPECT_EQ(s.app.m_nDpiInformation, 2) << "600 dpi after Save";
        EXPECT_EQ(GetTiffDpi(), 600) << "images saved from now on are written at 600 dpi, not after a restart";
        EXPECT_EQ(StoredSetting(s.home, QStringLiteral("General/DPI Information")), QLatin1String("2"))
            << "Save writes the settings at once";
        // The end of the desktop session.
        CWnd* before = s.app.GetMainFrame();
        std::raise(SIGTERM);
        EXPECT_TRUE(WaitUntil([&] { return s.app.GetMainFrame() != before || !before->GetSafeHwnd(); }, 30000))
            << "the program closes at SIGTERM";
    }, ended);

    // 2. Started again on the same home.
    SSessionOptions again;
    again.beforeStart = [&](const QString& home) { CopyTree(kept.path(), home); };
    RunSession(
        [&](SSession& s) {
            CWnd* main = s.app.GetMainFrame();
            ASSERT_TRUE(CWindowDriver::Prepare(main));
            EXPECT_EQ(s.app.m_nDpiInformation, 2) << "the program uses 600 dpi";
            InSettingsWindow(s.app, [&](CDlgSettings& dlg) {
                EXPECT_EQ(dlg.m_generalPage.DpiCombo().GetWindowText(), QLatin1String("600"));
                Capture(&dlg, "2_restarted");
                ClickControlLater(dlg, IDCANCEL);
            });
        },
        again);
}
