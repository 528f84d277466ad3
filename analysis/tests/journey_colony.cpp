// A lab user counts the colonies of a plate in the analysis program as it
// runs, with the mouse and the keyboard only: the plate opened with File >
// Open, colony counting chosen, the circular area moved and resized onto the
// plate, then a polygon drawn instead; the green and red windows typed and
// stepped with the spin arrows; two touching colonies cut apart, one colony
// rejected, one counted by hand; every page walked with Next and Back; the
// result exported and read back, the analysis saved and opened again. The
// plate is made here with colonies of known place and size, so every number
// the program shows is checked against a count made from the truth.
// Captures of each step go where OZ_JOURNEY_SHOTS (or OZ_SCREENSHOTS) points.
#include "analysis/tests/LanixJourney.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "analysis/od_colony/AutoCCDetectDlg.h"
#include "analysis/od_colony/AutoCCExcluDlg.h"
#include "analysis/od_colony/AutoCCFilterDlg.h"
#include "analysis/od_colony/ColCntAnalyse.h"
#include "analysis/od_colony/ManualCCDlg.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/shell/ImageView.h"
#include "analysis/shell/MainFrame.h"
#include "analysis/shell/Program.h"
#include "analysis/shell/SelectFunction.h"
#include "analysis/shell/SplitterFrames.h"
#include "analysis/shell/StaticImgView.h"
#include "analysis/app/SkinnedDialog.h"
#include "analysis/tools/AreaDialogs.h"
#include "analysis/tools/GridModel.h"
#include "analysis/workspace/Analyse.h"
#include "analysis/workspace/DlgToolBarRes.h"
#include "analysis/workspace/FormImageView.h"
#include "analysis/workspace/FormResView.h"
#include "analysis/workspace/FormResViewCCResult.h"
#include "analysis/workspace/FunctionsFormView.h"
#include "platform/gdi/Region.h"
#include "platform/services/Services.h"
#include "platform/testing/CommonDialogDoubles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using lanix::CGelmoraApp;
using lanix::CSelectFunction;
using oz::test::CWindowDriver;
using oz::test::session::ClickButton;
using oz::test::session::CRecordingBoxes;
using oz::test::session::WaitUntil;

namespace {

constexpr int kW = 320, kH = 240;
constexpr int kSurround = 20, kAgar = 60;

// One colony of the plate: a disc of one value.
struct Disc
{
    int x, y, r, value;
};

// The plate: a dark surround, the agar disc and the colonies.
const std::vector<Disc>& Colonies()
{
    static const std::vector<Disc> discs = {
        // green, large
        {90, 80, 7, 110}, {130, 70, 7, 112}, {200, 75, 6, 108}, {230, 110, 7, 115},
        {100, 150, 6, 110}, {160, 170, 7, 105}, {210, 160, 6, 118},
        // green, small (13 pixels)
        {120, 110, 2, 110}, {190, 130, 2, 110}, {140, 190, 2, 110},
        // the touching pair (green)
        {150, 120, 6, 110}, {161, 120, 6, 110},
        // red
        {110, 190, 6, 160}, {180, 90, 6, 165}, {240, 140, 5, 170}, {70, 120, 6, 155},
        // green, inside the default ellipse but outside the plate's polygon
        {30, 30, 5, 110},
    };
    return discs;
}

bool InDisc(const Disc& d, int x, int y) { return (x - d.x) * (x - d.x) + (y - d.y) * (y - d.y) <= d.r * d.r; }

int ValueAt(int x, int y)
{
    for (const Disc& d : Colonies())
        if (InDisc(d, x, y))
            return d.value;
    const int dx = x - kW / 2, dy = y - kH / 2;
    return dx * dx + dy * dy <= 115 * 115 ? kAgar : kSurround;
}

QString SavePlate(const QString& folder)
{
    CDib dib;
    dib.CreateGreyWedge(kW, kH, 8, false, true, true);
    std::vector<double> values;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            values.push_back(double(ValueAt(x, y)));
    dib.SetPixelsFromArray(values);
    QString path = folder + QStringLiteral("/plate");
    EXPECT_EQ(dib.SaveImageFile(path, 2, false, nullptr, true, nullptr, nullptr, nullptr, nullptr, false, 0), 1);
    return path;
}

// The truth: the colonies a count must find, made from the plate's own
// description: the pixels of the discs in a class's window, inside the area,
// off the cut line, joined 4-connected; a colony is kept when its pixel count
// lies within the area limits.
struct Truth
{
    int count = 0;
    uint64_t area = 0;
    std::set<std::pair<int, int>> pixels;
};

Truth Expected(const std::function<bool(int, int)>& inArea, int low, int high, uint32_t minArea, uint32_t maxArea,
               const std::set<std::pair<int, int>>& cut = {}, const std::set<std::pair<int, int>>& rejected = {})
{
    std::vector<uint8_t> in(size_t(kW) * kH, 0);
    for (const Disc& d : Colonies()) {
        if (d.value < low || d.value > high)
            continue;
        for (int y = d.y - d.r; y <= d.y + d.r; ++y)
            for (int x = d.x - d.r; x <= d.x + d.r; ++x)
                if (InDisc(d, x, y) && ValueAt(x, y) == d.value && inArea(x, y) && !cut.count({x, y}))
                    in[size_t(y) * kW + size_t(x)] = 1;
    }
    Truth t;
    std::vector<uint8_t> seen(in.size(), 0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            if (!in[size_t(y) * kW + size_t(x)] || seen[size_t(y) * kW + size_t(x)])
                continue;
            std::vector<std::pair<int, int>> blob, todo{{x, y}};
            seen[size_t(y) * kW + size_t(x)] = 1;
            while (!todo.empty()) {
                const auto [px, py] = todo.back();
                todo.pop_back();
                blob.push_back({px, py});
                for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    const int nx = px + dx, ny = py + dy;
                    if (nx < 0 || ny < 0 || nx >= kW || ny >= kH)
                        continue;
                    const size_t i = size_t(ny) * kW + size_t(nx);
                    if (in[i] && !seen[i]) {
                        seen[i] = 1;
                        todo.push_back({nx, ny});
                    }
                }
            }
            bool isRejected = false;
            for (const auto& p : blob)
                isRejected = isRejected || rejected.count(p);
            if (blob.size() < minArea || blob.size() > maxArea || isRejected)
                continue;
            ++t.count;
            t.area += blob.size();
            t.pixels.insert(blob.begin(), blob.end());
        }
    return t;
}

// Digits of a cell: the count or a sum as the table shows it.
uint64_t Number(const QString& text)
{
    QString digits;
    for (QChar c : text)
        if (c.isDigit())
            digits += c;
    return digits.toULongLong();
}

class ColonyJourney : public lanixtest::CLanixJourney
{
protected:
    ColonyJourney() : CLanixJourney({{311, IDNO}, {0, IDNO}}) {}
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CLanixJourney::SetUp());
        previousStarter = oz::InstallProgramStarter(starter);
        shots = lanixtest::ShotFolder(home.path() + QStringLiteral("/shots"));
        QDir().mkpath(shots);
        std::printf("screenshots in %s\n", qPrintable(shots));
    }
    void TearDown() override
    {
        oz::InstallProgramStarter(previousStarter);
        CLanixJourney::TearDown();
    }

    lanix::CImageSplitter* Frame() { return dynamic_cast<lanix::CImageSplitter*>(Active()); }
    lanix::CFunctionsFormView* Panel() { return Frame() ? Frame()->GetFunctionsView() : nullptr; }
    lanix::CFormImageView* View() { return Frame() ? Frame()->GetImageView() : nullptr; }
    lanix::CStaticImgView& Control() { return View()->ImageControl(); }
    lanix::CColCntAnalyse& Record() { return *Doc()->GetAnalyse()->colonies; }
    template <class P> P* Page()
    {
        for (int slot = 0; slot < lanix::CFunctionsFormView::kSlotCount; ++slot)
            if (auto* p = dynamic_cast<P*>(Panel()->GetPage(slot)))
                return p;
        return nullptr;
    }
    void Shot(const char* name)
    {
        CWindowDriver::ProcessEvents(50);
        CWindowDriver::SaveCapture(main, shots + QStringLiteral("/colony_%1.png").arg(QString::fromLatin1(name)));
        if (View())
            CWindowDriver::SaveCapture(&Control(), shots + QStringLiteral("/colony_%1_image.png").arg(QString::fromLatin1(name)));
    }

    // The client point of the control that shows the image pixel.
    CPoint ToClient(int x, int y)
    {
        CRect client;
        Control().GetClientRect(&client);
        CPoint at(-1, -1);
        for (int cx = 0; cx < client.right && at.x < 0; ++cx) {
            POINT p{cx, 0};
            Control().ClientToImage(p);
            if (p.x >= x)
                at.x = cx;
        }
        for (int cy = 0; cy < client.bottom && at.y < 0; ++cy) {
            POINT p{0, cy};
            Control().ClientToImage(p);
            if (p.y >= y)
                at.y = cy;
        }
        // The middle of the pixel's block when it is zoomed up.
        double zx = 1, zy = 1;
        Control().GetZoomFactors(zx, zy);
        return CPoint(at.x + int(zx / 2), at.y + int(zy / 2));
    }

    void OpenInColonyCounting(const QString& plate)
    {
        // The lab's screen: 1280 x 1024, the program's window over all of it.
        main->ShowWindow(SW_RESTORE);
        main->MoveWindow(0, 0, 1280, 1024);
        CWindowDriver::ProcessEvents(100);
        ASSERT_NO_FATAL_FAILURE(OpenAndChoose(plate, CSelectFunction::IDC_COLONIES, "the plate"));
        ASSERT_TRUE(WaitUntil([&] { return Panel() != nullptr && View() != nullptr; }))
            << "the colony window opens" << boxes->Listed();
        CWindowDriver::ProcessEvents(300);
    }

    // Replaces an edit's text as a user does: a click in it, the old text
    // taken away with the keys, the new one typed.
    void TypeInto(CWnd* edit, const QString& text)
    {
        ASSERT_NE(edit, nullptr);
        CRect r;
        edit->GetClientRect(&r);
        CWindowDriver::Click(edit, r.CenterPoint());
        CWindowDriver::Key(edit, Qt::Key_End);
        for (int i = 0; i < 20 && !edit->GetWindowText().isEmpty(); ++i)
            CWindowDriver::Key(edit, Qt::Key_Backspace);
        CWindowDriver::Type(edit, text);
        CWindowDriver::ProcessEvents(20);
    }
    void Click(CWnd* page, UINT id)
    {
        ASSERT_NE(page, nullptr);
        ASSERT_NO_FATAL_FAILURE(ClickButton(page->GetDlgItem(int(id))));
        CWindowDriver::ProcessEvents(100);
    }
    // The up or down arrow of a spin button.
    void Spin(CWnd* page, UINT id, bool up)
    {
        CWnd* spin = page->GetDlgItem(int(id));
        ASSERT_NE(spin, nullptr);
        CRect r;
        spin->GetClientRect(&r);
        CWindowDriver::Click(spin, CPoint(r.Width() / 2, up ? r.Height() / 4 : r.Height() * 3 / 4));
        CWindowDriver::ProcessEvents(100);
    }
    void ClickImage(int x, int y, Qt::MouseButton button = Qt::LeftButton)
    {
        CWindowDriver::Click(&Control(), ToClient(x, y), button);
        CWindowDriver::ProcessEvents(100);
    }
    // The result table as the pane shows it.
    lanix::CGridModel Table()
    {
        lanix::CGridModel model;
        Frame()->GetResultView()->ReadGrid(model);
        return model;
    }
    // The image pixels the overlay paints in the colour (zoom 1: one screen
    // pixel per image pixel).
    std::set<std::pair<int, int>> Marked(COLORREF colour)
    {
        CWindowDriver::ProcessEvents(50);
        const QImage picture = CWindowDriver::Capture(&Control());
        const CPoint origin = ToClient(0, 0);
        std::set<std::pair<int, int>> out;
        const uint32_t want = (uint32_t(GetRValue(colour)) << 16) | (uint32_t(GetGValue(colour)) << 8) | GetBValue(colour);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const int px = origin.x + x, py = origin.y + y;
                if (px < picture.width() && py < picture.height() &&
                    (oz::test::PixelAt(picture, px, py) & 0xFFFFFFu) == want)
                    out.insert({x, y});
            }
        return out;
    }
    // The count and the summed area of the table's row for a class, checked
    // against the truth, with the overlay's marks in the class colour.
    void ExpectCounted(int row, const Truth& truth, COLORREF colour, const char* what)
    {
        const lanix::CGridModel table = Table();
        ASSERT_GE(table.Rows(), 3) << what;
        ASSERT_GE(table.Columns(), 7) << what;
        EXPECT_EQ(Number(table.At(row, 0).text), uint64_t(truth.count)) << what << ": count";
        EXPECT_EQ(Number(table.At(row, 4).text), truth.area) << what << ": summed area";
        const std::set<std::pair<int, int>> marked = Marked(colour);
        EXPECT_EQ(marked.size(), truth.pixels.size()) << what << ": marked pixels";
        EXPECT_TRUE(marked == truth.pixels) << what << ": the overlay marks exactly the counted colonies";
    }
    // The windows the table reports, the record's and the page's, all one.
    void ExpectWindows(int gl, int gh, int rl, int rh)
    {
        auto* detect = Page<lanix::CAutoCCDetectDlg>();
        ASSERT_NE(detect, nullptr);
        EXPECT_EQ(detect->GetDlgItemInt(int(lanix::CAutoCCDetectDlg::IDC_GREEN_LOW)), UINT(gl));
        EXPECT_EQ(detect->GetDlgItemInt(int(lanix::CAutoCCDetectDlg::IDC_GREEN_HIGH)), UINT(gh));
        EXPECT_EQ(detect->GetDlgItemInt(int(lanix::CAutoCCDetectDlg::IDC_RED_LOW)), UINT(rl));
        EXPECT_EQ(detect->GetDlgItemInt(int(lanix::CAutoCCDetectDlg::IDC_RED_HIGH)), UINT(rh));
        const lanix::CGridModel table = Table();
        ASSERT_GE(table.Columns(), 7);
        EXPECT_EQ(table.At(1, 6).text, QStringLiteral("%1 <=Green<= %2").arg(gl).arg(gh));
        EXPECT_EQ(table.At(2, 6).text, QStringLiteral("%1 <=Red<= %2").arg(rl).arg(rh));
    }

    QString shots;
    std::shared_ptr<lanixtest::CKeptStarts> starter = std::make_shared<lanixtest::CKeptStarts>();
    std::shared_ptr<oz::IProgramStarter> previousStarter;
};

} // namespace

TEST_F(ColonyJourney, CountsThePlateAsTheTruthSays)
{
    const QString plate = SavePlate(home.path());
    Run([&](CGelmoraApp&) {
        ASSERT_NO_FATAL_FAILURE(OpenInColonyCounting(plate));
        Shot("01_start");
        double zx = 0, zy = 0;
        Control().GetZoomFactors(zx, zy);
        ASSERT_EQ(zx, 1.0);
        ASSERT_EQ(zy, 1.0);
        const COLORREF green = lanix::ResourceColour(519) ? lanix::ResourceColour(519) : RGB(0, 250, 16);
        const COLORREF red = lanix::ResourceColour(520) ? lanix::ResourceColour(520) : RGB(205, 16, 41);
        lanix::CColCntAnalyse& c = Record();
        // The page shows the windows the record counts with.
        ASSERT_NO_FATAL_FAILURE(ExpectWindows(c.greenLow, c.greenHigh, c.redLow, c.redHigh));

        // 1. The circular area: its corner handle dragged in, then the
        // ellipse dragged by its inside onto the plate.
        const CRect start = c.area.GetRect();
        CWindowDriver::Drag(&Control(), ToClient(start.right, start.bottom), ToClient(start.left + 220, start.top + 220));
        CWindowDriver::ProcessEvents(100);
        CRect now = c.area.GetRect();
        EXPECT_EQ(now, CRect(start.left, start.top, start.left + 220, start.top + 220)) << "resized by its corner";
        CWindowDriver::Drag(&Control(), ToClient(now.CenterPoint().x, now.CenterPoint().y), ToClient(kW / 2, kH / 2));
        CWindowDriver::ProcessEvents(100);
        now = c.area.GetRect();
        EXPECT_EQ(now.CenterPoint(), CPoint(kW / 2, kH / 2)) << "moved onto the plate";
        Shot("02_circle_on_plate");
        CRgn ellipse;
        ellipse.CreateEllipticRgn(now.left, now.top, now.right, now.bottom);
        const auto inEllipse = [&](int x, int y) { return ellipse.PtInRegion(x, y) != FALSE; };
        ExpectCounted(1, Expected(inEllipse, c.greenLow, c.greenHigh, 0, 1u << 30), green, "green in the circle");
        ExpectCounted(2, Expected(inEllipse, c.redLow, c.redHigh, 0, 1u << 30), red, "red in the circle");
        // The picture lies under the overlay and the mouse: the colony left
        // outside the area shows on its own pixels.
        {
            const Disc& outside = Colonies().back();
            std::set<std::pair<int, int>> shown, truth;
            const QImage picture = CWindowDriver::Capture(&Control());
            const CPoint origin = ToClient(0, 0);
            for (int y = outside.y - 10; y <= outside.y + 10; ++y)
                for (int x = outside.x - 10; x <= outside.x + 10; ++x) {
                    if ((oz::test::PixelAt(picture, origin.x + x, origin.y + y) & 0xFFFFFFu) == 0x6E6E6Eu)
                        shown.insert({x, y});
                    if (InDisc(outside, x, y))
                        truth.insert({x, y});
                }
            EXPECT_TRUE(shown == truth) << "the plate is drawn " << shown.size() << " pixels, " << truth.size() << " expected";
        }

        // 2. A polygon instead: "Any", eight clicks around the plate, Validate.
        auto* detect = Page<lanix::CAutoCCDetectDlg>();
        ASSERT_NE(detect, nullptr);
        ASSERT_NO_FATAL_FAILURE(Click(detect, lanix::CAutoCCDetectDlg::IDC_LABEL_ANY));
        ASSERT_TRUE(WaitUntil([&] { return View()->GetFreeFormDialog() != nullptr; })) << "the polygon's window opens";
        {
            // It opens inside the screen's work area, and its "Information"
            // title drags it by the distance the mouse goes.
            CWnd* box = View()->GetFreeFormDialog();
            CWindowDriver::ProcessEvents(50);
            RECT area{};
            oz::ScreenService().WorkArea(area);
            CRect at;
            box->GetWindowRect(&at);
            EXPECT_TRUE(at.left >= area.left && at.top >= area.top && at.right <= area.right && at.bottom <= area.bottom)
                << "the polygon's window at " << at.left << ", " << at.top << " size " << at.Width() << " x " << at.Height()
                << " on a work area " << area.right - area.left << " x " << area.bottom - area.top;
            const CPoint title(at.Width() / 2, 8);
            CWindowDriver::Press(box, title);
            CWindowDriver::ProcessEvents(50);
            CWindowDriver::Move(box, title + CPoint(-20, 10));
            CWindowDriver::Move(box, title + CPoint(-20, 15));
            CWindowDriver::Release(box, title);
            CWindowDriver::ProcessEvents(50);
            CRect moved;
            box->GetWindowRect(&moved);
            EXPECT_EQ(moved.TopLeft(), at.TopLeft() + CPoint(-40, 25)) << "the window follows the mouse";
            EXPECT_EQ(moved.Size(), at.Size());
            Shot("02b_polygon_window");
        }
        std::vector<POINT> corners;
        for (int k = 0; k < 8; ++k) {
            const double t = k * 3.14159265358979 / 4;
            corners.push_back({int(std::lround(kW / 2 + 108 * std::cos(t))), int(std::lround(kH / 2 + 108 * std::sin(t)))});
        }
        for (const POINT& p : corners)
            ClickImage(p.x, p.y);
        Shot("03_polygon_drawn");
        CWnd* freeForm = View()->GetFreeFormDialog();
        CWindowDriver::SaveCapture(freeForm, shots + QStringLiteral("/colony_03_polygon_help.png"));
        {
            // The steps of the help text read light on the dark box.
            CWnd* text = freeForm->GetDlgItem(lanix::CFreeFormLaneDefDlg::IDC_TEXT);
            ASSERT_NE(text, nullptr);
            const QImage picture = CWindowDriver::Capture(text);
            int light = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x) {
                    const uint32_t p = oz::test::PixelAt(picture, x, y);
                    light += ((p >> 16) & 255) > 180 && ((p >> 8) & 255) > 180 && (p & 255) > 180 ? 1 : 0;
                }
            EXPECT_GT(light, 300) << "the polygon's help text is readable";
        }
        ASSERT_NO_FATAL_FAILURE(Click(freeForm, lanix::CFreeFormLaneDefDlg::IDC_VALIDATE));
        ASSERT_TRUE(WaitUntil([&] { return View()->GetFreeFormDialog() == nullptr; })) << "Validate closes it";
        EXPECT_EQ(c.area.shape, lanix::CKDColonyRectTracker::Polygon);
        EXPECT_EQ(c.area.polygon.size(), corners.size());
        CRgn polygon;
        polygon.CreatePolygonRgn(corners.data(), int(corners.size()), WINDING);
        const auto inPolygon = [&](int x, int y) { return polygon.PtInRegion(x, y) != FALSE; };
        Shot("04_polygon_counted");
        ExpectCounted(1, Expected(inPolygon, c.greenLow, c.greenHigh, 0, 1u << 30), green, "green in the polygon");
        ExpectCounted(2, Expected(inPolygon, c.redLow, c.redHigh, 0, 1u << 30), red, "red in the polygon");

        // 3. The windows: green low typed, red low one step up with its arrow.
        ASSERT_NO_FATAL_FAILURE(TypeInto(detect->GetDlgItem(int(lanix::CAutoCCDetectDlg::IDC_GREEN_LOW)), "106"));
        ASSERT_TRUE(WaitUntil([&] { return c.greenLow == 106 && c.useGreenLow == 106; })) << "the typed window counts";
        ASSERT_NO_FATAL_FAILURE(Spin(detect, 1370, true));
        ASSERT_TRUE(WaitUntil([&] { return c.redLow == 151 && c.useRedLow == 151; })) << "the stepped window counts";
        oz::test::session::Pause(300);
        Shot("05_windows");
        ASSERT_NO_FATAL_FAILURE(ExpectWindows(106, 120, 151, 175));
        ExpectCounted(1, Expected(inPolygon, 106, 120, 0, 1u << 30), green, "green 106-120");
        ExpectCounted(2, Expected(inPolygon, 151, 175, 0, 1u << 30), red, "red 151-175");

        // 4. Next: the data filtering; a least area typed drops the small colonies.
        ASSERT_NO_FATAL_FAILURE(Click(detect, lanix::CAutoCCDetectDlg::IDC_NEXT));
        auto* filter = Page<lanix::CAutoCCFilterDlg>();
        ASSERT_NE(filter, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return filter->IsWindowVisible() != FALSE; })) << "Next shows the data filtering";
        ASSERT_NO_FATAL_FAILURE(TypeInto(filter->GetDlgItem(int(lanix::CAutoCCFilterDlg::IDC_AREA_MIN)), "50"));
        ASSERT_TRUE(WaitUntil([&] { return c.filterLimits.minArea == 50u; })) << "the least area is applied";
        oz::test::session::Pause(300);
        Shot("06_least_area");
        ExpectCounted(1, Expected(inPolygon, 106, 120, 50, 1u << 30), green, "green of 50 pixels and more");
        ExpectCounted(2, Expected(inPolygon, 151, 175, 50, 1u << 30), red, "red of 50 pixels and more");

        // 5. The touching pair cut apart: "Manual separation", two clicks.
        ASSERT_NO_FATAL_FAILURE(Click(filter, lanix::CAutoCCFilterDlg::IDC_CUT));
        ASSERT_EQ(c.cutLineMode, 1);
        ClickImage(155, 110);
        ClickImage(155, 130);
        std::set<std::pair<int, int>> cut;
        for (int y = 110; y <= 130; ++y)
            cut.insert({155, y});
        ASSERT_NO_FATAL_FAILURE(Click(filter, lanix::CAutoCCFilterDlg::IDC_CUT));
        Shot("07_cut");
        // The run after a cut takes the ranges of the colonies found as limits,
        // and the page shows them.
        Truth greenCut = Expected(inPolygon, 106, 120, 0, 1u << 30, cut);
        ExpectCounted(1, greenCut, green, "green after the cut");
        ExpectCounted(2, Expected(inPolygon, 151, 175, 0, 1u << 30, cut), red, "red after the cut");
        EXPECT_EQ(filter->GetDlgItemInt(int(lanix::CAutoCCFilterDlg::IDC_AREA_MIN)), UINT(c.filterLimits.minArea))
            << "the filter page shows the limits in use";
        EXPECT_EQ(c.filterLimits.minArea, 13u) << "the smallest colony's area";

        // 6. One colony rejected: " Delete / add colony", a click on it.
        ASSERT_NO_FATAL_FAILURE(Click(filter, lanix::CAutoCCFilterDlg::IDC_SELECT));
        ClickImage(230, 110);
        ASSERT_NO_FATAL_FAILURE(Click(filter, lanix::CAutoCCFilterDlg::IDC_SELECT));
        Shot("08_rejected");
        ExpectCounted(1, Expected(inPolygon, 106, 120, 0, 1u << 30, cut, {{230, 110}}), green, "green, one rejected");
        const lanix::CGridModel counted = Table();

        // 7. The pages with Next and Back.
        auto* exclusion = Page<lanix::CAutoCCExcluDlg>();
        ASSERT_NE(exclusion, nullptr);
        ASSERT_NO_FATAL_FAILURE(Click(filter, 1098));
        ASSERT_TRUE(WaitUntil([&] { return exclusion->IsWindowVisible() != FALSE; })) << "Next shows the exclusion areas";
        Shot("09_exclusion_page");
        ASSERT_NO_FATAL_FAILURE(Click(exclusion, 1099));
        ASSERT_TRUE(WaitUntil([&] { return filter->IsWindowVisible() != FALSE; })) << "Back shows the data filtering";
        ASSERT_NO_FATAL_FAILURE(Click(filter, 1099));
        ASSERT_TRUE(WaitUntil([&] { return detect->IsWindowVisible() != FALSE; })) << "Back shows the detection";
        Shot("10_back_to_detection");
        ASSERT_NO_FATAL_FAILURE(Click(detect, lanix::CAutoCCDetectDlg::IDC_NEXT));
        ASSERT_TRUE(WaitUntil([&] { return filter->IsWindowVisible() != FALSE; }));
        for (int r = 0; r < counted.Rows(); ++r)
            for (int k = 0; k < counted.Columns(); ++k)
                EXPECT_EQ(Table().At(r, k).text, counted.At(r, k).text) << "walking the pages changes no result";

        // The result page's "Summary" off: one row per counted colony, whose
        // areas add up to the summary's; on again: the summary.
        CWnd* results = Frame()->GetResultView()->ColonyDialog();
        ASSERT_NE(results, nullptr);
        ASSERT_NO_FATAL_FAILURE(Click(results, 1541));
        Shot("10b_each_colony");
        {
            const lanix::CGridModel each = Table();
            ASSERT_EQ(each.Rows(), 1 + c.greenList.kept.count + c.redList.kept.count) << "a row per counted colony";
            int areaColumn = -1;
            for (int k = 0; k < each.Columns(); ++k)
                if (each.At(0, k).text == QStringLiteral("Area"))
                    areaColumn = k;
            ASSERT_GE(areaColumn, 0);
            uint64_t sum = 0;
            for (int r = 1; r < each.Rows(); ++r)
                sum += Number(each.At(r, areaColumn).text);
            EXPECT_EQ(sum, Number(counted.At(1, 4).text) + Number(counted.At(2, 4).text));
        }
        ASSERT_NO_FATAL_FAILURE(Click(results, 1541));
        EXPECT_EQ(Table().At(1, 0).text, counted.At(1, 0).text) << "the summary again";

        // 8. Export: the result pane's "Save" into a spreadsheet file, read
        // back by two spreadsheet programs: numbers in number cells, each
        // equal to the table.
        ASSERT_NO_FATAL_FAILURE(Click(&Frame()->GetResultView()->Toolbar(), lanix::CDlgToolBarRes::IDC_SEND));
        ASSERT_TRUE(WaitUntil([&] { return !starter->started.empty(); })) << "the table goes to the spreadsheet" << boxes->Listed();
        const QString xls = starter->started.back().arguments.back();
        ASSERT_TRUE(QFile::exists(xls)) << xls.toStdString();
        QFile::copy(xls, home.path() + QStringLiteral("/colonies.xls"));
        const lanix::CGridModel table = Table();
        for (const char* reader : {"ssconvert", "soffice"}) {
            const QString csv = home.path() + QStringLiteral("/colonies_%1.csv").arg(QLatin1String(reader));
            QProcess run;
            run.setProcessChannelMode(QProcess::MergedChannels);
            if (QLatin1String(reader) == QLatin1String("ssconvert"))
                run.start(QStringLiteral("ssconvert"), {xls, csv});
            else
                run.start(QStringLiteral("soffice"), {QStringLiteral("-env:UserInstallation=file://") + home.path() + QStringLiteral("/office"),
                                                      QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("csv"),
                                                      QStringLiteral("--outdir"), home.path() + QStringLiteral("/office_out"), xls});
            if (!run.waitForStarted(5000)) {
                std::printf("%s is not installed: not read back with it\n", reader);
                continue;
            }
            ASSERT_TRUE(run.waitForFinished(120000)) << reader;
            const QString said = QString::fromLocal8Bit(run.readAll());
            if (QLatin1String(reader) == QLatin1String("ssconvert")) {
                EXPECT_EQ(run.exitCode(), 0) << reader << said.toStdString();
                EXPECT_FALSE(said.contains(QStringLiteral("corrupt"), Qt::CaseInsensitive)) << said.toStdString();
                EXPECT_FALSE(said.contains(QStringLiteral("warning"), Qt::CaseInsensitive)) << said.toStdString();
            } else {
                QFile::rename(home.path() + QStringLiteral("/office_out/") + QFileInfo(xls).completeBaseName() + QStringLiteral(".csv"), csv);
            }
            QFile file(csv);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << reader << said.toStdString();
            const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            ASSERT_GE(lines.size(), 3) << reader;
            for (int r = 1; r < 3; ++r) {
                const QStringList cells = lines[r].trimmed().split(QLatin1Char(','));
                ASSERT_GE(cells.size(), 7) << reader << " " << lines[r].toStdString();
                for (int k = 0; k < 6; ++k) {
                    bool number = false;
                    const double value = cells[k].toDouble(&number);
                    EXPECT_TRUE(number) << reader << " row " << r << " cell " << k << ": " << cells[k].toStdString();
                    EXPECT_DOUBLE_EQ(value, k % 2 ? table.At(r, k).text.trimmed().toDouble() : double(Number(table.At(r, k).text)))
                        << reader << " row " << r << " cell " << k;
                }
            }
        }

        // 9. Counted by hand: the "Manual counting" tab, a right click marks a
        // red colony, a left click a green one; each mark is drawn.
        CRect tab;
        Panel()->m_tab.GetItemRect(1, &tab);
        CWindowDriver::Click(&Panel()->m_tab, tab.CenterPoint());
        ASSERT_TRUE(WaitUntil([&] { return c.panelMode == lanix::CColCntAnalyse::ManualCounting; }))
            << "the manual counting opens";
        CWindowDriver::ProcessEvents(200);
        ClickImage(100, 100, Qt::RightButton);
        ClickImage(220, 180, Qt::LeftButton);
        Shot("11_manual_marks");
        const auto markedNear = [&](COLORREF colour, int x, int y) {
            int n = 0;
            for (const auto& p : Marked(colour))
                n += std::abs(p.first - x) <= 5 && std::abs(p.second - y) <= 5 ? 1 : 0;
            return n;
        };
        EXPECT_GE(markedNear(red, 100, 100), 9) << "the red mark is drawn";
        EXPECT_GE(markedNear(green, 220, 180), 9) << "the green mark is drawn";
        {
            // Each mark is an X over its point: its diagonals are drawn, the
            // upright arms of a plus (the tools' centre marks) are not.
            const std::set<std::pair<int, int>> marks = Marked(red);
            for (const auto& [dx, dy] : {std::pair{-3, -3}, {3, 3}, {3, -3}, {-3, 3}})
                EXPECT_TRUE(marks.count({100 + dx, 100 + dy})) << "the X's diagonal at " << dx << ", " << dy;
            for (const auto& [dx, dy] : {std::pair{-4, 0}, {4, 0}, {0, -4}, {0, 4}})
                EXPECT_FALSE(marks.count({100 + dx, 100 + dy})) << "no upright arm at " << dx << ", " << dy;
        }
        const lanix::CGridModel manual = Table();
        ASSERT_EQ(manual.Rows(), 3);
        EXPECT_EQ(manual.At(2, 0).text, QStringLiteral("1"));
        EXPECT_EQ(manual.At(2, 1).text, QStringLiteral("1"));
        auto* manualPage = Page<lanix::CManualCCDlg>();
        ASSERT_NE(manualPage, nullptr);
        {
            // The page's picture shows which mouse button counts which colour.
            const QImage picture = CWindowDriver::Capture(manualPage->GetDlgItem(int(lanix::CManualCCDlg::IDC_MOUSE)));
            int greenish = 0, reddish = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x) {
                    const uint32_t p = oz::test::PixelAt(picture, x, y);
                    const int r = int(p >> 16) & 255, g = int(p >> 8) & 255, b = int(p) & 255;
                    greenish += g > 150 && r < 80 && b < 80 ? 1 : 0;
                    reddish += r > 150 && g < 80 && b < 80 ? 1 : 0;
                }
            EXPECT_GT(greenish, 10) << "the mouse picture's left button";
            EXPECT_GT(reddish, 10) << "the mouse picture's right button";
        }
        EXPECT_EQ(manualPage->GetDlgItemInt(int(lanix::CManualCCDlg::IDC_GREEN_COUNT)), 1u);
        EXPECT_EQ(manualPage->GetDlgItemInt(int(lanix::CManualCCDlg::IDC_RED_COUNT)), 1u);

        // 10. Saved as an analysis file and read again: the same record.
        CWindowDriver::Click(&Panel()->m_tab, [&] {
            CRect first;
            Panel()->m_tab.GetItemRect(0, &first);
            return first.CenterPoint();
        }());
        ASSERT_TRUE(WaitUntil([&] { return c.panelMode == lanix::CColCntAnalyse::AutomaticCounting; }));
        CWindowDriver::ProcessEvents(200);
        ASSERT_NO_FATAL_FAILURE(Click(detect, lanix::CAutoCCDetectDlg::IDC_NEXT));
        ASSERT_TRUE(WaitUntil([&] { return filter->IsWindowVisible() != FALSE; }));
        EXPECT_EQ(c.greenLow, 106) << "the windows stay over the manual counting";
        ASSERT_NO_FATAL_FAILURE(ExpectWindows(c.greenLow, c.greenHigh, c.redLow, c.redHigh));
        const QString ana = home.path() + QStringLiteral("/plate.Ana");
        dialogs->ChooseFile(ana);
        ASSERT_NO_FATAL_FAILURE(Click(filter, lanix::CAutoCCFilterDlg::IDC_SAVE));
        ASSERT_TRUE(WaitUntil([&] { return QFile::exists(ana); })) << "the analysis is saved" << boxes->Listed();
        CWindowDriver::ProcessEvents(200);
        Shot("12_saved");
        lanix::CImageDoc reread;
        ASSERT_TRUE(reread.LoadAnalysisFile(ana)) << boxes->Listed();
        ASSERT_NE(reread.GetAnalyse(), nullptr);
        ASSERT_TRUE(reread.GetAnalyse()->colonies);
        const lanix::CColCntAnalyse& back = *reread.GetAnalyse()->colonies;
        for (const auto& [saved, read] : {std::pair{&c.greenList, &back.greenList}, std::pair{&c.redList, &back.redList}}) {
            EXPECT_EQ(read->kept.count, saved->kept.count);
            EXPECT_EQ(read->kept.sumArea, saved->kept.sumArea);
            EXPECT_EQ(read->kept.sumVolume, saved->kept.sumVolume);
            ASSERT_EQ(read->GetCount(), saved->GetCount());
            for (int i = 0; i < saved->GetCount(); ++i) {
                EXPECT_EQ(read->colonies[size_t(i)]->kept, saved->colonies[size_t(i)]->kept);
                EXPECT_EQ(read->colonies[size_t(i)]->area, saved->colonies[size_t(i)]->area);
            }
        }
        EXPECT_EQ(back.manualList.GetCount(), 2);
        EXPECT_EQ(back.area.polygon.size(), c.area.polygon.size());
        EXPECT_EQ(back.greenLow, 106);
        EXPECT_EQ(back.redLow, 151);
        EXPECT_EQ(back.filterLimits.minArea, c.filterLimits.minArea);
    });
}

// Each kind of edit, made as the user makes it, leaves the result table, the
// overlay and the page beside the image showing one and the same count. Each
// is checked as soon as its last input event has been handled, so what shows
// comes from the edit itself, not from a later refresh.
TEST_F(ColonyJourney, EachEditUpdatesTheTableTheOverlayAndTheFilterPageTogether)
{
    const QString plate = SavePlate(home.path());
    Run([&](CGelmoraApp&) {
        ASSERT_NO_FATAL_FAILURE(OpenInColonyCounting(plate));
        lanix::CColCntAnalyse& c = Record();
        auto* detect = Page<lanix::CAutoCCDetectDlg>();
        auto* filter = Page<lanix::CAutoCCFilterDlg>();
        auto* manualPage = Page<lanix::CManualCCDlg>();
        ASSERT_TRUE(detect && filter && manualPage);
        const COLORREF colours[2] = {lanix::ResourceColour(519) ? lanix::ResourceColour(519) : RGB(0, 250, 16),
                                     lanix::ResourceColour(520) ? lanix::ResourceColour(520) : RGB(205, 16, 41)};
        // What the page beside the image shows: the filter page's area
        // limits, or the manual page's two counts.
        const auto pageShows = [&] {
            if (c.panelMode == lanix::CColCntAnalyse::ManualCounting)
                return std::pair{manualPage->GetDlgItemInt(int(lanix::CManualCCDlg::IDC_GREEN_COUNT)),
                                 manualPage->GetDlgItemInt(int(lanix::CManualCCDlg::IDC_RED_COUNT))};
            return std::pair{filter->GetDlgItemInt(int(lanix::CAutoCCFilterDlg::IDC_AREA_MIN)),
                             filter->GetDlgItemInt(int(lanix::CAutoCCFilterDlg::IDC_AREA_MAX))};
        };
        const auto check = [&](const char* what) {
            CWindowDriver::ProcessEvents(50);
            Shot(what);
            if (c.panelMode == lanix::CColCntAnalyse::ManualCounting) {
                int32_t green = 0, red = 0;
                c.CountColoniesByColour(green, red);
                const lanix::CGridModel table = Table();
                ASSERT_EQ(table.Rows(), 3) << what;
                EXPECT_EQ(table.At(2, 0).text, QString::number(green)) << what << ": the table";
                EXPECT_EQ(table.At(2, 1).text, QString::number(red)) << what << ": the table";
                EXPECT_EQ(pageShows(), std::pair(UINT(green), UINT(red))) << what << ": the manual page";
                for (const auto& m : c.manualList.colonies) {
                    int near = 0;
                    for (const auto& p : Marked(colours[m->maximum ? 1 : 0]))
                        near += std::abs(p.first - m->centreX) <= 5 && std::abs(p.second - m->centreY) <= 5 ? 1 : 0;
                    EXPECT_GE(near, 9) << what << ": the mark at " << m->centreX << ", " << m->centreY << " is drawn";
                }
                return;
            }
            const lanix::CGridModel table = Table();
            ASSERT_GE(table.Columns(), 7) << what;
            const lanix::CListColonie* lists[2] = {&c.greenList, &c.redList};
            for (int k = 0; k < 2; ++k) {
                std::set<std::pair<int, int>> counted;
                for (const auto& colony : lists[k]->colonies)
                    if (colony->kept)
                        for (size_t i = 0; i + 2 < colony->runs.size(); i += 3)
                            for (int x = colony->runs[i + 1]; x <= colony->runs[i + 2]; ++x)
                                counted.insert({x, colony->runs[i]});
                EXPECT_EQ(Number(table.At(1 + k, 0).text), uint64_t(lists[k]->kept.count)) << what << " class " << k;
                EXPECT_EQ(Number(table.At(1 + k, 4).text), lists[k]->kept.sumArea) << what << " class " << k;
                EXPECT_EQ(counted.size(), lists[k]->kept.sumArea) << what << " class " << k;
                // Where the area's outline crosses a colony the outline is
                // drawn over it, and the cut-line tool marks each centre.
                const std::set<std::pair<int, int>> marked = Marked(colours[k]);
                std::set<std::pair<int, int>> outline = Marked(RGB(86, 183, 220));
                for (COLORREF tool : {RGB(255, 0, 255), RGB(0, 255, 255)})
                    for (const auto& p : Marked(tool))
                        outline.insert(p);
                bool exact = true;
                for (const auto& p : marked)
                    exact = exact && counted.count(p);
                for (const auto& p : counted)
                    exact = exact && (marked.count(p) || outline.count(p));
                EXPECT_TRUE(exact) << what << ": the overlay marks the counted colonies, class " << k;
            }
            const lanix::ColonySummary ranges = c.GetFilterLimits();
            EXPECT_EQ(pageShows(), std::pair(std::max(c.filterLimits.minArea, ranges.minArea),
                                             std::min(c.filterLimits.maxArea, ranges.maxArea)))
                << what << ": the filter page";
        };
        check("t0_start");
        // The cut line across the touching pair: a click at one end, the line
        // following the mouse to the other end, a click there.
        const auto drawCutLine = [&] {
            ClickImage(155, 110);
            for (int y = 114; y <= 130; y += 4)
                CWindowDriver::Move(&Control(), ToClient(155, y));
            CWindowDriver::ProcessEvents(50);
            int drawn = 0;
            for (const auto& p : Marked(RGB(0, 0, 255)))
                drawn += p.first == 155 && p.second >= 110 && p.second <= 130 ? 1 : 0;
            EXPECT_GE(drawn, 15) << "the line being drawn follows the mouse";
            CWindowDriver::Click(&Control(), ToClient(155, 130));
        };
        // Each edit: what readies it (not checked), the edit, when it is done
        // (at once for the mouse's edits), and whether the page beside the
        // image shows other numbers afterwards.
        const struct
        {
            const char* what;
            std::function<void()> ready;
            std::function<void()> act;
            std::function<bool()> done;
            bool pageChanges;
        } edits[] = {
            {"t1_a_limit", [] {}, [&] { TypeInto(detect->GetDlgItem(int(lanix::CAutoCCDetectDlg::IDC_GREEN_HIGH)), "112"); },
             [&] { return c.useGreenHigh == 112; }, false},
            {"t2_the_area", [] {},
             [&] {
                 const CRect r = c.area.GetRect();
                 CWindowDriver::Drag(&Control(), ToClient(r.right, r.bottom), ToClient(r.left + 160, r.top + 150));
             },
             [&] { return c.area.GetRect().right == c.area.GetRect().left + 160; }, true},
            {"t3_a_cut_line",
             [&] {
                 Click(detect, lanix::CAutoCCDetectDlg::IDC_NEXT);
                 Click(filter, lanix::CAutoCCFilterDlg::IDC_CUT);
             },
             drawCutLine, [&] { return !c.cutLineActive; }, true},
            {"t4_a_manual_mark",
             [&] {
                 Click(filter, lanix::CAutoCCFilterDlg::IDC_CUT);
                 CRect tab;
                 Panel()->m_tab.GetItemRect(1, &tab);
                 CWindowDriver::Click(&Panel()->m_tab, tab.CenterPoint());
                 WaitUntil([&] { return c.panelMode == lanix::CColCntAnalyse::ManualCounting; });
                 CWindowDriver::ProcessEvents(200);
             },
             [&] { CWindowDriver::Click(&Control(), ToClient(120, 60), Qt::RightButton); },
             [&] { return c.manualList.GetCount() == 1; }, true},
        };
        for (const auto& e : edits) {
            e.ready();
            oz::test::session::Pause(300);
            const lanix::CGridModel before = Table();
            const auto pageBefore = pageShows();
            e.act();
            ASSERT_TRUE(WaitUntil(e.done)) << e.what;
            check(e.what);
            bool changed = false;
            const lanix::CGridModel after = Table();
            for (int r = 0; r < std::min(before.Rows(), after.Rows()) && !changed; ++r)
                for (int k = 0; k < std::min(before.Columns(), after.Columns()); ++k)
                    changed = changed || before.At(r, k).text != after.At(r, k).text;
            EXPECT_TRUE(changed || before.Rows() != after.Rows() || before.Columns() != after.Columns())
                << e.what << ": the table shows the edit";
            if (e.pageChanges) {
                EXPECT_NE(pageShows(), pageBefore) << e.what << ": the page shows the edit";
            }
        }
    });
}

// The cut line drawn the other way users draw lines, by dragging across the
// touching pair, cuts it; and a line begun with one click and left when the
// tool is turned off is dropped: the next click with the tool starts a new
// line instead of cutting from the forgotten point.
TEST_F(ColonyJourney, ADraggedCutLineCutsAndTurningTheToolOffDropsAnUnfinishedOne)
{
    const QString plate = SavePlate(home.path());
    Run([&](CGelmoraApp&) {
        ASSERT_NO_FATAL_FAILURE(OpenInColonyCounting(plate));
        lanix::CColCntAnalyse& c = Record();
        auto* detect = Page<lanix::CAutoCCDetectDlg>();
        auto* filter = Page<lanix::CAutoCCFilterDlg>();
        ASSERT_TRUE(detect && filter);
        TypeInto(detect->GetDlgItem(int(lanix::CAutoCCDetectDlg::IDC_GREEN_HIGH)), "112");
        ASSERT_TRUE(WaitUntil([&] { return c.useGreenHigh == 112; }));
        Click(detect, lanix::CAutoCCDetectDlg::IDC_NEXT);
        CWindowDriver::ProcessEvents(200);
        const auto counted = [&] {
            const lanix::CGridModel table = Table();
            return Number(table.At(1, 0).text) + Number(table.At(2, 0).text);
        };
        const uint64_t before = counted();
        Click(filter, lanix::CAutoCCFilterDlg::IDC_CUT);
        CWindowDriver::Drag(&Control(), ToClient(155, 110), ToClient(155, 130), 6);
        ASSERT_TRUE(WaitUntil([&] { return counted() == before + 1; }))
            << "the drag cut the pair: " << counted() << " against " << before;
        Shot("d1_dragged_cut");
        EXPECT_FALSE(c.cutLineActive);
        const size_t cutPixels = c.cutPixels.size();

        // One click begins a line; the tool turned off forgets it.
        ClickImage(60, 40);
        EXPECT_TRUE(c.cutLineActive) << "a click begins a line";
        Click(filter, lanix::CAutoCCFilterDlg::IDC_CUT);
        CWindowDriver::ProcessEvents(100);
        Click(filter, lanix::CAutoCCFilterDlg::IDC_CUT);
        ClickImage(200, 160);
        CWindowDriver::ProcessEvents(100);
        Shot("d2_no_stray_cut");
        EXPECT_EQ(c.cutPixels.size(), cutPixels) << "no line from the forgotten point";
        EXPECT_EQ(counted(), before + 1);
        EXPECT_TRUE(c.cutLineActive) << "the click began a new line";
    });
}

// A plate larger than the area the analysis starts with: the user drags the
// circle's corner out until the circle holds the whole plate, and the count
// takes in the colony that lay outside the first circle, the largest of the
// plate, since no limit of the user's excludes it.
TEST_F(ColonyJourney, AnAreaDraggedOverThePlateCountsEveryColonyInIt)
{
    constexpr int w = 640, h = 480;
    const std::vector<Disc> discs = {{150, 120, 5, 110}, {250, 150, 5, 110}, {480, 330, 12, 110}};
    CDib dib;
    dib.CreateGreyWedge(w, h, 8, false, true, true);
    std::vector<double> values;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int v = kAgar;
            for (const Disc& d : discs)
                v = InDisc(d, x, y) ? d.value : v;
            values.push_back(double(v));
        }
    dib.SetPixelsFromArray(values);
    QString plate = home.path() + QStringLiteral("/large_plate");
    ASSERT_EQ(dib.SaveImageFile(plate, 2, false, nullptr, true, nullptr, nullptr, nullptr, nullptr, false, 0), 1);
    uint64_t area = 0;
    for (const Disc& d : discs)
        for (int y = d.y - d.r; y <= d.y + d.r; ++y)
            for (int x = d.x - d.r; x <= d.x + d.r; ++x)
                area += InDisc(d, x, y) ? 1 : 0;
    Run([&](CGelmoraApp&) {
        ASSERT_NO_FATAL_FAILURE(OpenInColonyCounting(plate));
        lanix::CColCntAnalyse& c = Record();
        ASSERT_EQ(c.area.shape, lanix::CKDColonyRectTracker::Ellipse);
        CRgn first;
        first.CreateEllipticRgn(c.area.GetRect().left, c.area.GetRect().top, c.area.GetRect().right, c.area.GetRect().bottom);
        ASSERT_FALSE(first.PtInRegion(discs[2].x, discs[2].y)) << "the largest colony lies outside the first circle";
        ASSERT_EQ(Number(Table().At(1, 0).text), 2u) << "the first circle holds two colonies";
        Shot("large_01_start");
        const CRect r = c.area.GetRect();
        CWindowDriver::Drag(&Control(), ToClient(r.right - 1, r.bottom - 1), ToClient(w - 4, h - 4));
        ASSERT_TRUE(WaitUntil([&] { return c.area.GetRect().right > 600; })) << "the circle is dragged out";
        CWindowDriver::ProcessEvents(100);
        Shot("large_02_whole_plate");
        const lanix::CGridModel table = Table();
        EXPECT_EQ(Number(table.At(1, 0).text), uint64_t(discs.size())) << "every colony of the plate is counted";
        EXPECT_EQ(Number(table.At(1, 4).text), area) << "their summed area";
    });
}

// The manual counting page shows its two counts as soon as it opens, before
// any click: none on a new analysis.
TEST_F(ColonyJourney, TheManualCountingPageShowsItsCountsFromTheStart)
{
    const QString plate = SavePlate(home.path());
    Run([&](CGelmoraApp&) {
        ASSERT_NO_FATAL_FAILURE(OpenInColonyCounting(plate));
        lanix::CColCntAnalyse& c = Record();
        CRect tab;
        Panel()->m_tab.GetItemRect(1, &tab);
        CWindowDriver::Click(&Panel()->m_tab, tab.CenterPoint());
        ASSERT_TRUE(WaitUntil([&] { return c.panelMode == lanix::CColCntAnalyse::ManualCounting; }));
        CWindowDriver::ProcessEvents(200);
        Shot("manual_start");
        auto* page = Page<lanix::CManualCCDlg>();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetDlgItemText(int(lanix::CManualCCDlg::IDC_GREEN_COUNT)), QStringLiteral("0"));
        EXPECT_EQ(page->GetDlgItemText(int(lanix::CManualCCDlg::IDC_RED_COUNT)), QStringLiteral("0"));
    });
}

// Limits nobody set follow the colonies found: a small circle counted with a
// typed window, then moved onto a larger colony, counts it; a least area
// typed on the filter page stays through the next resize of the area, while
// the limits not typed still take in the larger colonies found there.
TEST_F(ColonyJourney, LimitsNobodySetFollowTheAreaAndTypedOnesStay)
{
    const QString plate = SavePlate(home.path());
    Run([&](CGelmoraApp&) {
        ASSERT_NO_FATAL_FAILURE(OpenInColonyCounting(plate));
        lanix::CColCntAnalyse& c = Record();
        auto* detect = Page<lanix::CAutoCCDetectDlg>();
        auto* filter = Page<lanix::CAutoCCFilterDlg>();
        ASSERT_TRUE(detect && filter);
        const COLORREF green = lanix::ResourceColour(519) ? lanix::ResourceColour(519) : RGB(0, 250, 16);
        const COLORREF red = lanix::ResourceColour(520) ? lanix::ResourceColour(520) : RGB(205, 16, 41);
        const auto inCircle = [&](const CRect& r) {
            auto region = std::make_shared<CRgn>();
            region->CreateEllipticRgn(r.left, r.top, r.right, r.bottom);
            return [region](int x, int y) { return region->PtInRegion(x, y) != FALSE; };
        };

        // A small circle round one colony of 113 pixels: the corner handle
        // dragged in, the circle dragged by its inside.
        const CRect start = c.area.GetRect();
        CWindowDriver::Drag(&Control(), ToClient(start.right, start.bottom), ToClient(start.left + 50, start.top + 50));
        CWindowDriver::ProcessEvents(100);
        CRect now = c.area.GetRect();
        ASSERT_EQ(now.Width(), 50);
        CWindowDriver::Drag(&Control(), ToClient(now.CenterPoint().x, now.CenterPoint().y), ToClient(210, 160));
        CWindowDriver::ProcessEvents(100);
        now = c.area.GetRect();
        ASSERT_EQ(now.CenterPoint(), CPoint(210, 160));
        // A typed window: the count and the limits follow the colony found.
        ASSERT_NO_FATAL_FAILURE(TypeInto(detect->GetDlgItem(int(lanix::CAutoCCDetectDlg::IDC_GREEN_HIGH)), "119"));
        ASSERT_TRUE(WaitUntil([&] { return c.useGreenHigh == 119; })) << "the typed window counts";
        oz::test::session::Pause(300);
        Shot("f1_small_circle");
        ExpectCounted(1, Expected(inCircle(now), c.greenLow, 119, 0, 1u << 30), green, "green in the small circle");
        ASSERT_EQ(Number(Table().At(1, 0).text), 1u);

        // Moved onto a colony of 149 pixels, larger than any counted so far.
        CWindowDriver::Drag(&Control(), ToClient(210, 160), ToClient(230, 110));
        CWindowDriver::ProcessEvents(100);
        now = c.area.GetRect();
        ASSERT_EQ(now.CenterPoint(), CPoint(230, 110));
        oz::test::session::Pause(300);
        Shot("f2_moved");
        ExpectCounted(1, Expected(inCircle(now), c.greenLow, 119, 0, 1u << 30), green, "green after the move");
        ExpectCounted(2, Expected(inCircle(now), c.redLow, c.redHigh, 0, 1u << 30), red, "red after the move");

        // A least area typed on the filter page.
        ASSERT_NO_FATAL_FAILURE(Click(detect, lanix::CAutoCCDetectDlg::IDC_NEXT));
        ASSERT_TRUE(WaitUntil([&] { return filter->IsWindowVisible() != FALSE; })) << "Next shows the data filtering";
        ASSERT_NO_FATAL_FAILURE(TypeInto(filter->GetDlgItem(int(lanix::CAutoCCFilterDlg::IDC_AREA_MIN)), "120"));
        ASSERT_TRUE(WaitUntil([&] { return c.filterLimits.minArea == 120u; })) << "the least area is applied";
        oz::test::session::Pause(300);

        // Back on the area, the circle made large over the plate: the typed
        // least area still drops the colonies of 113 pixels and less, and the
        // touching pair (larger than any colony seen before) is counted.
        ASSERT_NO_FATAL_FAILURE(Click(filter, 1099));
        ASSERT_TRUE(WaitUntil([&] { return detect->IsWindowVisible() != FALSE; })) << "Back shows the detection";
        CWindowDriver::Drag(&Control(), ToClient(now.CenterPoint().x, now.CenterPoint().y), ToClient(95, 55));
        CWindowDriver::ProcessEvents(100);
        now = c.area.GetRect();
        ASSERT_EQ(now.TopLeft(), CPoint(70, 30));
        CWindowDriver::Drag(&Control(), ToClient(now.right, now.bottom), ToClient(250, 210));
        CWindowDriver::ProcessEvents(100);
        now = c.area.GetRect();
        ASSERT_EQ(now, CRect(70, 30, 250, 210));
        oz::test::session::Pause(300);
        Shot("f3_large_circle");
        const Truth greenTruth = Expected(inCircle(now), c.greenLow, 119, 120, 1u << 30);
        ExpectCounted(1, greenTruth, green, "green of 120 pixels and more in the large circle");
        ExpectCounted(2, Expected(inCircle(now), c.redLow, c.redHigh, 120, 1u << 30), red, "red of 120 pixels and more");
        EXPECT_GE(greenTruth.count, 4);
        EXPECT_EQ(c.filterLimits.minArea, 120u) << "the typed limit stays";
        EXPECT_EQ(filter->GetDlgItemInt(int(lanix::CAutoCCFilterDlg::IDC_AREA_MIN)), 120u) << "and the page shows it";

        // "Reset filtering": every limit follows the colonies again.
        ASSERT_NO_FATAL_FAILURE(Click(detect, lanix::CAutoCCDetectDlg::IDC_NEXT));
        ASSERT_TRUE(WaitUntil([&] { return filter->IsWindowVisible() != FALSE; }));
        ASSERT_NO_FATAL_FAILURE(Click(filter, lanix::CAutoCCFilterDlg::IDC_RESET));
        oz::test::session::Pause(300);
        Shot("f4_reset_filtering");
        ExpectCounted(1, Expected(inCircle(now), c.greenLow, 119, 0, 1u << 30), green, "green after the reset");
    });
}

// Every colony page shows only buttons with a caption, and its " Save
// analysis/Template" saves the analysis, the detection and the manual
// counting pages as well.
TEST_F(ColonyJourney, EveryColonyPageSavesAndShowsNoBlankButton)
{
    const QString plate = SavePlate(home.path());
    Run([&](CGelmoraApp&) {
        ASSERT_NO_FATAL_FAILURE(OpenInColonyCounting(plate));
        lanix::CColCntAnalyse& c = Record();
        const auto blankButtons = [](CWnd* page) {
            int blank = 0;
            for (UINT id : {1139u, 1327u, 1111u, 1413u, 1223u, 1113u}) {
                CWnd* button = page->GetDlgItem(int(id));
                if (!button || !button->IsWindowVisible())
                    continue;
                QString caption = button->GetWindowText();
                caption.remove(QLatin1Char(':'));
                blank += caption.trimmed().isEmpty() ? 1 : 0;
            }
            return blank;
        };
        const auto saveFrom = [&](CWnd* page, const char* name) {
            const QString ana = home.path() + QStringLiteral("/%1.Ana").arg(QLatin1String(name));
            dialogs->ChooseFile(ana);
            ASSERT_NO_FATAL_FAILURE(Click(page, 1113));
            EXPECT_TRUE(WaitUntil([&] { return QFile::exists(ana); })) << name << ": the analysis is saved" << boxes->Listed();
            CWindowDriver::ProcessEvents(100);
        };
        auto* detect = Page<lanix::CAutoCCDetectDlg>();
        auto* filter = Page<lanix::CAutoCCFilterDlg>();
        auto* exclusion = Page<lanix::CAutoCCExcluDlg>();
        ASSERT_TRUE(detect && filter && exclusion);
        Shot("s1_detection_page");
        EXPECT_EQ(blankButtons(detect), 0) << "the detection page";
        ASSERT_NO_FATAL_FAILURE(saveFrom(detect, "from_detection"));
        ASSERT_NO_FATAL_FAILURE(Click(detect, lanix::CAutoCCDetectDlg::IDC_NEXT));
        ASSERT_TRUE(WaitUntil([&] { return filter->IsWindowVisible() != FALSE; }));
        Shot("s2_filter_page");
        EXPECT_EQ(blankButtons(filter), 0) << "the filter page";
        ASSERT_NO_FATAL_FAILURE(Click(filter, 1098));
        ASSERT_TRUE(WaitUntil([&] { return exclusion->IsWindowVisible() != FALSE; }));
        Shot("s3_exclusion_page");
        EXPECT_EQ(blankButtons(exclusion), 0) << "the exclusion page";
        const COLORREF green = lanix::ResourceColour(519) ? lanix::ResourceColour(519) : RGB(0, 250, 16);
        const COLORREF red = lanix::ResourceColour(520) ? lanix::ResourceColour(520) : RGB(205, 16, 41);
        const std::set<std::pair<int, int>> greenShown = Marked(green), redShown = Marked(red);
        ASSERT_FALSE(greenShown.empty());
        CRect tab;
        Panel()->m_tab.GetItemRect(1, &tab);
        CWindowDriver::Click(&Panel()->m_tab, tab.CenterPoint());
        ASSERT_TRUE(WaitUntil([&] { return c.panelMode == lanix::CColCntAnalyse::ManualCounting; }));
        CWindowDriver::ProcessEvents(200);
        auto* manual = Page<lanix::CManualCCDlg>();
        ASSERT_NE(manual, nullptr);
        Shot("s4_manual_page");
        EXPECT_EQ(blankButtons(manual), 0) << "the manual counting page";
        ClickImage(220, 180, Qt::LeftButton);
        ClickImage(100, 100, Qt::RightButton);
        ClickImage(120, 60, Qt::RightButton);
        ASSERT_NO_FATAL_FAILURE(saveFrom(manual, "from_manual"));

        // The saved analysis opened again: the manual counts show at once,
        // and the automatic count is drawn as it was before saving.
        CMDIChildWnd* saved = Active();
        dialogs->ChooseFile(home.path() + QStringLiteral("/from_manual.Ana"));
        ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("File"), QStringLiteral("Open...")}));
        ASSERT_TRUE(WaitUntil([&] { return Active() != saved && Panel() != nullptr && View() != nullptr; }))
            << "the analysis opens" << boxes->Listed();
        CWindowDriver::ProcessEvents(300);
        ASSERT_EQ(Record().panelMode, lanix::CColCntAnalyse::ManualCounting);
        Shot("s5_reopened_manual");
        manual = Page<lanix::CManualCCDlg>();
        ASSERT_NE(manual, nullptr);
        EXPECT_EQ(manual->GetDlgItemText(int(lanix::CManualCCDlg::IDC_GREEN_COUNT)), QStringLiteral("1"));
        EXPECT_EQ(manual->GetDlgItemText(int(lanix::CManualCCDlg::IDC_RED_COUNT)), QStringLiteral("2"));
        Panel()->m_tab.GetItemRect(0, &tab);
        CWindowDriver::Click(&Panel()->m_tab, tab.CenterPoint());
        ASSERT_TRUE(WaitUntil([&] { return Record().panelMode == lanix::CColCntAnalyse::AutomaticCounting; }));
        CWindowDriver::ProcessEvents(300);
        Shot("s6_reopened_automatic");
        EXPECT_TRUE(Marked(green) == greenShown) << "the green colonies drawn as before saving: " << Marked(green).size()
                                                 << " pixels, " << greenShown.size() << " before";
        EXPECT_TRUE(Marked(red) == redShown) << "the red colonies drawn as before saving: " << Marked(red).size()
                                             << " pixels, " << redShown.size() << " before";
    });
}

// The colony pages that the step buttons reach (the detection page) show
// every button whole inside the panel on a 1280 x 1024 and a 1024 x 768
// screen.
TEST_F(ColonyJourney, EveryPageShowsItsButtonsWholeInsideThePanel)
{
    const QString plate = SavePlate(home.path());
    Run([&](CGelmoraApp&) {
        ASSERT_NO_FATAL_FAILURE(OpenInColonyCounting(plate));
        lanixtest::ExpectEveryPageButtonWhole(main, Panel(), "lanix_colony_pages", 5);
    });
}
