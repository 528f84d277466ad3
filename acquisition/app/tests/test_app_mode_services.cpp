// What the program installs for the view's acquisition modes: the meta
// protocol's steps read from the application's multiple-image protocol,
// the capture panels told that a run goes on, the automatic exposure's
// dialog; and the lens panel's zoom list of the camera type.
#include "acquisition/app/AcqProtocol.h"
#include "acquisition/app/AppAcquisitionServices.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/document/AcquisitionEnv.h"
#include "acquisition/document/AcquisitionModesEnv.h"
#include "acquisition/hardware/PanelHost.h"
#include "platform/settings/SettingsStore.h"
#include "platform/ui/Controls.h"
#include "AppTestUtil.h"

#include <gtest/gtest.h>

namespace {

class CFakeMetaProtocol : public CMetaProtocolAccess
{
public:
    bool LoadFromFile(const QString&) override { return true; }
    bool Validate() override { return true; }
    QString GetName() const override { return QStringLiteral("Two gels"); }
    int32_t GetPostProcess() const override { return 3; }
    int GetStepCount() const override { return 2; }
    bool GetStep(int index, QString& file, int32_t& mode) const override
    {
        if (index < 0 || index > 1)
            return false;
        file = index == 0 ? QStringLiteral("a.acq") : QStringLiteral("b.acq");
        mode = index == 0 ? 2 : 3;
        return true;
    }
    QString GetStepModeText(int32_t mode) const override { return QStringLiteral("mode %1").arg(mode); }
};

} // namespace

TEST(AppModeServices, MetaProtocolStepsPanelsAndDialog)
{
    CAppTestFolders folders;
    CTessaroApp app(std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(folders.Path() + "/settings.ini")));
    app.m_pProtocol = std::make_unique<CAcqProtocol>();
    InstallAcquisitionServices(app);
    auto& modes = oz::document::ModesEnv();
    EXPECT_FALSE(modes.metaProtocolInUse());
    EXPECT_EQ(modes.metaStepCount(), 0);

    app.m_pMetaProtocol = std::make_unique<CFakeMetaProtocol>();
    app.m_bMetaConfigUsed = true;
    EXPECT_TRUE(modes.metaProtocolInUse());
    EXPECT_EQ(modes.metaStepCount(), 2);
    QString file;
    int mode = -1;
    ASSERT_TRUE(modes.metaStep(1, file, mode));
    EXPECT_EQ(file, "b.acq");
    EXPECT_EQ(mode, 3);
    EXPECT_FALSE(modes.metaStep(2, file, mode));
    EXPECT_EQ(modes.metaStepMode(0), 2);
    EXPECT_EQ(modes.metaStepMode(5), -1);
    EXPECT_TRUE(modes.metaHasPostProcess());
    EXPECT_EQ(modes.metaStepModeName(1), "mode 1");
    QRect panel;
    EXPECT_FALSE(modes.metaPanelRect(panel)) << "no main frame, no multiple-imaging panel";

    // The capture panels learn that a run goes on, and that it ended.
    oz::document::AcquisitionEnv().panelsMetaControls(true);
    EXPECT_TRUE(PanelHost().IsMultipleImaging());
    oz::document::AcquisitionEnv().panelsMetaControls(false);
    EXPECT_FALSE(PanelHost().IsMultipleImaging());

    // The series keeps the catalogue open once; without an image window the
    // panel requests go nowhere.
    app.m_bImageJustAdded = false;
    modes.keepCatalogue();
    EXPECT_TRUE(app.m_bImageJustAdded);
    modes.showCapturePanel(3);
    modes.photoControls(true);
    modes.showSeriesImage(7);

    RemoveAcquisitionServices();
    EXPECT_EQ(oz::document::ModesEnv().metaStepCount(), 0);
}

TEST(AppModeServices, ZoomListOfTheCameraType)
{
    CAppTestFolders folders;
    CTessaroApp app(std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(folders.Path() + "/settings.ini")));
    CTestCabinet cabinet;
    CCabinetScope scope{cabinet};
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, QStringLiteral("Host"), QString(), WS_POPUP, 0, 0, 300, 300, nullptr, 0));
    CComboBox combo;
    ASSERT_TRUE(combo.Create(CBS_DROPDOWNLIST | WS_CHILD, CRect(0, 0, 100, 200), &parent, 1));
    combo.AddString(QStringLiteral("stale"));
    struct Case {
        int type, count;
        const char* first;
        const char* last;
    } const cases[] = {{13, 13, "6.25 ", "1.00 "}, {3, 6, "69 ", "11.5 "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        cabinet.cameraType = c.type;
        PanelHost().FillGainCombo(combo);
        ASSERT_EQ(combo.GetCount(), c.count);
        QString first, last;
        combo.GetLBText(0, first);
        combo.GetLBText(c.count - 1, last);
        EXPECT_EQ(first, QString::fromLatin1(c.first) + app.LoadText(251));
        EXPECT_EQ(last, QString::fromLatin1(c.last) + app.LoadText(252));
    }
    // The crop step 12 - n of camera type 13 picks its entry.
    cabinet.cameraType = 13;
    PanelHost().FillGainCombo(combo);
    QString step;
    combo.GetLBText(12 - 4, step);
    EXPECT_EQ(step, "1.56");
    parent.DestroyWindow();
}
