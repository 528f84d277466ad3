// The acquisition panels read and write the application's own protocol and
// state once the application object exists, and the defaults after it.
#include "acquisition/app/AcqProtocol.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/hardware/Carte.h"
#include "acquisition/hardware/PanelHost.h"
#include "acquisition/hardware/PhotoDlg.h"
#include "platform/resources/Resources.h"
#include "platform/settings/Folders.h"
#include "platform/settings/SettingsStore.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/texts/TableFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

TEST(AppPanelHost, PanelsWorkOnTheApplicationsProtocolAndState)
{
    QTemporaryDir dir;
    // The folders root, the resource folder and the texts folder are process-wide, so they are set
    // before the application is built and set back at the end of the test.
    SetFoldersRoot(dir.path());
    const char* src = std::getenv("OZ_SOURCE_DIR");
    const QString source = QString::fromLocal8Bit(src ? src : ".");
    oz::res::SetResourcesFolder(source + "/resources");
    oz::res::SetResourceProgram(QStringLiteral("ozmira"));
    oz::SetTextsFolder(source + "/resources/texts");
    oz::test::CServiceDoubles doubles;
    {
        // The application lives in this inner block because its end is part of the test: once the
        // block closes, the panel host must no longer hand out its cabinet object.
        CTessaroApp app(std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(dir.path() + "/settings.ini")));
        app.m_pProtocol = std::make_unique<CAcqProtocol>();
        CPanelHost& host = PanelHost();
        EXPECT_EQ(host.Carte(), &app.Carte());

        // The value is written directly into the protocol's settings and read through the host,
        // which shows that the host reads the protocol itself and keeps no copy taken earlier.
        app.m_pProtocol->GetExposureSettings()->sensitivity = 2;
        EXPECT_EQ(host.GetBinningCode(), 2);
        host.SetExposureTime(1234);
        // The time is checked both in the settings structure and through the protocol's getter, as
        // the two must not drift apart.
        EXPECT_EQ(app.m_pProtocol->GetExposureSettings()->exposureTime, 1234);
        EXPECT_EQ(app.m_pProtocol->GetExposureTime(), 1234);
        host.SetZoomChoice(4);
        EXPECT_EQ(app.m_pProtocol->GetZoomChoice(), 4);
        host.SetRememberedAperture(3);
        EXPECT_EQ(app.m_nLastApertureIndex, 3);
        host.SetUvActivationOn(false);
        EXPECT_FALSE(app.m_bUvActivationAllowed);
        app.m_nCoolingWaitSeconds = 3;
        EXPECT_EQ(host.GetCoolingWaitSeconds(), 3);

        // A slider released on the exposure panel sets the protocol's time.
        CWnd parent;
        ASSERT_TRUE(parent.CreateEx(0, QStringLiteral("Host"), QString(), WS_POPUP, 0, 0, 300, 300, nullptr, 0));
        CPhotoDlg panel;
        ASSERT_TRUE(panel.CreateModeless(&parent));
        // Position 25 of the slider comes out as exposure time 1000. The protocol still held 1234
        // from the call above, so the new value can only come from this message.
        panel.SendMessage(CBitmapSlider::WM_BITMAPSLIDER_MOVED, CPhotoDlg::IDC_SLIDER, 25);
        EXPECT_EQ(app.m_pProtocol->GetExposureTime(), 1000);
        // The panel goes before its parent window, and both go while the application they work on
        // still exists.
        panel.DestroyWindow();
        parent.DestroyWindow();
    }
    // Without the application the panels keep their own values.
    EXPECT_EQ(PanelHost().Carte(), nullptr);
    oz::res::SetResourcesFolder(QString());
    oz::SetTextsFolder(QString());
    SetFoldersRoot(QString());
}
