// The images a finished multiple-imaging run leaves for the post-processing
// panel that opens next: by the role each image of the run plays.
#include "acquisition/document/ImageView.h"

#include "acquisition/document/AcquisitionModesEnv.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageDocEnv.h"
#include "acquisition/document/ImageViewEnv.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/processing/DlgPP_MarkerAdd.h"
#include "acquisition/processing/DlgPP_Multiplex.h"
#include "acquisition/document/tests/ViewTestSupport.h"
#include "platform/resources/Resources.h"
#include "platform/testing/ServiceDoubles.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A view on a document of three images filled with 10, 20 and 30, after a
// run of three steps whose roles the test chooses.
class MetaHandOverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        oz::test::StartViewTest();
        oz::document::Env().frameSize = [](int& fw, int& fh) { fw = 320, fh = 240; };
        doc = new CImagesDoc;
        ASSERT_TRUE(doc->OnNewDocument());
        ASSERT_TRUE(doc->CreateCurrentBlank(40, 20, 8));
        doc->GetImage(1)->SetFrameComplete(1);
        for (int n = 2; n <= 3; ++n)
            ASSERT_TRUE(doc->AddImageCopy(*doc->GetImage(1), false, true, false, false));
        for (int n = 1; n <= 3; ++n) {
            doc->GetImage(n)->GetDib()->GetImage()->Fill(10 * n);
            doc->GetImage(n)->GetDib()->RebuildDisplay(false, true);
        }
        parent = std::make_unique<CWnd>();
        ASSERT_TRUE(parent->CreateEx(0, QString(), QStringLiteral("host"), WS_POPUP | WS_VISIBLE, 0, 0, 900, 700,
                                     nullptr, 0));
        view = new CImageView;
        CCreateContext context;
        context.m_pCurrentDoc = doc;
        ASSERT_TRUE(view->Create(QString(), QString(), WS_CHILD | WS_VISIBLE, CRect(0, 0, 900, 700), parent.get(),
                                 AFX_IDW_PANE_FIRST, &context));
        static_cast<CView*>(view)->OnInitialUpdate();
        auto& modes = oz::document::ModesEnv();
        modes.metaStepCount = [this] { return int(roles.size()); };
        modes.metaStepRole = [this](int i) { return i >= 0 && size_t(i) < roles.size() ? roles[size_t(i)] : -1; };
        // As the run leaves it: the image count noted after each step.
        view->m_imageIndexList = {0, 1, 2, 3};
        view->m_metaImagesTaken = 0;
    }
    void TearDown() override
    {
        if (parent && parent->GetSafeHwnd())
            parent->DestroyWindow();
        oz::document::ResetModesEnv();
        oz::document::ResetEnv();
        oz::document::ResetViewEnv();
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QString());
    }
    void Command(int code) { view->SendMessage(WM_VIEW_COMMAND, WPARAM(code), 0); }

    oz::test::CServiceDoubles doubles;
    std::vector<int> roles;
    std::unique_ptr<CWnd> parent;
    CImagesDoc* doc = nullptr;
    CImageView* view = nullptr;
};

} // namespace

TEST_F(MetaHandOverTest, NumbersAndImagesFollowTheRolesTheLastImageOfARoleWinning)
{
    struct SCase {
        const char* name;
        std::vector<int> roles;
        std::vector<int> list;     // the run's image index list
        int numbers[3];
        int fills[3];              // pixel of the image of each role (0 none)
    } const cases[] = {
        {"one image per role", {2, 0, 1}, {0, 1, 2, 3}, {2, 3, 1}, {20, 30, 10}},
        {"unassigned and unknown roles are skipped", {-1, 7, 1}, {0, 1, 2, 3}, {-1, 3, -1}, {0, 30, 0}},
        {"the later image of a role wins", {0, 0}, {0, 1, 2}, {2, -1, -1}, {20, 0, 0}},
        {"a run that left fewer images than the protocol lists", {0, 1, 2}, {0, 1}, {1, -1, -1}, {10, 0, 0}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        roles = c.roles;
        view->m_imageIndexList = c.list;
        int numbers[3];
        QString names[3];
        view->GetMetaProtocolImageNumbers(numbers, names);
        CImageDoc* images[3];
        view->GetMetaProtocolImages(images);
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(numbers[r], c.numbers[r]) << "role " << r;
            EXPECT_EQ(names[r], c.numbers[r] > 0 ? QStringLiteral("  ") : QString()) << "role " << r;
            if (c.fills[r] == 0) {
                EXPECT_EQ(images[r], nullptr) << "role " << r;
            } else {
                ASSERT_NE(images[r], nullptr) << "role " << r;
                EXPECT_EQ(images[r]->GetDib()->GetImage()->GetPixel(0, 0), c.fills[r]) << "role " << r;
            }
        }
    }
}

TEST_F(MetaHandOverTest, MarkerPanelTakesTheMarkerAndSignalOnce)
{
    roles = {1, 0, -1};   // image 1 the signal, image 2 the marker
    Command(12);
    ASSERT_TRUE(CImageView::IsPanelVisible(view->m_markerPanel.get()));
    ASSERT_NE(view->m_markerPanel->GetMarker(), nullptr);
    ASSERT_NE(view->m_markerPanel->GetSignal(), nullptr);
    EXPECT_EQ(view->m_markerPanel->GetMarker()->GetPixel(0, 0), 20);
    EXPECT_EQ(view->m_markerPanel->GetSignal()->GetPixel(0, 0), 10);
    EXPECT_TRUE(view->m_markerPanel->IsAdd());
    EXPECT_EQ(view->m_metaImagesTaken, 1);
}

TEST_F(MetaHandOverTest, SubtractionPanelIsTheSubtractingVariant)
{
    roles = {0, 1};
    Command(16);
    ASSERT_TRUE(CImageView::IsPanelVisible(view->m_markerPanel2.get()));
    EXPECT_FALSE(view->m_markerPanel2->IsAdd());
    ASSERT_NE(view->m_markerPanel2->GetMarker(), nullptr);
    EXPECT_EQ(view->m_markerPanel2->GetMarker()->GetPixel(0, 0), 10);
    EXPECT_EQ(view->m_metaImagesTaken, 1);
}

TEST_F(MetaHandOverTest, MultiplexPanelsTakeTheImagesByRoleWithoutAsking)
{
    struct SCase {
        int code;
        std::vector<int> roles;
        int indices[3];   // the panel's source indices afterwards
        int mode;         // -1: left as it was
    } const cases[] = {
        {13, {2, 0, 1}, {1, 2, 0}, -1},
        {14, {1, 0}, {1, 0, -1}, 1},
        {18, {0, -1, 1}, {0, 2, -1}, 2},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.code);
        roles = c.roles;
        view->m_metaImagesTaken = 0;
        view->SwitchProcessingPanel(-1);
        Command(c.code);
        auto* panel = static_cast<CDlgPP_Multiplex*>(view->ProcessingPanel(c.code));
        ASSERT_TRUE(CImageView::IsPanelVisible(panel));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(panel->GetImageIndex(i), c.indices[i]) << "slot " << i;
        if (c.mode >= 0) {
            EXPECT_EQ(panel->GetMode(), c.mode);
        }
        EXPECT_EQ(view->m_metaImagesTaken, 1);
    }
}
