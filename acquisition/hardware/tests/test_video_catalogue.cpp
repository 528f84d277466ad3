// The series catalogue panel and its kinetics chart: slot layout, the arrows
// from five images on, a series acquisition (locked catalogue, the last four
// images shown), a series opened from disk with and without summed images,
// opening an image, and the chart's bars, selection and exports.
#include "acquisition/hardware/CatalogueEnv.h"
#include "acquisition/hardware/VideoCatalogue.h"
#include "acquisition/hardware/VideoKinetics.h"
#include "acquisition/hardware/kinetics/KineticsData.h"
#include "acquisition/hardware/series/ImageCapture.h"
#include "acquisition/hardware/tests/PanelTestSupport.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/image/MemFileBuffer.h"

#include "platform/services/CommonDialogs.h"
#include "platform/testing/CommonDialogDoubles.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <cstring>
#include <map>

namespace {

using oz::test::CWindowDriver;

// A 12-bit grey image whose values run from base to base + 200 across it.
bool WriteImage(const QString& path, int base, int width = 160, int height = 120)
{
    CDib dib;
    if (!dib.CreateImage(0, 16, 4095, width, height))
        return false;
    uint8_t* bits = dib.LockSourceBits();
    const size_t stride = (size_t(width) * 2 + 3) & ~size_t(3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint16_t v = uint16_t((base + x * 200 / width) << 4);
            std::memcpy(bits + size_t(y) * stride + size_t(x) * 2, &v, 2);
        }
    dib.GetImage()->Unlock();
    dib.SetLevels(0, 4095);
    QString p = path;
    return dib.SaveImageFile(p, 2, false, nullptr, true, nullptr, nullptr, nullptr, nullptr, false, 0) != 0;
}

QString ScreenshotFolder()
{
    const QByteArray dir = qgetenv("OZ_SCREENSHOTS");
    return dir.isEmpty() ? QString() : QString::fromLocal8Bit(dir);
}

void SaveShot(CWnd* wnd, const QString& name)
{
    const QString dir = ScreenshotFolder();
    if (!dir.isEmpty())
        CWindowDriver::SaveCapture(wnd, dir + QLatin1Char('/') + name);
}

class CatalogueTest : public PanelTest
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        oz::InstallCommonDialogService(dialogs);
        ASSERT_TRUE(view.CreateEx(0, QString(), QStringLiteral("view"), WS_OVERLAPPED | WS_VISIBLE,
                                  CRect(0, 0, 1000, 700), nullptr, 0));
        oz::catalogue::ResetEnv();
        auto& env = oz::catalogue::Env();
        env.workingFolder = [this] { return work.path(); };
        env.openImage = [this](CWnd* v, const QString& path) {
            EXPECT_EQ(v, &view);
            opened << path;
            return true;
        };
        env.markCatalogueOpen = [this] { ++marks; };
        env.acquisitionRunning = [this](CWnd*) { return running; };
        env.serialMode = [this] { return serialMode; };
        env.cumulativeSerial = [this] { return cumulative; };
        env.imageKindCode = [](const QString&) { return 3; };
        env.exposureValue = [this](const QString& path) { return exposures.count(path) ? exposures[path] : 0; };
        env.rememberLastFolder = [this](const QString& folder) { lastFolder = folder; };
    }
    void TearDown() override
    {
        catalogue.reset();
        oz::catalogue::ResetEnv();
        oz::InstallCommonDialogService(nullptr);
        view.DestroyWindow();
        PanelTest::TearDown();
    }

    QString Image(const QString& name) const { return data.filePath(name); }
    void MakeSeries(int count, const QString& stem = QStringLiteral("blot"))
    {
        for (int i = 1; i <= count; ++i)
            ASSERT_TRUE(WriteImage(Image(QStringLiteral("%1_%2.tif").arg(stem).arg(i)), 300 + 100 * i));
    }
    CVideoCatalogue& Open(bool clear = true)
    {
        catalogue = std::make_unique<CVideoCatalogue>();
        EXPECT_TRUE(catalogue->CreateModeless(&view, clear));
        catalogue->FitToParent(&view);
        return *catalogue;
    }
    // The numbers of the images the four slots show (0: an empty slot).
    std::vector<int> SlotNumbers() const
    {
        std::vector<int> numbers;
        for (int k = 1; k <= CVideoCatalogue::kSlots; ++k) {
            const CImageCapture* image = catalogue->GetImages().GetAt(catalogue->GetScroll() + k);
            numbers.push_back(image && catalogue->GetThumbnails().GetAt(k) ? catalogue->GetScroll() + k : 0);
        }
        return numbers;
    }
    bool ArrowsShown() const
    {
        return (catalogue->GetDlgItem(CVideoCatalogue::IDC_BACK)->GetStyle() & WS_VISIBLE) &&
               (catalogue->GetDlgItem(CVideoCatalogue::IDC_FORWARD)->GetStyle() & WS_VISIBLE);
    }

    std::shared_ptr<oz::test::CScriptedCommonDialogs> dialogs = std::make_shared<oz::test::CScriptedCommonDialogs>();
    oz::test::WindowRecorder view;
    QTemporaryDir data, work;
    std::unique_ptr<CVideoCatalogue> catalogue;
    QStringList opened;
    int marks = 0;
    bool running = false, cumulative = false;
    int serialMode = 0;
    std::map<QString, int64_t> exposures;
    QString lastFolder;
};

} // namespace

TEST_F(CatalogueTest, SlotsAndArrowsFollowThePanelsSize)
{
    CVideoCatalogue& c = Open();
    CRect client;
    c.GetClientRect(&client);
    const int W = client.Width(), H = client.Height();
    EXPECT_EQ(W, 1000);
    ASSERT_GT(H, 60);
    for (int k = 0; k < 4; ++k) {
        const CRect slot = c.GetSlotRect(k);
        EXPECT_EQ(slot, CRect(W / 2 - 2 * H + 95 + k * (H - 10), 20, W / 2 - 2 * H + 95 + k * (H - 10) + H - 40, H - 20))
            << k;
    }
    // The arrows keep their size, 30 pixels out from the outer slots, centred on them.
    CRect back, forward;
    c.GetDlgItem(CVideoCatalogue::IDC_BACK)->GetWindowRect(&back);
    c.ScreenToClient(&back);
    c.GetDlgItem(CVideoCatalogue::IDC_FORWARD)->GetWindowRect(&forward);
    c.ScreenToClient(&forward);
    EXPECT_EQ(back.left, c.GetSlotRect(0).left - 30);
    EXPECT_EQ(forward.right, c.GetSlotRect(3).right + 30);
    EXPECT_EQ(back.top + back.Height() / 2, c.GetSlotRect(0).top + c.GetSlotRect(0).Height() / 2);
    EXPECT_FALSE(ArrowsShown());

    // Docked anew in a narrower view, the slots stay centred on it.
    view.MoveWindow(0, 0, 800, 600);
    c.FitToParent(&view);
    CRect r;
    c.GetWindowRect(&r);
    view.ScreenToClient(&r);
    EXPECT_EQ(r, CRect(0, 600 - H, 800, 600));
    EXPECT_EQ(c.GetSlotRect(0).left, 400 - 2 * H + 95);
}

TEST_F(CatalogueTest, SeriesAcquisitionLocksAndShowsTheLastFour)
{
    MakeSeries(7);
    CVideoCatalogue& c = Open();
    c.ClearSeries();
    EXPECT_TRUE(c.IsLocked());
    running = true;
    for (int i = 1; i <= 7; ++i) {
        c.AddCapture(Image(QStringLiteral("blot_%1.tif").arg(i)), 300, 400 + 100 * i, 4096, 1);
        c.Refresh();
        // The first image the view stores names the series.
        EXPECT_EQ(c.GetSeriesName(), Image(QStringLiteral("blot_*.tif")));
        EXPECT_EQ(c.GetSeriesFolder(), data.path());
        EXPECT_EQ(ArrowsShown(), i >= 5) << i;
        if (i == 3) {
            EXPECT_EQ(SlotNumbers(), (std::vector<int>{1, 2, 3, 0}));
        }
    }
    EXPECT_EQ(c.GetScroll(), 3);
    EXPECT_EQ(SlotNumbers(), (std::vector<int>{4, 5, 6, 7}));
    SaveShot(&c, QStringLiteral("catalogue_series.png"));

    // Locked: scrolling, clicking, opening a catalogue do nothing; switching
    // summed images waits for the next image.
    c.SendMessage(WM_COMMAND, CVideoCatalogue::IDC_BACK);
    c.SendMessage(WM_COMMAND, CVideoCatalogue::IDC_FORWARD);
    EXPECT_EQ(c.GetScroll(), 3);
    c.SendMessage(WM_COMMAND, CVideoCatalogue::IDC_OPEN);
    EXPECT_TRUE(dialogs->fileRequests.empty());
    CWindowDriver::Click(&c, c.GetSlotRect(0).CenterPoint());
    EXPECT_TRUE(opened.isEmpty());
    const bool summed = c.IsSummed();
    c.SendMessage(WM_COMMAND, CVideoCatalogue::IDC_SUMMED_LABEL);
    EXPECT_TRUE(c.IsTogglePending());
    EXPECT_EQ(c.IsSummed(), summed);

    // The end of the series unlocks and reloads from the files; the pending switch is dropped.
    running = false;
    c.Reset();
    EXPECT_FALSE(c.IsLocked());
    EXPECT_FALSE(c.IsTogglePending());
    EXPECT_EQ(c.GetCount(), 7);
    EXPECT_EQ(c.GetScroll(), 3);
    EXPECT_EQ(SlotNumbers(), (std::vector<int>{4, 5, 6, 7}));

    // Unlocked: a click opens the slot's image, the arrows scroll by one.
    CWindowDriver::Click(&c, c.GetSlotRect(1).CenterPoint());
    EXPECT_EQ(opened, QStringList{Image(QStringLiteral("blot_5.tif"))});
    EXPECT_EQ(marks, 1);
    c.SendMessage(WM_COMMAND, CVideoCatalogue::IDC_BACK);
    EXPECT_EQ(SlotNumbers(), (std::vector<int>{3, 4, 5, 6}));
    for (int i = 0; i < 5; ++i)
        c.SendMessage(WM_COMMAND, CVideoCatalogue::IDC_BACK);
    EXPECT_EQ(c.GetScroll(), 0) << "scrolling back at the first image changes nothing";
    EXPECT_EQ(SlotNumbers(), (std::vector<int>{1, 2, 3, 4}));
    c.SendMessage(WM_COMMAND, CVideoCatalogue::IDC_FORWARD);
    EXPECT_EQ(SlotNumbers(), (std::vector<int>{2, 3, 4, 5}));
    c.OpenLastImage();
    EXPECT_EQ(opened.last(), Image(QStringLiteral("blot_7.tif")));
}

TEST_F(CatalogueTest, PendingSwitchRunsWithTheNextImage)
{
    MakeSeries(2);
    ASSERT_TRUE(WriteImage(Image(QStringLiteral("blot_2Sum.tif")), 900));
    cumulative = true;
    CVideoCatalogue& c = Open();
    c.ClearSeries();
    c.DestroyWindow();
    // Opened while locked: the switch shows only for cumulative series.
    ASSERT_TRUE(c.CreateModeless(&view, false));
    c.FitToParent(&view);
    EXPECT_TRUE(dialogs->fileRequests.empty());
    EXPECT_TRUE(c.GetDlgItem(CVideoCatalogue::IDC_SUMMED)->GetStyle() & WS_VISIBLE);
    c.SetSeriesPattern(Image(QStringLiteral("blot_1.tif")));
    c.AddCapture(Image(QStringLiteral("blot_1.tif")), 300, 500, 4096, 1);
    const bool summed = c.IsSummed();
    // A click on the label asks for the switch as the check box does.
    ClickOn(*c.GetDlgItem(CVideoCatalogue::IDC_SUMMED_LABEL));
    EXPECT_TRUE(c.IsTogglePending());
    EXPECT_EQ(c.IsSummed(), summed);
    c.Refresh();
    EXPECT_FALSE(c.IsTogglePending());
    EXPECT_EQ(c.IsSummed(), !summed);
    EXPECT_TRUE(c.IsLocked()) << "the lock comes back after the switch";
}

TEST_F(CatalogueTest, OpensASeriesFromDiskWithOrWithoutSummedImages)
{
    MakeSeries(2);
    ASSERT_TRUE(WriteImage(Image(QStringLiteral("blot_3Sum.tif")), 900));
    ASSERT_TRUE(WriteImage(Image(QStringLiteral("other_1.tif")), 900));
    dialogs->ChooseFile(Image(QStringLiteral("blot_2.tif")));
    // Unlocked with an empty list, the panel asks for a series at once.
    CVideoCatalogue& c = Open(false);
    ASSERT_EQ(dialogs->fileRequests.size(), 1u);
    EXPECT_EQ(dialogs->fileRequests[0].filter, oz::toolkit::LoadText(549));
    EXPECT_EQ(c.GetSeriesName(), Image(QStringLiteral("blot_*.tif")));
    EXPECT_EQ(c.GetSeriesFolder(), data.path());
    EXPECT_EQ(lastFolder, data.path());
    EXPECT_TRUE(c.IsOpenedFromFile());
    // Summed images on (the flag's first state): the first image and the sums.
    EXPECT_TRUE(c.IsSummed());
    EXPECT_EQ(c.GetPaths(), (QStringList{Image(QStringLiteral("blot_1.tif")), Image(QStringLiteral("blot_3Sum.tif"))}));
    EXPECT_EQ(SlotNumbers(), (std::vector<int>{1, 2, 0, 0}));
    for (int k = 1; k <= 2; ++k) {
        const CDib* thumbnail = c.GetThumbnails().GetAt(k);
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(thumbnail->GetWidth(), 100);
        EXPECT_TRUE(thumbnail->IsCatalogueImage());
        EXPECT_TRUE(QFileInfo::exists(c.GetThumbnailPath(c.GetImages().GetAt(k)->GetPath())));
    }
    // Grey ranges measured on the thumbnails, at the depth's full scale.
    EXPECT_EQ(c.GetImages().GetAt(1)->GetGreyScale(), 4095);
    EXPECT_NEAR(c.GetImages().GetAt(1)->GetDisplayLow(), 400, 3);
    EXPECT_NEAR(c.GetImages().GetAt(1)->GetDisplayHigh(), 600, 3);

    c.SendMessage(WM_COMMAND, CVideoCatalogue::IDC_SUMMED);
    EXPECT_FALSE(c.IsSummed());
    EXPECT_EQ(c.GetPaths(), (QStringList{Image(QStringLiteral("blot_1.tif")), Image(QStringLiteral("blot_2.tif"))}));
    EXPECT_EQ(c.IsDlgButtonChecked(CVideoCatalogue::IDC_SUMMED), UINT(BST_UNCHECKED));

    // A file without an underscore is a series of one image.
    ASSERT_TRUE(WriteImage(Image(QStringLiteral("single.tif")), 700));
    dialogs->ChooseFile(Image(QStringLiteral("single.tif")));
    c.SendMessage(WM_COMMAND, CVideoCatalogue::IDC_OPEN);
    EXPECT_EQ(c.GetPaths(), QStringList{Image(QStringLiteral("single.tif"))});

    // Cancelled: nothing changes.
    c.SendMessage(WM_COMMAND, CVideoCatalogue::IDC_OPEN);
    EXPECT_EQ(c.GetCount(), 1);
}

TEST_F(CatalogueTest, AuditSeriesAreReadThroughTheAuditDocument)
{
    // Audit files stand in as TIFF files of the audit name, read by the hook.
    for (int i = 1; i <= 2; ++i)
        ASSERT_TRUE(WriteImage(Image(QStringLiteral("run_%1.CFR").arg(i)), 500 * i));
    auto& env = oz::catalogue::Env();
    env.auditMode = [] { return true; };
    QStringList read;
    env.readAuditImage = [&read](const QString& path, CDib& image, ThumbnailPalette& palette) {
        read << QFileInfo(path).fileName();
        palette = GreyPalette();
        return image.LoadImageFile(QStringLiteral("*.tif"), path, false) != nullptr;
    };
    dialogs->ChooseFile(Image(QStringLiteral("run_1.CFR")));
    CVideoCatalogue& c = Open(false);
    ASSERT_EQ(dialogs->fileRequests.size(), 1u);
    EXPECT_EQ(dialogs->fileRequests[0].filter, oz::toolkit::LoadText(387));
    EXPECT_EQ(dialogs->fileRequests[0].defaultExt, QStringLiteral("cfr"));
    EXPECT_EQ(c.GetCount(), 1) << "summed images: the first image only";
    c.SendMessage(WM_COMMAND, CVideoCatalogue::IDC_SUMMED);
    ASSERT_EQ(c.GetCount(), 2);
    EXPECT_TRUE(read.contains(QStringLiteral("run_2.CFR")));
    // The slots show the cached 100 x 100 copies.
    ASSERT_TRUE(c.GetThumbnails().GetAt(1) && c.GetThumbnails().GetAt(2));
    EXPECT_EQ(c.GetThumbnails().GetAt(2)->GetWidth(), 100);
    // A thumbnail built anew keeps the full audit image.
    CDib built;
    CMemFileBuffer block;
    ASSERT_TRUE(c.LoadThumbnail(built, Image(QStringLiteral("run_2.CFR")), block, true, false));
    EXPECT_EQ(built.GetWidth(), 160);
    EXPECT_TRUE(built.IsCatalogueImage());
    CDib cached;
    ASSERT_TRUE(cached.LoadImageFile(QStringLiteral("*.tif"), c.GetThumbnailPath(Image(QStringLiteral("run_1.CFR"))),
                                     false));
    EXPECT_EQ(cached.GetWidth(), 100);
}

TEST_F(CatalogueTest, KineticsButtonAndChart)
{
    MakeSeries(3);
    for (int i = 1; i <= 3; ++i)
        exposures[Image(QStringLiteral("blot_%1.tif").arg(i))] = 1000 * i;
    host.type12 = true;
    serialMode = 1;
    dialogs->ChooseFile(Image(QStringLiteral("blot_1.tif")));
    CVideoCatalogue& c = Open(false);
    CWnd* button = c.GetDlgItem(CVideoCatalogue::IDC_KINETICS);
    EXPECT_TRUE(button->GetStyle() & WS_VISIBLE) << "the first image's record is of kind 3";
    c.SendMessage(WM_COMMAND, CVideoCatalogue::IDC_SUMMED); // single images: the chart may open
    ASSERT_FALSE(c.IsSummed());
    EXPECT_TRUE(button->IsWindowEnabled());

    c.SendMessage(WM_COMMAND, CVideoCatalogue::IDC_KINETICS);
    CVideoKinetics* chart = c.GetKinetics();
    ASSERT_TRUE(chart && chart->GetSafeHwnd());
    const KineticsData& data = chart->GetData();
    ASSERT_EQ(data.Count(), 3);
    EXPECT_EQ(data.times, (std::vector<int32_t>{10, 30, 60}));
    EXPECT_EQ(data.values[2], c.GetImages().GetAt(3)->GetDisplayHigh());
    // Above the catalogue, from the back arrow's left edge.
    CRect place, me, back;
    chart->GetWindowRect(&place);
    c.GetWindowRect(&me);
    c.GetDlgItem(CVideoCatalogue::IDC_BACK)->GetWindowRect(&back);
    EXPECT_EQ(place.bottom, me.top);
    EXPECT_EQ(place.left, back.left);
    // The view's area request opens the selected bar's image and closes the chart.
    CWindowDriver::Capture(chart);
    ASSERT_EQ(chart->GetBars().size(), 3u);
    const KineticsBar bar = chart->GetBars()[0];
    CWindowDriver::Click(chart, CPoint((bar.left + bar.right) / 2, bar.bottom - 2));
    ASSERT_EQ(chart->GetSelected(), 0);
    c.OpenSelected();
    EXPECT_EQ(opened, QStringList{Image(QStringLiteral("blot_1.tif"))});
    EXPECT_EQ(c.GetKinetics(), nullptr);
    // "Show kinetics" opens it, the next one closes it; switching summed images on closes it too.
    c.SendMessage(WM_COMMAND, CVideoCatalogue::IDC_KINETICS);
    ASSERT_TRUE(c.GetKinetics());
    c.SendMessage(WM_COMMAND, CVideoCatalogue::IDC_KINETICS);
    EXPECT_EQ(c.GetKinetics(), nullptr);
    c.SendMessage(WM_COMMAND, CVideoCatalogue::IDC_KINETICS);
    ASSERT_TRUE(c.GetKinetics());
    c.SendMessage(WM_COMMAND, CVideoCatalogue::IDC_SUMMED);
    EXPECT_EQ(c.GetKinetics(), nullptr);
    EXPECT_FALSE(button->IsWindowEnabled());

    // Another camera: no kinetics button.
    host.type12 = false;
    c.UpdateKineticsButton(true);
    EXPECT_FALSE(button->GetStyle() & WS_VISIBLE);
}

TEST_F(CatalogueTest, ChartBarsSelectionAndExports)
{
    CVideoKinetics chart(&view);
    ASSERT_TRUE(chart.Create(&view, &view));
    const QStringList names{"/d/a_1.tif", "/d/a_2.tif", "/d/a_3.tif", "/d/a_4.tif"};
    chart.SetData({1000, 2500, 4000, 3000}, {5, 15, 30, 50}, names);
    chart.ShowWindow(SW_SHOW);
    const QImage shot = CWindowDriver::Capture(&chart);
    SaveShot(&chart, QStringLiteral("kinetics_chart.png"));
    const CRect area = chart.GetChartRect();
    ASSERT_EQ(chart.GetBars().size(), 4u);
    // Right two thirds of each slot, heights by the value over the largest.
    const int slot = area.Width() / 4;
    for (int i = 0; i < 4; ++i) {
        const KineticsBar& bar = chart.GetBars()[size_t(i)];
        EXPECT_EQ(bar.left, area.left + i * slot + slot / 3) << i;
        EXPECT_EQ(bar.right, area.left + (i + 1) * slot) << i;
        EXPECT_EQ(bar.bottom, area.bottom) << i;
    }
    EXPECT_EQ(chart.GetBars()[2].top, area.top);
    // The bars are painted: the tallest bar's foot is the end colour's blue.
    const KineticsBar tall = chart.GetBars()[2];
    const QRgb foot = shot.pixel((tall.left + tall.right) / 2, tall.bottom - 1);
    EXPECT_GT(qBlue(foot), 150);
    EXPECT_LT(qGreen(foot), 110);
    // The value heading and the time heading frame the chart.
    CRect valueHeading, timeHeading;
    chart.GetDlgItem(CVideoKinetics::IDC_VALUE_HEADING)->GetWindowRect(&valueHeading);
    chart.ScreenToClient(&valueHeading);
    chart.GetDlgItem(CVideoKinetics::IDC_TIME_HEADING)->GetWindowRect(&timeHeading);
    chart.ScreenToClient(&timeHeading);
    EXPECT_LT(valueHeading.bottom, area.top);
    EXPECT_GT(timeHeading.top, area.bottom + 16 + 10) << "below both rows of time labels";

    // A click on a bar selects it: its path and value, and "Load image".
    EXPECT_FALSE(chart.GetDlgItem(CVideoKinetics::IDC_LOAD)->GetStyle() & WS_VISIBLE);
    const KineticsBar second = chart.GetBars()[1];
    CWindowDriver::Click(&chart, CPoint((second.left + second.right) / 2, second.bottom - 3));
    EXPECT_EQ(chart.GetSelected(), 1);
    EXPECT_TRUE(chart.GetDlgItem(CVideoKinetics::IDC_LOAD)->GetStyle() & WS_VISIBLE);
    const QString info = chart.GetDlgItemText(CVideoKinetics::IDC_INFO);
    EXPECT_EQ(info, QStringLiteral("/d/a_2.tif\r\nMaximum grey level: 2500"));
    SaveShot(&chart, QStringLiteral("kinetics_selected.png"));
    // A click beside the bars keeps the selection.
    CWindowDriver::Click(&chart, CPoint(area.left + 2, area.top + 2));
    EXPECT_EQ(chart.GetSelected(), 1);
    chart.SendMessage(WM_COMMAND, CVideoKinetics::IDC_LOAD);
    EXPECT_EQ(opened, QStringList{"/d/a_2.tif"});
    // "Define a specific Area" asks the owner view.
    view.received.clear();
    chart.SendMessage(WM_COMMAND, CVideoKinetics::IDC_DEFINE_AREA);
    CWindowDriver::ProcessEvents();
    EXPECT_EQ(view.Positions(WM_USER + 22), (std::vector<int>{2}));

    // Exports by the chosen extension; one without extension takes the filter's.
    dialogs->ChooseFile(data.filePath("table"), 3);
    chart.SendMessage(WM_COMMAND, CVideoKinetics::IDC_EXPORT);
    ASSERT_EQ(dialogs->fileRequests.size(), 1u);
    EXPECT_FALSE(dialogs->fileRequests[0].open);
    EXPECT_EQ(dialogs->fileRequests[0].defaultExt, QStringLiteral("*.Bmp"));
    QFile text(data.filePath("table.TXT"));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_EQ(text.readAll(), KineticsTextTable(chart.GetData(), QStringLiteral("Time (sec.)"),
                                                QStringLiteral("Intensity Max.")));
    EXPECT_TRUE(chart.ExportTo(data.filePath("sheet.xls")));
    QFile sheet(data.filePath("sheet.xls"));
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
    EXPECT_TRUE(sheet.readAll().startsWith(QByteArray("\x09\x00\x04\x00", 4)));
    EXPECT_FALSE(chart.ExportTo(data.filePath("other.png")));
    EXPECT_FALSE(QFileInfo::exists(data.filePath("other.png")));

    // The picture: from the value heading's top left to the time heading's
    // bottom right, 24 bits, with the bars.
    ASSERT_TRUE(chart.ExportTo(data.filePath("chart.Bmp")));
    const QImage picture(data.filePath("chart.Bmp"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.width(), timeHeading.right - valueHeading.left);
    EXPECT_EQ(picture.height(), timeHeading.bottom - valueHeading.top);
    const QRgb inPicture =
        picture.pixel((tall.left + tall.right) / 2 - valueHeading.left, tall.bottom - 1 - valueHeading.top);
    EXPECT_EQ(inPicture & 0xFFFFFF, foot & 0xFFFFFF);
    QFile bmp(data.filePath("chart.Bmp"));
    ASSERT_TRUE(bmp.open(QIODevice::ReadOnly));
    const QByteArray head = bmp.read(30);
    EXPECT_EQ(head.left(2), QByteArray("BM"));
    EXPECT_EQ(uint8_t(head[28]), 24);
    chart.DestroyWindow();
}
