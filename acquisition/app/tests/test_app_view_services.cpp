// What the program installs for the image view's parts: the protocol bar's
// snapshot of the protocol, the overlay's acquisition kind and the strip's
// multiple-view question.
#include "acquisition/app/AcqProtocol.h"
#include "acquisition/app/AppViewServices.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/document/ImageButtonStrip.h"
#include "acquisition/document/Info.h"
#include "acquisition/protocols/bar/DlgModifProtocol.h"
#include "platform/settings/SettingsStore.h"
#include "AppTestUtil.h"

#include <gtest/gtest.h>

TEST(AppViewServices, ProtocolBarSnapshotOverlayAndStrip)
{
    CAppTestFolders folders;
    CTessaroApp app(std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(folders.Path() + "/settings.ini")));
    app.m_pProtocol = std::make_unique<CAcqProtocol>();
    InstallViewServices(app);
    app.m_pProtocol->SetName(QStringLiteral("Gel, before"));
    const QByteArray snapshot = oz::protocolbar::Env().saveCurrentProtocol();
    ASSERT_FALSE(snapshot.isEmpty());
    app.m_pProtocol->SetName(QStringLiteral("Changed in the bar"));
    oz::protocolbar::Env().loadCurrentProtocol(snapshot);
    EXPECT_EQ(app.m_pProtocol->GetName(), QStringLiteral("Gel, before"));
    // A snapshot that does not read back leaves the protocol alone.
    app.m_pProtocol->SetName(QStringLiteral("kept"));
    oz::protocolbar::Env().loadCurrentProtocol(snapshot.left(7));
    EXPECT_EQ(app.m_pProtocol->GetName(), QStringLiteral("kept"));

    EXPECT_EQ(CInfo::AcquisitionKindQuery()(), int(app.m_pProtocol->GetAcquisitionKind()));
    app.m_bMultipleViewsOpen = true;
    EXPECT_TRUE(CImageButtonStrip::MultipleViewModeQuery()());
    RemoveViewServices();
    EXPECT_FALSE(bool(oz::protocolbar::Env().saveCurrentProtocol));
}
