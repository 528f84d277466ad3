// The lane profile dialog: its requests by analysis type and mode, the
// buttons each mode shows, the separation gap kept in its range, the lane
// shown with its profile and strip, and the profile's notices passed on.
#include "analysis/shell/ImageDoc.h"
#include "analysis/workspace/NoiseSubtractDlg.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/SourceResources.h"
#include "platform/testing/WindowDriver.h"
#include "acquisition/image/Painting.h"
#include "platform/gdi/Dc.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/image/DibOpen.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

using lanix::CNoiseSubtractDlg;
using oz::test::CWindowDriver;

namespace {

using Notice = std::pair<WPARAM, LPARAM>;
// Requests reach the owner as kLaneRequest from a dialog of type 2 and as kOdRequest from one of
// type 3. kProfile carries the profile's own notices into the dialog, and in some modes on to the
// owner as well.
constexpr UINT kLaneRequest = WM_USER + 20, kOdRequest = WM_USER + 30, kProfile = WM_USER + 21;

// Packs the action into the high word and the detail into the low word: Action(17, 6) is 17 *
// 65536 + 6 = 1114118. The detail is or-ed in without a mask, so it has to stay within 0 to 65535
// or it would alter the action.
LPARAM Action(int action, int detail) { return LPARAM(uint32_t(action) << 16 | uint32_t(detail)); }

// Three lanes running down a gel of 90 x 120, each with two bands, on a
// background that darkens towards the bottom.
int Gel(int x, int y)
{
    // Lanes are 30 pixels wide, so x from 0 to 89 gives lanes 0 to 2. Their bands are centred on
    // rows 25 and 80, 35 and 75, 45 and 70; tests that name a band's position rely on these
    // numbers.
    const int lane = x / 30;
    double v = 30.0 + y / 6.0;
    for (int band : {25 + 10 * lane, 80 - 5 * lane})
        v += 170.0 * std::exp(-double((y - band) * (y - band)) / 20.0);
    // The first four columns of a lane are a flat gap of 20. The brightest band is about 30 + 80 /
    // 6 + 170 = 213, so the cap at 255 matters once these figures are raised.
    return x % 30 < 4 ? 20 : std::min(255, int(v));
}

// The dialog is a page on the host window, while its requests go to a separate owner that records
// them. A test calls Make, then ShowGel if it needs a lane, acts on the dialog and compares what
// the owner received.
class NoiseDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.CreateEx(0, QStringLiteral("Host"), QString(), WS_POPUP | WS_VISIBLE, 0, 0, 820, 520,
                                  nullptr, 0));
        ASSERT_TRUE(owner.CreateEx(0, QStringLiteral("Owner"), QString(), WS_POPUP, 0, 0, 10, 10, nullptr, 0));
        // The document is a member of the fixture, so it must not delete itself.
        doc.m_bAutoDelete = FALSE;
    }
    // The dialog goes first, while the owner, the document and the image it was given still exist.
    void TearDown() override { dialog.reset(); }
    // Puts a new dialog in place of the last one, so a reference from an earlier call is dead
    // after the next. The owner's record is emptied at the end: what a test reads there comes from
    // its own actions and not from the set-up.
    CNoiseSubtractDlg& Make(int16_t type, int separation, int valley)
    {
        dialog.reset();
        dialog = std::make_unique<CNoiseSubtractDlg>(type, separation, valley, 0, &owner);
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot stand
        // in a function that returns a reference.
        EXPECT_TRUE(dialog->CreatePage(&host));
        dialog->MoveWindow(0, 0, 800, 500);
        dialog->ShowWindow(SW_SHOW);
        dialog->SetLaneCount(3);
        owner.received.clear();
        return *dialog;
    }
    // Sends the notification a control would send to its parent. The control's own state is left
    // as it is, so a test that depends on a selection sets it beforehand. A missing control ends
    // this helper but not the test that called it.
    void Command(UINT id, UINT code)
    {
        CWnd* control = dialog->GetDlgItem(int(id));
        ASSERT_NE(control, nullptr) << id;
        dialog->SendMessage(WM_COMMAND, MAKEWPARAM(id, code), LPARAM(control->GetSafeHwnd()));
    }
    bool Visible(UINT id) const
    {
        CWnd* w = dialog->GetDlgItem(int(id));
        // Reads the control's own style bit, which does not depend on whether its parents are on
        // screen. A control that does not exist counts as hidden.
        return w && (w->GetStyle() & WS_VISIBLE);
    }
    std::vector<Notice> Sent(UINT msg) const { return owner.Parameters(msg); }
    // Needs a dialog from Make, as it ends by showing the lane in it.
    void ShowGel()
    {
        image = std::make_unique<CDib>();
        ASSERT_TRUE(image->CreateImage(0, 8, 255, 90, 120));
        CDibOpen px(image.get(), false);
        ASSERT_TRUE(px.Open());
        std::vector<int32_t> row(90);
        for (int y = 0; y < 120; ++y) {
            for (int x = 0; x < 90; ++x)
                row[size_t(x)] = Gel(x, y);
            px.PutRow(0, y, 90, row.data());
        }
        px.Close();
        doc.SetImage(*image);
        // Columns 34 to 59 are the middle lane without its four gap columns, over the full height
        // of 120, so the bands lie at 35 and 75 along the profile.
        dialog->ShowLane(&doc, nullptr, RECT{34, 0, 60, 120}, 0, 0);
    }

    // Members are built in this order and destroyed in reverse, so the resources and service
    // doubles are there before the windows and outlast them.
    oz::test::CSourceResources resources{QStringLiteral("lanix")};
    oz::test::CServiceDoubles doubles;
    CWnd host;
    oz::test::WindowRecorder owner;
    lanix::CImageDoc doc;
    std::unique_ptr<CDib> image;
    std::unique_ptr<CNoiseSubtractDlg> dialog;
};

} // namespace

TEST_F(NoiseDialogTest, RequestsByTypeAndMode)
{
    // The type decides the message and the group in the high word of WPARAM; separation mode
    // changes the action codes, 18 to 25 for all lanes and 15 to 24 for a chosen lane.
    struct Case
    {
        int16_t type;
        int separation;
        UINT message;
        WPARAM group;
        int applyAll, laneChosen;
    } cases[] = {
        {2, 0, kLaneRequest, 3u << 16, 18, 15},
        {2, 1, kLaneRequest, 3u << 16, 25, 24},
        {3, 0, kOdRequest, 1u << 16, 18, 15},
        {3, 1, kOdRequest, 1u << 16, 25, 24},
    };
    for (const Case& c : cases) {
        Make(c.type, c.separation, 1);
        // The command is sent straight to the dialog, so it also works for type 2 in separation
        // mode, where this button is hidden.
        Command(CNoiseSubtractDlg::IDC_APPLY_ALL, BN_CLICKED);
        auto* box = dynamic_cast<CComboBox*>(dialog->GetDlgItem(int(CNoiseSubtractDlg::IDC_LANE_BOX)));
        ASSERT_NE(box, nullptr);
        // Setting the selection from code sends no CBN_SELCHANGE, so the notification follows by
        // hand. Index 2 is lane 3, as lanes count from one.
        box->SetCurSel(2);
        Command(CNoiseSubtractDlg::IDC_LANE_BOX, CBN_SELCHANGE);
        EXPECT_EQ(dialog->GetSelectedLane(), 3);
        const std::vector<Notice> expected = {{c.group, Action(c.applyAll, 0)}, {c.group, Action(c.laneChosen, 1)}};
        EXPECT_EQ(Sent(c.message), expected) << "type " << c.type << " separation " << c.separation;
    }
    // Threshold mode asks for its own requests.
    Make(2, 0, 1).SetThresholdMode(true);
    Command(CNoiseSubtractDlg::IDC_APPLY_ALL, BN_CLICKED);
    EXPECT_EQ(Sent(kLaneRequest), std::vector<Notice>({{3u << 16, Action(30, 0)}}));
}

TEST_F(NoiseDialogTest, SubtractNoiseIsAParentNoticeUnlessLocked)
{
    Make(3, 0, 1);
    Command(CNoiseSubtractDlg::IDC_SUBTRACT, BN_CLICKED);
    EXPECT_EQ(Sent(kProfile), std::vector<Notice>({{0, Action(17, 6)}}));
    // The first click's notice is removed, so that the empty record below proves the locked dialog
    // sent nothing at all.
    owner.received.clear();
    dialog->SetLocked(true);
    Command(CNoiseSubtractDlg::IDC_SUBTRACT, BN_CLICKED);
    EXPECT_TRUE(owner.received.empty());
}

TEST_F(NoiseDialogTest, ButtonsShownByMode)
{
    using D = CNoiseSubtractDlg;
    struct Case
    {
        int16_t type;
        int separation;
        bool subtract, ignore, applyAll, separationButtons;
    } cases[] = {
        {2, 0, true, false, true, false},
        {2, 1, false, true, false, true},
        {3, 0, true, false, true, false},
        {3, 1, false, true, true, true},
    };
    for (const Case& c : cases) {
        Make(c.type, c.separation, 1);
        const std::string where = "type " + std::to_string(c.type) + " separation " + std::to_string(c.separation);
        EXPECT_EQ(Visible(D::IDC_SUBTRACT), c.subtract) << where;
        EXPECT_EQ(Visible(D::IDC_IGNORE), c.ignore) << where;
        EXPECT_EQ(Visible(D::IDC_APPLY_ALL), c.applyAll) << where;
        EXPECT_EQ(Visible(D::IDC_ADD_SEPARATION), c.separationButtons) << where;
        EXPECT_EQ(Visible(D::IDC_DELETE_SEPARATION), c.separationButtons) << where;
        EXPECT_EQ(Visible(D::IDC_GAP), c.separationButtons) << where;
        // The caption is read even where the button is hidden, as it depends on the type and not
        // on the mode.
        const QString text = dialog->GetDlgItemText(int(D::IDC_IGNORE));
        EXPECT_EQ(text, c.type == 3 ? QStringLiteral("Delete all") : QStringLiteral("Bands to ignore")) << where;
    }
}

TEST_F(NoiseDialogTest, GapTypedOutsideTheRangeTakesTheLimit)
{
    Make(2, 1, 1);
    // Changing an edit's text raises its change notification, so no Command is needed. The dialog
    // writes 50 back in place of 80, and that correction must not cause a second request.
    dialog->SetDlgItemText(int(CNoiseSubtractDlg::IDC_GAP), QStringLiteral("80"));
    EXPECT_EQ(dialog->GetDlgItemText(int(CNoiseSubtractDlg::IDC_GAP)), QStringLiteral("50"));
    EXPECT_EQ(dialog->GetSeparationGap(), 50);
    EXPECT_EQ(Sent(kLaneRequest), std::vector<Notice>({{3u << 16, Action(68, 1)}}));
    // The setter refuses a value above the limit, unlike typed text, which is brought to it.
    EXPECT_FALSE(dialog->SetSeparationGap(51));
    EXPECT_TRUE(dialog->SetSeparationGap(7));
    EXPECT_EQ(dialog->GetSeparationGap(), 7);
    EXPECT_EQ(Sent(kLaneRequest).size(), 1u) << "a value set by the handlers is not a request";
}

TEST_F(NoiseDialogTest, AnEmptyLaneBoxReadsLaneOne)
{
    Make(2, 0, 1);
    dialog->SetLaneCount(0);
    // An empty combo box has selection -1, which would make lane 0 when counted from one; the
    // dialog must give 1 instead.
    EXPECT_EQ(dialog->GetSelectedLane(), 1);
}

TEST_F(NoiseDialogTest, ALaneShownWithItsProfileTitleAndLine)
{
    Make(2, 0, 1);
    ShowGel();
    EXPECT_TRUE(dialog->HasProfileImage());
    EXPECT_EQ(dialog->GetTitle(), QStringLiteral("Background subtraction\nValley to valley - Lane 1"));
    lanix::CProfilViewer& viewer = dialog->Viewer();
    const RECT data = viewer.GetDataRect();
    EXPECT_EQ(data.top, 0);
    EXPECT_EQ(data.bottom, 120);
    EXPECT_EQ(viewer.GetMode(), lanix::CProfilViewer::kColumns) << "a full profile along y";
    const auto points = dialog->Points();
    // The baseline starts with one point at each end of the lane, 0 and 120; the point added at 60
    // becomes the third.
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].first, 0);
    EXPECT_EQ(points[1].first, 120);
    dialog->AddPoint(60, 40);
    EXPECT_EQ(dialog->Points().size(), 3u);

    // Average after full keeps the zoom step.
    bool changed = false;
    ASSERT_TRUE(viewer.SetScale(128, changed));
    Command(CNoiseSubtractDlg::IDC_AVERAGE_LABEL, BN_CLICKED);
    EXPECT_TRUE(dialog->IsAverageProfile());
    EXPECT_EQ(viewer.GetMode(), lanix::CProfilViewer::kRowMeans);
    EXPECT_EQ(viewer.ScaleToZoomStep(), 1);
    CWindowDriver::Prepare(&host);
    CWindowDriver::SaveCapture(dialog.get(), QDir::temp().filePath(QStringLiteral("noise_subtract_dialog.png")));
    CBaseDib picture;
    EXPECT_TRUE(dialog->RenderProfile(picture));
}

TEST_F(NoiseDialogTest, ProfileNoticesPassedOnByMode)
{
    const LPARAM added = Action(26, 6), line = Action(17, 6);
    // Separation mode: the analysis message with the viewer's words.
    Make(3, 1, 1);
    dialog->SendMessage(kProfile, WPARAM(1) << 16, added);
    EXPECT_EQ(Sent(kOdRequest), std::vector<Notice>({{WPARAM(1) << 16, added}}));
    // Baseline editing: other notices go to the parent, a released linear level is stored.
    Make(2, 0, 0);
    ShowGel();
    // Notices caused by showing the lane are dropped, so the comparisons below see the two sent
    // here.
    owner.received.clear();
    dialog->SendMessage(kProfile, 0, Action(23, 6));
    // Action 17 is turned into the analysis request 79, with its detail 6 kept, and must not reach
    // the owner as a profile notice too. In threshold mode the same notice becomes 31.
    dialog->SendMessage(kProfile, 0, line);
    EXPECT_EQ(Sent(kProfile), std::vector<Notice>({{0, Action(23, 6)}}));
    EXPECT_EQ(Sent(kLaneRequest), std::vector<Notice>({{3u << 16, Action(79, 6)}}));
    // Threshold mode: every notice is a new threshold.
    Make(2, 0, 1).SetThresholdMode(true);
    dialog->SendMessage(kProfile, 0, line);
    EXPECT_EQ(Sent(kLaneRequest), std::vector<Notice>({{3u << 16, Action(31, 6)}}));
}
TEST_F(NoiseDialogTest, ActionButtonsShowTheirFaceAndCaption)
{
    using D = CNoiseSubtractDlg;
    // Type 3 is used because it shows all four buttons in the modes listed; type 2 hides Apply all
    // in separation mode.
    struct Case
    {
        int separation;
        UINT id;
    } cases[] = {{0, D::IDC_SUBTRACT}, {0, D::IDC_APPLY_ALL}, {1, D::IDC_IGNORE}, {1, D::IDC_ADD_SEPARATION}};
    for (const Case& c : cases) {
        Make(3, c.separation, 1);
        CWindowDriver::Prepare(&host);
        const QImage face = CWindowDriver::Capture(dialog->GetDlgItem(int(c.id)));
        ASSERT_FALSE(face.isNull()) << c.id;
        int light = 0, dark = 0;
        for (int y = 0; y < face.height(); ++y)
            for (int x = 0; x < face.width(); ++x) {
                const int g = qGray(face.pixel(x, y));
                // Greys from 60 to 200 count as neither, so smoothed edges of the text do not
                // affect the result. The face must fill over half of the area, while more than ten
                // dark pixels are enough for a caption.
                light += g > 200 ? 1 : 0;
                dark += g < 60 ? 1 : 0;
            }
        EXPECT_GT(light, face.width() * face.height() / 2) << "the button's face, " << c.id;
        EXPECT_GT(dark, 10) << "its caption, " << c.id;
        CWindowDriver::SaveCapture(dialog.get(), QDir::temp().filePath(QStringLiteral("noise_subtract_mode%1.png").arg(c.separation)));
    }
}

TEST_F(NoiseDialogTest, TheStripShowsTheLaneAlongTheProfileAndFollowsItsScroll)
{
    Make(2, 0, 1);
    ShowGel();
    CWindowDriver::Prepare(&host);
    CWindowDriver::SaveCapture(dialog.get(), QDir::temp().filePath(QStringLiteral("noise_subtract_strip.png")));
    QImage strip = CWindowDriver::Capture(&dialog->Strip());
    ASSERT_FALSE(strip.isNull());
    const int axis = dialog->Viewer().GetAxisWidth();
    // Lane 1 (x 34 to 60) has its bands at 35 and 75 along the gel's height.
    // The strip shows the lane as the image pane does (the display's levels
    // and palette): a band stands out from the gap beside it.
    auto grey = [&](int x) { return qGray(strip.pixel(x, 10)); };
    // The difference is taken without its sign, so the check holds whether the palette draws bands
    // lighter or darker than the gap.
    auto contrast = [&](int band, int gap) { return std::abs(grey(band) - grey(gap)); };
    // Strip positions start after the viewer's axis. Row 55 lies between the bands at 35 and 75:
    // the gel has about 39 there against 205 on the first band.
    EXPECT_GT(contrast(axis + 35, axis + 55), 80) << "a band is a column of its own at its profile position: " << grey(axis + 35) << " against " << grey(axis + 55);
    EXPECT_GT(contrast(axis + 75, axis + 55), 80);
    EXPECT_EQ(grey(axis + 130), 0) << "nothing past the lane's end";
    // The profile scrolled along the lane: the strip moves with it.
    dialog->MoveWindow(0, 0, 150, 500);
    dialog->Viewer().SetScrollPosition(20, 0, 1.0);
    ASSERT_EQ(dialog->Viewer().GetScrollPosition().x, 20);
    dialog->SendMessage(WM_USER + 23, 1, 0);
    strip = CWindowDriver::Capture(&dialog->Strip());
    // With the profile scrolled by 20, the band at 35 is now at 15 and the gap at 55 is at 35.
    EXPECT_GT(contrast(axis + 15, axis + 35), 80);
}

TEST_F(NoiseDialogTest, StripClicksAndDialogClicksReachTheProfile)
{
    Make(3, 1, 1);
    ShowGel();
    Command(CNoiseSubtractDlg::IDC_ADD_SEPARATION, BN_CLICKED);
    EXPECT_EQ(dialog->GetActionTip(), QStringLiteral("    Click on a  free blank space to create a new separation"));
    lanix::CListSeparation& list = dialog->Viewer().GetSeparationList();
    ASSERT_EQ(list.GetCount(), 0);
    const int axis = dialog->Viewer().GetAxisWidth();
    // Position 55 is the blank space between the two bands, where a new separation can be placed.
    dialog->Strip().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(axis + 55, 4));
    EXPECT_EQ(list.GetCount(), 1) << "a click on the strip is a click on the profile at that place";
    Command(CNoiseSubtractDlg::IDC_ADD_SEPARATION, BN_CLICKED);
    EXPECT_TRUE(dialog->GetActionTip().isEmpty()) << "a second click ends the action and its hint";
    // A press on the dialog over the profile reaches the profile: with the
    // delete action it picks the separation under it.
    Command(CNoiseSubtractDlg::IDC_DELETE_SEPARATION, BN_CLICKED);
    bool changed = false;
    ASSERT_TRUE(dialog->Viewer().SetScale(128, changed));   // the separation band in view
    dialog->UpdateProfile();
    CWindowDriver::Prepare(&host);
    // The picture itself is not used. Drawing sets the column rectangle that is read below, so
    // this has to come after the scale change and before Column().
    CWindowDriver::Capture(dialog.get());   // the separations take their places as they are drawn
    owner.received.clear();
    CRect viewer;
    dialog->Viewer().GetWindowRect(&viewer);
    // The press is sent to the dialog, so the viewer's corner is needed in the dialog's client
    // coordinates; the column's centre is then added to it.
    dialog->ScreenToClient(&viewer);
    lanix::CSeparation* first = nullptr;
    ASSERT_TRUE(list.GetFirst(first));
    const CRect inside = first->Column();
    const CPoint at(viewer.left + inside.CenterPoint().x, viewer.top + inside.CenterPoint().y);
    dialog->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    const std::vector<Notice> sent = Sent(kOdRequest);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].second, Action(27, 6)) << "the separation picked";
}

TEST_F(NoiseDialogTest, TheProfileGoesToTheClipboardAsARecording)
{
    Make(2, 0, 1);
    ShowGel();
    dialog->CopyProfileMetafile();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // The clipboard entry holds PNG data under the metafile type. If that type is absent the data
    // is empty and the image null, which the next check catches.
    const QImage picture = QImage::fromData(data->data(kMetafileMimeType), "PNG");
    ASSERT_FALSE(picture.isNull());
    EXPECT_GT(picture.width(), 100);
}
