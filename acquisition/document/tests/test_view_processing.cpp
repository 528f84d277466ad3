// The image view's function and processing commands: the command table and
// its silent refusals, the three records of each processing change, undo by
// replay, the hand-over to the analysis program, signatures and the
// post-processing panel switch.
#include "acquisition/document/ImageView.h"
#include "acquisition/app/DlgSelectImageMultiSplitter.h"
#include "acquisition/document/ImageControlForm.h"

#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageDocEnv.h"
#include "acquisition/document/ImageFrameHost.h"
#include "acquisition/document/ImageOpList.h"
#include "acquisition/document/ImageViewEnv.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/image/tests/DibTestUtil.h"
#include "acquisition/image/tests/MedianReference.h"
#include "acquisition/processing/DlgCropImage.h"
#include "acquisition/processing/DlgPPArtifacts.h"
#include "acquisition/processing/DlgPP_BKRemoval.h"
#include "acquisition/processing/DlgPP_MarkerAdd.h"
#include "acquisition/processing/DlgPP_Multiplex.h"
#include "acquisition/processing/DlgPseudoColor.h"
#include "acquisition/processing/DlgRotAngle.h"
#include "acquisition/records/AuditRecord.h"
#include "acquisition/records/DataExchange.h"
#include "acquisition/records/ImageRecord.h"
#include "acquisition/ui/RectTracker.h"
#include "acquisition/workflow/AnnotationStyleEnv.h"
#include "acquisition/workflow/Commentaire.h"
#include "acquisition/workflow/DlgTextEditor.h"
#include "acquisition/workflow/ListCommentaire.h"
#include "acquisition/document/tests/ViewTestSupport.h"
#include "platform/resources/Resources.h"
#include "platform/services/CheckedMessageBox.h"
#include "platform/testing/CommonDialogDoubles.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"
#include "platform/gdi/PrinterDC.h"
#include "platform/ui/PrintPreview.h"
#include "platform/ui/Printing.h"

#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QDir>
#include <QImage>
#include <QTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

// A view on a one-image document (a grey ramp of w x h) inside a plain window.
struct SProcessingRig
{
    SProcessingRig(int w, int h, int depth = 8)
    {
        oz::document::Env().frameSize = [](int& fw, int& fh) { fw = 320, fh = 240; };
        doc = new CImagesDoc;
        EXPECT_TRUE(doc->OnNewDocument());
        EXPECT_TRUE(doc->CreateCurrentBlank(w, h, 8));
        CImageDoc* image = doc->GetImage(1);
        image->SetFrameComplete(1);
        {
            uint8_t* bits = doc->LockFirstSourceBits();
            for (int i = 0; i < w * h; ++i)
                bits[i] = uint8_t((i * 7) % 251);
            image->GetDib()->RebuildDisplay(false, true);
        }
        image->KeepRevertCopy();
        if (depth == 24) {
            CDib* dib = doc->GetCurrentDib();
            EXPECT_TRUE(dib->CreateImage(0, 24, 255, w, h));
            dib->RebuildDisplay(false, true);
            EXPECT_TRUE(doc->IsCurrentColorImage());
        }
        parent = std::make_unique<CWnd>();
        EXPECT_TRUE(parent->CreateEx(0, QString(), QStringLiteral("host"), WS_POPUP | WS_VISIBLE, 0, 0, 900, 700,
                                     nullptr, 0));
        view = new CImageView;
        CCreateContext context;
        context.m_pCurrentDoc = doc;
        EXPECT_TRUE(view->Create(QString(), QString(), WS_CHILD | WS_VISIBLE, CRect(0, 0, 900, 700), parent.get(),
                                 AFX_IDW_PANE_FIRST, &context));
        static_cast<CView*>(view)->OnInitialUpdate();
    }
    ~SProcessingRig()
    {
        if (parent->GetSafeHwnd())
            parent->DestroyWindow();
    }
    void Process(int code, LPARAM value = 0) { view->SendMessage(WM_VIEW_PROCESSING, WPARAM(code), value); }
    void Command(int code, LPARAM value = 0) { view->SendMessage(WM_VIEW_COMMAND, WPARAM(code), value); }
    CImageDoc* Image() const { return doc->GetCurrentImage(); }
    QTemporaryDir folder;
    std::unique_ptr<CWnd> parent;
    CImagesDoc* doc = nullptr;
    CImageView* view = nullptr;
};

// Width, height and every pixel of the current image.
std::vector<int> PixelsOf(const CImagesDoc* doc)
{
    const CBaseDib* image = doc->GetCurrentImage()->GetDib()->GetImage();
    std::vector<int> out{image->GetWidth(), image->GetHeight()};
    for (int y = 0; y < image->GetHeight(); ++y)
        for (int x = 0; x < image->GetWidth(); ++x)
            out.push_back(image->GetPixel(x, y));
    return out;
}

// Replaces the current image by a w x h image of that depth (8, 12 or 16
// bits) holding the working values, top row first; kept as the image opened.
void FillCurrent(CImagesDoc* doc, int depth, int w, int h, const std::vector<int>& values)
{
    ASSERT_TRUE(doc->CreateCurrentBlank(w, h, depth));
    CBaseDib* image = doc->GetCurrentDib()->GetImage();
    ASSERT_NE(image, nullptr);
    uint8_t* bits = image->Lock();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image->SetPixelValue(PixelAt(bits, x, y), image->GetBitCount() / 8, values[size_t(y * w + x)]);
    image->Unlock();
    doc->GetCurrentDib()->RebuildDisplay(false, true);
    doc->GetCurrentImage()->KeepRevertCopy();
}

// Where two images (width, height, pixels) differ: their sizes, or the first
// few pixels that differ as "x,y: got want".
std::string Differences(const std::vector<int>& got, const std::vector<int>& want)
{
    if (got.size() < 2 || want.size() < 2 || got[0] != want[0] || got[1] != want[1] || got.size() != want.size())
        return "sizes differ";
    std::string out;
    int shown = 0;
    for (size_t i = 2; i < got.size() && shown < 6; ++i)
        if (got[i] != want[i]) {
            const int x = int(i - 2) % got[0], y = int(i - 2) / got[0];
            out += std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(got[i]) + " " +
                   std::to_string(want[i]) + "; ";
            ++shown;
        }
    return out;
}

// The conditional median filter worked out by brute force: with bright
// specks a pixel more than the threshold above the median of its square takes
// it, with dark ones a pixel more than the threshold below it.
std::vector<int> OutlierReference(const std::vector<int>& v, int w, int h, int r, int t, bool bright)
{
    std::vector<int> out = v;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int c = v[size_t(y * w + x)];
            std::vector<int> square;
            for (int yy = std::max(0, y - r); yy <= std::min(h - 1, y + r); ++yy)
                for (int xx = std::max(0, x - r); xx <= std::min(w - 1, x + r); ++xx)
                    square.push_back(v[size_t(yy * w + xx)]);
            const int median = TieAwareMedian(square, c);
            if ((bright ? c - median : median - c) > t)
                out[size_t(y * w + x)] = median;
        }
    return out;
}

// The level a turn gives the corners the picture no longer covers, worked
// out from the pixels: with automatic polarity the occupied range's dark end,
// or its light end when more pixels lie in its upper half (the last row and
// column are not counted; the top 1 % of the pixels by default is left out
// of the range); 0 with a fixed polarity.
int TurnBackground(const std::vector<int>& v, int w, int h, int levels, int mode, float polarityLevel)
{
    if (mode == 1 || mode == 2)
        return 0;
    std::vector<int64_t> counts(size_t(levels), 0);
    for (int y = 0; y < h - 1; ++y)
        for (int x = 0; x < w - 1; ++x)
            ++counts[size_t(v[size_t(y * w + x)])];
    int lo = 0;
    while (lo < levels && counts[size_t(lo)] == 0)
        ++lo;
    if (lo == levels)
        lo = 0;
    const float share = polarityLevel * 0.1f;
    const int64_t n = int64_t(float(w * h) * share);
    int hi = levels - 1;
    int64_t sum = 0;
    for (int level = levels - 1; level >= lo; --level) {
        sum += counts[size_t(level)];
        if (sum > n) {
            hi = level;
            break;
        }
    }
    const int mid = lo + (hi - lo) / 2;
    int64_t below = 0, above = 0;
    for (int level = lo; level <= mid; ++level)
        below += counts[size_t(level)];
    for (int level = mid + 1; level <= hi; ++level)
        above += counts[size_t(level)];
    return above > below ? hi : lo;
}

// The picture (w x h levels, top row first) turned by angle degrees about its
// centre, clockwise on the screen for positive angles: each pixel of the
// turned box (the corners' truncated half-extents X, Y give 2X + 2 by 2Y + 2)
// samples the picture bilinearly (the first two rows and the edges as the
// sampler takes them), the uncovered ones take the background; then the
// centred part of the size of the bounding box of the turned picture
// (2X + 1 by 2Y + 1 halved) is kept. Width and height first.
std::vector<int> TurnReference(const std::vector<int>& v, int w, int h, double angle, int background)
{
    const double theta = -angle * 0.017453292519943295;
    const double c = std::cos(theta), s = std::sin(theta);
    const double cx = w / 2.0, cy = h / 2.0;
    int halfW = 0, halfH = 0;
    for (double x : {-cx, cx})
        for (double y : {-cy, cy}) {
            halfW = std::max(halfW, std::abs(int(std::trunc(c * x - s * y))));
            halfH = std::max(halfH, std::abs(int(std::trunc(s * x + c * y))));
        }
    const int nw = 2 * halfW + 2, nh = 2 * halfH + 2;
    const int dx = std::max(0, (nw - w) / 2), dy = std::max(0, (nh - h) / 2);
    auto at = [&](int x, int y) { return double(v[size_t(y * w + x)]); };
    std::vector<int> turned(size_t(nw * nh), background);
    for (int Y = 0; Y < nh; ++Y)
        for (int X = 0; X < nw; ++X) {
            const int x = X - dx, y = Y - dy;
            double sx = c * (x - cx) - s * (y - cy) + cx;
            double sy = s * (x - cx) + c * (y - cy) + cy;
            if (!(sx >= -0.01 && sx < w && sy >= -0.01 && sy < h))
                continue;
            sx = sx < 0 ? 0 : sx >= w - 1 ? w - 1.001 : sx;
            sy = sy < 0 ? 0 : sy > h - 1 ? h - 1.001 : sy;
            const double tx = std::trunc(sx), ty = std::trunc(sy);
            const int x0 = std::clamp(int(tx), 0, w - 2), y0 = std::clamp(int(ty), 0, h - 2);
            double value = at(x0, y0);
            if (y0 > 1) {
                const double fx = sx - tx, fy = sy - ty;
                const double top = at(x0, y0) + fx * (at(x0 + 1, y0) - at(x0, y0));
                value = top + fy * (at(x0, y0 + 1) + fx * (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) - top);
            }
            turned[size_t(Y * nw + X)] = int(std::trunc(value + 0.5));
        }
    // The bounding box of the picture turned about its centre.
    double a = angle;
    while (a >= 360)
        a -= 360;
    while (a < 0)
        a += 360;
    const double r = a * 3.141592653589793 * (1.0 / 180.0);
    int boxW = 0, boxH = 0;
    for (double x : {-w / 2.0, w / 2.0})
        for (double y : {-h / 2.0, h / 2.0}) {
            boxW = std::max(boxW, std::abs(int(std::trunc(x * std::cos(r) - y * std::sin(r)))));
            boxH = std::max(boxH, std::abs(int(std::trunc(x * std::sin(r) + y * std::cos(r)))));
        }
    boxW = 2 * boxW + 1;
    boxH = 2 * boxH + 1;
    const int left = nw / 2 - boxW / 2, top = nh / 2 - boxH / 2;
    const int right = boxW / 2 + nw / 2 - 1, bottom = boxH / 2 + nh / 2 - 1;
    std::vector<int> out{right - left + 1, bottom - top + 1};
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            out.push_back(turned[size_t(y * nw + x)]);
    return out;
}

std::vector<int> ActionCodes(CImageDoc* image)
{
    std::vector<int> codes;
    CCFR21_ListAction& list = image->GetAuditRecord().GetActionList();
    for (int i = 0; i < list.GetCount(); ++i)
        codes.push_back(list.GetAt(i)->m_nType);
    return codes;
}

class ViewProcessingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        oz::test::StartViewTest();
        oz::InstallCommonDialogService(dialogs);
        oz::document::ViewEnv().workingFolder = [this] { return work.path(); };
        doubles.boxes->Answer(342, IDNO);
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->clear();
    }
    void TearDown() override
    {
        SetImageFrameHost(nullptr);
        SetAuditRightsGate(nullptr);
        oz::InstallCommonDialogService(nullptr);
        oz::document::ResetEnv();
        oz::document::ResetViewEnv();
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QString());
    }
    void AuditModeOn()
    {
        oz::document::Env().auditMode = [] { return true; };
        oz::document::Env().auditFolder = [this] { return work.path(); };
    }
    QTemporaryDir work;
    oz::test::CServiceDoubles doubles;
    std::shared_ptr<oz::test::CScriptedCommonDialogs> dialogs = std::make_shared<oz::test::CScriptedCommonDialogs>();
};

// A host in the audit mode whose rights can be withheld.
class CAuditHost : public CImageFrameHost
{
public:
    bool IsCfr21Active() override { return true; }
    bool CheckUserRight(int right, bool) override { return right != deniedRight; }
    QString LoadText(UINT id) override { return QStringLiteral("text %1").arg(id); }
    QString GetCabinetName() override { return QStringLiteral("Cabinet X"); }
    int deniedRight = -1;
};

// A printer with A4 landscape paper that prints nothing.
class CPreviewOnlyPrinter : public oz::IPrinterService
{
public:
    bool HasDefaultPrinter() override { return true; }
    bool PrintDialog(CPrintInfo&) override { return false; }
    CDC* StartDoc(const CPrintInfo&) override { return nullptr; }
    void StartPage(CPrintInfo&) override {}
    void EndPage() override {}
    void EndDoc(bool) override {}
    bool GetDefaultPaper(PrinterPaper& paper) override
    {
        paper = PrinterPaper{297, 210, 150, 5};
        return true;
    }
};

} // namespace

TEST_F(ViewProcessingTest, EachTurnAndMirrorIsRecordedThreeTimes)
{
    AuditModeOn();
    struct SCase
    {
        int code;
        uint8_t kind;
        int treatment;
        int auditCode;
    };
    const SCase cases[] = {{0, kOpRotate90, 1, 4}, {30, kOpRotate90Back, 5, 130}, {1, kOpMirrorVertical, 3, 6},
                           {2, kOpMirrorHorizontal, 2, 5}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.code);
        SProcessingRig rig(40, 24);
        rig.Process(c.code);
        CImageOpRecord* last = nullptr;
        ASSERT_TRUE(rig.Image()->GetOperations().GetLast(last));
        EXPECT_EQ(last->m_kind, c.kind);
        EXPECT_EQ(last->m_value, -1);
        EXPECT_EQ(rig.Image()->GetRecord().GetTreatments().Values().back(), c.treatment);
        EXPECT_EQ(ActionCodes(rig.Image()).back(), c.auditCode);
        EXPECT_TRUE(rig.Image()->IsModified());
    }
}

TEST_F(ViewProcessingTest, GateRefusesColourImagesAndIncompleteFrames)
{
    {
        SProcessingRig rig(40, 24, 24);
        rig.Process(0);
        EXPECT_EQ(doubles.boxes->Count(232), 1);
        EXPECT_EQ(rig.Image()->GetOperations().GetCount(), 0);
    }
    {
        SProcessingRig rig(40, 24);
        rig.Image()->SetFrameComplete(0);
        rig.Process(1);
        EXPECT_EQ(rig.Image()->GetOperations().GetCount(), 0) << "an incomplete frame is left alone";
    }
    {
        CAuditHost host;
        host.deniedRight = 3;
        SetImageFrameHost(&host);
        SProcessingRig rig(40, 24);
        rig.Process(0);
        EXPECT_EQ(rig.Image()->GetOperations().GetCount(), 0) << "nobody logged in";
    }
}

TEST_F(ViewProcessingTest, UndoReplaysTheOperationsThatRemain)
{
    // The expected image: the first two operations on the original.
    SProcessingRig expected(40, 24);
    expected.Process(0);
    expected.Process(1);

    SProcessingRig rig(40, 24);
    const std::vector<int> original = PixelsOf(rig.doc);
    rig.Process(0);
    rig.Process(1);
    // Crop, as the crop panel records it when it closes.
    rig.doc->CreateCurrentAreaTracker(false);
    rig.doc->GetCurrentAreaTracker()->SetRect(RECT{2, 3, 17, 30});
    rig.Process(13);
    rig.doc->GetCurrentOperations().AddItemRect(kOpCrop, 2, 3, 17, 30);
    // Background removal, as the background panel records it when left.
    rig.Process(32, 20);
    rig.doc->GetCurrentOperations().AddItem(kOpBackground, 20, nullptr);
    rig.Process(10, 70);
    ASSERT_EQ(rig.Image()->GetOperations().GetCount(), 5);
    ASSERT_NE(PixelsOf(rig.doc), PixelsOf(expected.doc));

    rig.Process(8, 3);
    EXPECT_EQ(rig.Image()->GetOperations().GetCount(), 2);
    EXPECT_EQ(PixelsOf(rig.doc), PixelsOf(expected.doc));

    rig.Process(8, 2);
    EXPECT_EQ(rig.Image()->GetOperations().GetCount(), 0);
    EXPECT_EQ(PixelsOf(rig.doc), original);
    EXPECT_FALSE(rig.Image()->IsModified()) << "nothing left to replay: the image is as opened";
}

TEST_F(ViewProcessingTest, UndoWritesTheAuditEntryOfEachKind)
{
    AuditModeOn();
    SProcessingRig rig(40, 24);
    rig.Process(0);
    rig.Process(2);
    rig.Process(30);
    rig.Process(8, 3);
    const std::vector<int> codes = ActionCodes(rig.Image());
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(std::vector<int>(codes.end() - 3, codes.end()), (std::vector<int>{37, 38, 37}))
        << "turned back, mirror undone, turned";
}

TEST_F(ViewProcessingTest, AreaNudgeMovesTheRectangleTwoPixels)
{
    SProcessingRig rig(40, 24);
    rig.Process(38, 2);   // no area: nothing
    rig.doc->CreateCurrentAreaTracker(false);
    rig.doc->GetCurrentAreaTracker()->SetRect(RECT{10, 10, 20, 20});
    rig.Process(38, 2);
    EXPECT_EQ(rig.doc->GetCurrentAreaTracker()->GetRect().top, 8);
    rig.Process(38, 1);
    EXPECT_EQ(rig.doc->GetCurrentAreaTracker()->GetRect().left, 12);
}

TEST_F(ViewProcessingTest, OptimalDisplayNoWithTheBoxCheckedIsNotAskedAgain)
{
    SProcessingRig rig(40, 24);
    int asked = 0;
    oz::InstallCheckedMessageBox([&](const oz::CMessageBoxRequest& box, const QString&, bool& checked) {
        asked += box.textId == 342 ? 1 : 0;
        checked = true;
        return IDNO;
    });
    rig.Process(9, 60);
    rig.Process(10, 40);
    oz::InstallCheckedMessageBox(nullptr);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(rig.Image()->GetOperations().GetCount(), 2);
}

// ---------------------------------------------------------------- function commands

TEST_F(ViewProcessingTest, CommandTableOpensPanelsAndRefusesSilently)
{
    struct SCase
    {
        int code;
        LPARAM value;
        bool running;
        const char* panel;   // the panel that must be shown afterwards (null: none)
    };
    const SCase cases[] = {
        {0, 0, false, nullptr},        {3, 0, false, nullptr},      {4, 0, false, nullptr},
        {5, 0, false, nullptr},        {24, 0, false, nullptr},     {27, 0, false, nullptr},
        {7, 0, false, "text"},         {7, 0, true, nullptr},       {9, 0, false, "pseudo"},
        {9, 0, true, nullptr},         {23, 0, false, "rotation"},  {23, 0, true, nullptr},
        {15, 0, false, "background"},  {22, 0, false, "artefacts"}, {21, 0, false, "flat"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << (c.running ? " running" : ""));
        SProcessingRig rig(200, 200);
        CImageView& view = *rig.view;
        if (c.running)
            view.m_acquisitionMode = 1;
        rig.Command(c.code, c.value);
        view.m_acquisitionMode = 5;
        const std::pair<const char*, const CWnd*> panels[] = {
            {"text", view.m_textEditorPanel.get()},     {"pseudo", view.m_pseudoColorPanel.get()},
            {"rotation", view.m_rotationPanel.get()},   {"background", view.m_backgroundPanel.get()},
            {"artefacts", view.m_artifactsPanel1.get()}, {"flat", view.m_artifactsPanel2.get()}};
        for (const auto& [name, panel] : panels)
            EXPECT_EQ(CImageView::IsPanelVisible(panel), c.panel && std::string(c.panel) == name) << name;
        EXPECT_TRUE(doubles.boxes->shown.empty());
    }
}

TEST_F(ViewProcessingTest, TheTextEditorIsRefusedWhileARotationPanelIsShown)
{
    SProcessingRig rig(200, 200);
    rig.Command(23);
    rig.Command(7);
    EXPECT_FALSE(CImageView::IsPanelVisible(rig.view->m_textEditorPanel.get()));
}

TEST_F(ViewProcessingTest, CropOfAColourImageAndPrintWithoutPrinterExplain)
{
    SProcessingRig colour(200, 200, 24);
    colour.Command(8);
    EXPECT_EQ(doubles.boxes->Count(232), 1);
    colour.Command(2);
    EXPECT_EQ(doubles.boxes->Count(372), 1) << "the default printer service knows no printer";
}

TEST_F(ViewProcessingTest, PostProcessingPanelsOpenOneAtATimeAndRecordTheirResult)
{
    SProcessingRig rig(200, 200);
    CImageView& view = *rig.view;
    rig.Command(15);
    ASSERT_TRUE(CImageView::IsPanelVisible(view.m_backgroundPanel.get()));
    rig.Command(22);
    EXPECT_TRUE(CImageView::IsPanelVisible(view.m_backgroundPanel.get())) << "blocked by the open panel";
    EXPECT_FALSE(CImageView::IsPanelVisible(view.m_artifactsPanel1.get()));

    // Applied at intensity 40 with white spots off, leaving records 240.
    view.m_backgroundPanel->m_applied = true;
    view.m_backgroundPanel->m_strength = 40;
    view.m_backgroundPanel->m_appliedPolarity = false;
    view.SwitchProcessingPanel(22);
    CImageOpRecord* last = nullptr;
    ASSERT_TRUE(rig.Image()->GetOperations().GetLast(last));
    EXPECT_EQ(last->m_kind, kOpBackground);
    EXPECT_EQ(last->m_value, 240);
    EXPECT_FALSE(CImageView::IsPanelVisible(view.m_backgroundPanel.get()));
    EXPECT_TRUE(CImageView::IsPanelVisible(view.m_artifactsPanel1.get()));

    view.SwitchProcessingPanel(-1);
    EXPECT_FALSE(view.IsPostProcessingPanelOpen(false));
}

// The single-image tools worked through their bars on 8-, 12- and 16-bit
// images: each result equals a reference worked out here from the fixture,
// and each bar's Undo gives the image back bit for bit.
TEST_F(ViewProcessingTest, ToolResultsMatchTheirReferencesAndUndoRestoresEachBitForBit)
{
    constexpr int w = 24, h = 16;
    for (int depth : {8, 12, 16}) {
        SCOPED_TRACE(depth);
        const int levels = 1 << depth;
        SProcessingRig rig(w, h);
        CImageView& view = *rig.view;
        // A flat field with one bright speck and one dark speck.
        const int flat = levels / 4;
        std::vector<int> values(size_t(w * h), flat);
        values[size_t(5 * w + 7)] = levels - 1;
        values[size_t(9 * w + 15)] = 0;
        FillCurrent(rig.doc, depth, w, h, values);
        const std::vector<int> original = PixelsOf(rig.doc);
        auto image = [&](const std::vector<int>& v) {
            std::vector<int> out{w, h};
            out.insert(out.end(), v.begin(), v.end());
            return out;
        };

        // Artefacts, bright specks, radius 1.
        view.SwitchProcessingPanel(22);
        CDlgPPArtifacts* artefacts = view.m_artifactsPanel1.get();
        ASSERT_TRUE(CImageView::IsPanelVisible(artefacts));
        int radius = 0, threshold = 0;
        bool bright = false;
        artefacts->GetParameters(radius, threshold, bright);
        EXPECT_EQ(threshold, CDlgPPArtifacts::DefaultThreshold(levels)) << "the image's depth sets the threshold";
        EXPECT_EQ(artefacts->m_thresholdMax, levels - 1);
        ASSERT_EQ(radius, 1);
        ASSERT_TRUE(bright);
        artefacts->SendMessage(WM_COMMAND, CDlgPPArtifacts::IDC_APPLY);
        const std::vector<int> cleaned = OutlierReference(values, w, h, 1, threshold, true);
        EXPECT_EQ(cleaned[size_t(5 * w + 7)], flat) << "the bright speck is gone";
        EXPECT_EQ(PixelsOf(rig.doc), image(cleaned)) << Differences(PixelsOf(rig.doc), image(cleaned));
        artefacts->SendMessage(WM_COMMAND, CDlgPPArtifacts::IDC_UNDO);
        EXPECT_EQ(PixelsOf(rig.doc), original) << Differences(PixelsOf(rig.doc), original);
        artefacts->SendMessage(WM_COMMAND, CDlgPPArtifacts::IDC_CANCEL_BUTTON);
        EXPECT_FALSE(view.IsPostProcessingPanelOpen(false));

        // Crop to columns 3..12 and rows 2..9 (edges included).
        view.ToggleCropPanel(true);
        CDlgCropImage* crop = view.m_cropPanel.get();
        ASSERT_TRUE(CImageView::IsPanelVisible(crop));
        rig.doc->GetCurrentAreaTracker()->SetRect(RECT{3, 2, 12, 9});
        const CRect area = rig.doc->GetCurrentAreaTracker()->GetRect();
        crop->SendMessage(WM_COMMAND, CDlgCropImage::IDC_APPLY);
        oz::test::CWindowDriver::ProcessEvents(50);   // Apply is posted
        std::vector<int> part{area.Width() + 1, area.Height() + 1};
        for (int y = area.top; y <= area.bottom; ++y)
            for (int x = area.left; x <= area.right; ++x)
                part.push_back(values[size_t(y * w + x)]);
        EXPECT_EQ(PixelsOf(rig.doc), part) << Differences(PixelsOf(rig.doc), part);
        crop->SendMessage(WM_COMMAND, CDlgCropImage::IDC_UNDO);
        EXPECT_EQ(PixelsOf(rig.doc), original) << Differences(PixelsOf(rig.doc), original);
        crop->SendMessage(WM_COMMAND, CDlgCropImage::IDC_CANCEL_BUTTON);

        // Rotation by 10 degrees, then Undo.
        view.ToggleRotationPanel();
        CDlgRotAngle* rotation = view.GetRotationPanel();
        ASSERT_TRUE(view.IsRotationPanelOpen());
        rotation->SetAngle(true, 10.0);
        rotation->SendMessage(WM_COMMAND, CDlgRotAngle::IDC_APPLY);
        oz::test::CWindowDriver::ProcessEvents(50);   // posted
        {
            // The turned image is the centred part of the turned copy, twice
            // the halves of the turned bounding box; away from the specks the
            // flat level stays.
            int turnedW = 0, turnedH = 0;
            CBaseDib sized;
            MakeImage(sized, depth == 8 ? Depth::Bits8 : depth == 12 ? Depth::Bits12 : Depth::Bits16, w, h);
            sized.GetRotatedSize(10.0, turnedW, turnedH);
            const CBaseDib* turned = rig.doc->GetCurrentDib()->GetImage();
            EXPECT_EQ(turned->GetWidth(), 2 * (turnedW / 2));
            EXPECT_EQ(turned->GetHeight(), 2 * (turnedH / 2));
            EXPECT_EQ(turned->GetPixel(turnedW / 2 - 2, turnedH / 2), flat);
        }
        rotation->SendMessage(WM_COMMAND, CDlgRotAngle::IDC_UNDO);
        oz::test::CWindowDriver::ProcessEvents(50);
        EXPECT_EQ(PixelsOf(rig.doc), original) << Differences(PixelsOf(rig.doc), original);
        view.ToggleRotationPanel();

        // A flat image: its rolling-ball background is itself, so white spots
        // leave 0 everywhere; black spots (inverted around the subtraction)
        // leave the top level. Then the flat field: a flat image takes the
        // middle level.
        FillCurrent(rig.doc, depth, w, h, std::vector<int>(size_t(w * h), flat));
        const std::vector<int> flatImage = PixelsOf(rig.doc);
        for (bool white : {true, false}) {
            SCOPED_TRACE(white);
            view.SwitchProcessingPanel(15);
            CDlgPP_BKRemoval* background = view.m_backgroundPanel.get();
            ASSERT_TRUE(CImageView::IsPanelVisible(background));
            background->SendMessage(WM_COMMAND, white ? CDlgPP_BKRemoval::IDC_WHITE_SPOTS : CDlgPP_BKRemoval::IDC_BLACK_SPOTS);
            background->SendMessage(WM_COMMAND, CDlgPP_BKRemoval::IDC_APPLY);
            EXPECT_EQ(PixelsOf(rig.doc), image(std::vector<int>(size_t(w * h), white ? 0 : levels - 1))) << Differences(PixelsOf(rig.doc), image(std::vector<int>(size_t(w * h), white ? 0 : levels - 1)));
            background->SendMessage(WM_COMMAND, CDlgPP_BKRemoval::IDC_UNDO);
            EXPECT_EQ(PixelsOf(rig.doc), flatImage) << Differences(PixelsOf(rig.doc), flatImage);
            background->SendMessage(WM_COMMAND, CDlgPP_BKRemoval::IDC_CANCEL_BUTTON);
        }
        view.SwitchProcessingPanel(21);
        CDlgPPArtifacts* flatField = view.m_artifactsPanel2.get();
        ASSERT_TRUE(CImageView::IsPanelVisible(flatField));
        flatField->SendMessage(WM_COMMAND, CDlgPPArtifacts::IDC_APPLY);
        const int middle = rig.doc->HasCurrentDisplayState() ? levels / 2 - 1 : levels / 2;
        EXPECT_EQ(PixelsOf(rig.doc), image(std::vector<int>(size_t(w * h), middle))) << Differences(PixelsOf(rig.doc), image(std::vector<int>(size_t(w * h), middle)));
        flatField->SendMessage(WM_COMMAND, CDlgPPArtifacts::IDC_UNDO);
        EXPECT_EQ(PixelsOf(rig.doc), flatImage) << Differences(PixelsOf(rig.doc), flatImage);
        flatField->SendMessage(WM_COMMAND, CDlgPPArtifacts::IDC_CANCEL_BUTTON);
    }
}

// The rotation bar on 8-, 12- and 16-bit pictures with a slope in both
// directions and a bright speck: each Apply turns the picture as opened by
// the running total (so a second Apply of the shown angle turns it twice as
// far), equal to the turn worked out here; Undo gives the picture back bit
// for bit, and a turn the other way matches too.
TEST_F(ViewProcessingTest, RotationMatchesItsReferenceAndUndoRestoresEachBitForBit)
{
    constexpr int w = 24, h = 16;
    for (int depth : {8, 12, 16}) {
        SCOPED_TRACE(depth);
        const int levels = 1 << depth;
        SProcessingRig rig(w, h);
        CImageView& view = *rig.view;
        std::vector<int> values(size_t(w * h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                values[size_t(y * w + x)] = (levels - 1) * (x * x + 7 * y) / ((w - 1) * (w - 1) + 7 * (h - 1));
        values[size_t(6 * w + 9)] = levels - 1;
        FillCurrent(rig.doc, depth, w, h, values);
        const std::vector<int> original = PixelsOf(rig.doc);
        const CBaseDib* source = rig.doc->GetCurrentDib()->GetImage();
        const int background =
            TurnBackground(values, w, h, levels, source->GetPolarityMode(), source->GetPolarityLevel());

        view.ToggleRotationPanel();
        CDlgRotAngle* rotation = view.GetRotationPanel();
        ASSERT_TRUE(view.IsRotationPanelOpen());
        auto apply = [&] {
            rotation->SendMessage(WM_COMMAND, CDlgRotAngle::IDC_APPLY);
            oz::test::CWindowDriver::ProcessEvents(50);   // posted
        };
        auto undo = [&] {
            rotation->SendMessage(WM_COMMAND, CDlgRotAngle::IDC_UNDO);
            oz::test::CWindowDriver::ProcessEvents(50);
            EXPECT_EQ(PixelsOf(rig.doc), original) << Differences(PixelsOf(rig.doc), original);
        };
        rotation->SetAngle(true, 10.0);
        apply();
        std::vector<int> want = TurnReference(values, w, h, 10.0, background);
        EXPECT_EQ(PixelsOf(rig.doc), want) << Differences(PixelsOf(rig.doc), want);
        apply();
        CImageOpRecord* last = nullptr;
        ASSERT_TRUE(rig.Image()->GetOperations().GetLast(last));
        EXPECT_EQ(last->m_kind, kOpRotation);
        EXPECT_EQ(last->m_value, 2000) << "the second Apply turns by the running total";
        want = TurnReference(values, w, h, 20.0, background);
        EXPECT_EQ(PixelsOf(rig.doc), want) << Differences(PixelsOf(rig.doc), want);
        undo();

        rotation->SetAngle(false, -7.5);
        apply();
        want = TurnReference(values, w, h, -7.5, background);
        EXPECT_EQ(PixelsOf(rig.doc), want) << Differences(PixelsOf(rig.doc), want);
        undo();
        view.ToggleRotationPanel();
    }
}

// The background bar's option is corrected for a negative display of an
// image of known polarity, and the view removes the background with the
// polarity the bar applied: white spots on a negative display are treated as
// black spots (the image inverted around the subtraction).
TEST_F(ViewProcessingTest, BackgroundRemovalUsesThePolarityTheBarApplied)
{
    constexpr int w = 24, h = 16;
    SProcessingRig rig(w, h);
    CImageView& view = *rig.view;
    FillCurrent(rig.doc, 8, w, h, std::vector<int>(size_t(w * h), 90));
    view.SwitchProcessingPanel(15);
    CDlgPP_BKRemoval* background = view.m_backgroundPanel.get();
    ASSERT_TRUE(CImageView::IsPanelVisible(background));
    background->m_polarityKnown = true;
    background->m_shownNegative = true;
    background->SendMessage(WM_COMMAND, CDlgPP_BKRemoval::IDC_WHITE_SPOTS);
    background->SendMessage(WM_COMMAND, CDlgPP_BKRemoval::IDC_APPLY);
    ASSERT_FALSE(background->m_appliedPolarity);
    std::vector<int> top{w, h};
    top.resize(size_t(2 + w * h), 255);
    EXPECT_EQ(PixelsOf(rig.doc), top) << Differences(PixelsOf(rig.doc), top);
}

// Each bar's own end (close, OK, cancel) goes through the view: what the bar
// applied is recorded and every bar is closed.
TEST_F(ViewProcessingTest, EachBarEndsThroughTheView)
{
    SProcessingRig rig(200, 200);
    CImageView& view = *rig.view;
    struct SCase
    {
        int code, button;
    };
    for (const SCase& c : {SCase{12, CDlgPP_MarkerAdd::IDC_CLOSE}, SCase{16, CDlgPP_MarkerAdd::IDC_CLOSE},
                           SCase{13, CDlgPP_Multiplex::IDC_CLOSE}, SCase{14, CDlgPP_Multiplex::IDC_CLOSE},
                           SCase{18, CDlgPP_Multiplex::IDC_CANCEL_BUTTON}, SCase{15, CDlgPP_BKRemoval::IDC_OK_BUTTON},
                           SCase{15, CDlgPP_BKRemoval::IDC_CANCEL_BUTTON}, SCase{22, CDlgPPArtifacts::IDC_OK_BUTTON},
                           SCase{21, CDlgPPArtifacts::IDC_CANCEL_BUTTON}}) {
        SCOPED_TRACE(c.code);
        // The tool of each multiplex bar, as its command sets it.
        view.m_multiplexPanel2->SetMode(1);
        view.m_multiplexPanel3->SetMode(2);
        view.SwitchProcessingPanel(c.code);
        CWnd* bar = view.ProcessingPanel(c.code);
        ASSERT_TRUE(CImageView::IsPanelVisible(bar));
        bar->SendMessage(WM_COMMAND, WPARAM(c.button), 0);
        EXPECT_FALSE(view.IsPostProcessingPanelOpen(false)) << "the bar is closed";
    }
    // OK on an applied background bar records it on the way out.
    view.SwitchProcessingPanel(15);
    view.m_backgroundPanel->m_applied = true;
    view.m_backgroundPanel->m_strength = 40;
    view.m_backgroundPanel->m_appliedPolarity = true;
    const int before = rig.Image()->GetOperations().GetCount();
    view.m_backgroundPanel->SendMessage(WM_COMMAND, CDlgPP_BKRemoval::IDC_OK_BUTTON, 0);
    CImageOpRecord* last = nullptr;
    ASSERT_EQ(rig.Image()->GetOperations().GetCount(), before + 1);
    ASSERT_TRUE(rig.Image()->GetOperations().GetLast(last));
    EXPECT_EQ(last->m_kind, kOpBackground);
    EXPECT_EQ(last->m_value, 40);
    EXPECT_FALSE(CImageView::IsPanelVisible(view.m_backgroundPanel.get()));
}

// ---------------------------------------------------------------- hand-over

TEST_F(ViewProcessingTest, CommandLineHandOverStartsTheAnalysisProgramWithTwelveSwitches)
{
    // An earlier temporary file of another extension goes first.
    QFile earlier(QDir(work.path()).filePath(QStringLiteral("AnaModule_TempFile.bmp")));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.close();
    oz::document::ViewEnv().languageId = [] { return 1033; };
    oz::document::ViewEnv().analysisProgram = [] { return QStringLiteral("/opt/lanix"); };

    SProcessingRig rig(160, 150);
    rig.Image()->GetDib()->SetLevels(120, 3900);
    rig.Image()->GetDib()->SetGamma(1.0f);
    rig.Image()->SetDisplayKind(6);
    rig.Command(19, 0);
    ASSERT_EQ(doubles.starter->started.size(), 1u);
    const oz::CProgramStart& start = doubles.starter->started[0];
    EXPECT_EQ(start.program, "/opt/lanix");
    const QString path = QDir::toNativeSeparators(QDir(work.path()).filePath("AnaModule_TempFile.tif"));
    EXPECT_EQ(start.arguments, (QStringList{"/", "/", "/" + path, "/0", "/1033", "/120", "/3900", "/   1.000",
                                            "/PellixZorClass", "/5", "/0", "/0"}));
    EXPECT_FALSE(QFile::exists(earlier.fileName()));
    EXPECT_TRUE(QFile::exists(path));

    // Quantification is analysis type 1, colony counting 3.
    rig.Command(19, 3);
    rig.Command(19, 1);
    ASSERT_EQ(doubles.starter->started.size(), 3u);
    EXPECT_EQ(doubles.starter->started[1].arguments[3], "/1");
    EXPECT_EQ(doubles.starter->started[2].arguments[3], "/3");
    rig.Command(19, 7);
    EXPECT_EQ(doubles.starter->started.size(), 3u) << "other choices do nothing";
}

TEST_F(ViewProcessingTest, CommandLineTextAndPaletteCodes)
{
    EXPECT_EQ(CImageView::BuildAnalysisCommandLine("Cab", "C:\\w\\AnaModule_TempFile.tif", 0, 1033, 120, 3900, 1.0f,
                                                   1, false, true),
              "Analyse.exe /\"Cab\" /\"\" /\"C:\\w\\AnaModule_TempFile.tif\" /0 /1033 /120 /3900 /\"   1.000\" "
              "/\"PellixZorClass\" /1 /0 /1");
    const std::pair<int, int> kinds[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 1}, {6, 5}, {7, 1}};
    for (const auto& [kind, code] : kinds)
        EXPECT_TRUE(CImageView::BuildAnalysisCommandLine("C", "p", 0, 0, 0, 0, 1.0f, kind, false, false)
                        .contains(QStringLiteral("/\"PellixZorClass\" /%1 ").arg(code)))
            << "display kind " << kind;
}

TEST_F(ViewProcessingTest, HandOverRefusesSmallAndColourImages)
{
    {
        SProcessingRig rig(149, 150);
        rig.Command(19, 50);
        EXPECT_EQ(doubles.boxes->Count(656), 1);
        EXPECT_FALSE(CKDDataExchange(0).IsAvailable());
    }
    {
        SProcessingRig rig(150, 150, 24);
        rig.Command(19, 0);
        EXPECT_EQ(doubles.boxes->Count(232), 1);
        EXPECT_TRUE(doubles.starter->started.empty());
    }
}

TEST_F(ViewProcessingTest, ClipboardHandOverPutsTheRecordOnTheClipboard)
{
    SProcessingRig rig(150, 150);
    ASSERT_FALSE(CKDDataExchange(0).IsAvailable());
    rig.Command(19, 50);
    EXPECT_TRUE(CKDDataExchange(0).IsAvailable()) << "the hand-over record, even with no analysis program";
    EXPECT_TRUE(doubles.boxes->shown.empty());
}

// ---------------------------------------------------------------- signatures

TEST_F(ViewProcessingTest, SignaturesAreAuditedAndRefusedWithoutTheRight)
{
    AuditModeOn();
    CAuditHost host;
    SetImageFrameHost(&host);
    SProcessingRig rig(40, 24);
    rig.view->m_acquisitionMode = 1;   // the save that follows is refused
    rig.view->ReviewDocument();
    rig.view->ReviewDocument();
    rig.view->ApproveDocument();
    EXPECT_EQ(ActionCodes(rig.Image()), (std::vector<int>{17, 17, 16}));

    int refusedRight = -1;
    SetAuditRightsGate([&](int right, const QString&) {
        refusedRight = right;
        return false;
    });
    rig.view->ApproveDocument();
    EXPECT_EQ(refusedRight, 1) << "approving needs the approve right, asked at the action";
    EXPECT_EQ(ActionCodes(rig.Image()).size(), 3u);

    // Outside the audit mode: nothing.
    SetAuditRightsGate(nullptr);
    SetImageFrameHost(nullptr);
    rig.view->ReviewDocument();
    EXPECT_EQ(ActionCodes(rig.Image()).size(), 3u);
}

TEST_F(ViewProcessingTest, SpectralUnmixingNeedsTheProcessingRight)
{
    AuditModeOn();
    CAuditHost host;
    SetImageFrameHost(&host);
    SProcessingRig rig(40, 24);
    // The image chooser that unmixing opens first is counted and cancelled with its button.
    int chosen = 0;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* chooser = dynamic_cast<CDlgSelectImageMultiSplitter*>(CWnd::FromWidget(top));
                chooser && top->isVisible() && chooser->GetDlgItem(IDCANCEL)) {
                ++chosen;
                CRect r;
                chooser->GetDlgItem(IDCANCEL)->GetClientRect(&r);
                oz::test::CWindowDriver::Click(chooser->GetDlgItem(IDCANCEL), r.CenterPoint());
                return;
            }
    });
    watch.start();
    host.deniedRight = 0;
    rig.view->SendMessage(WM_VIEW_FUNCTION, 17, 0);
    EXPECT_EQ(chosen, 0) << "refused without the right";
    host.deniedRight = -1;
    rig.view->SendMessage(WM_VIEW_FUNCTION, 17, 0);
    EXPECT_EQ(chosen, 1) << "with the right the images are asked for";
    watch.stop();
    SetImageFrameHost(nullptr);
}

TEST_F(ViewProcessingTest, PrintPreviewShowsTheImageOnItsPage)
{
    auto printer = std::make_shared<CPreviewOnlyPrinter>();
    const std::shared_ptr<oz::IPrinterService> previous = oz::InstallPrinterService(printer);
    SProcessingRig rig(320, 200);
    rig.Command(2);
    CPreviewView* preview = CPreviewView::Active();
    ASSERT_NE(preview, nullptr);
    const QImage page = preview->GetPagePicture();
    EXPECT_GT(page.width(), page.height()) << "landscape paper";
    if (const char* out = std::getenv("OZ_CAPTURE_DIR"))
        page.save(QString::fromLocal8Bit(out) + QStringLiteral("/print_preview_page.png"));
    preview->ClosePreview();
    oz::InstallPrinterService(previous);
}

namespace {

// The program's annotation style for one test.
struct SStyleScope
{
    SStyleScope() { oz::annotation::SetDefaultStyle(&style); }
    ~SStyleScope() { oz::annotation::SetDefaultStyle(nullptr); }
    CCommentaire style{0x00FFFFFFu};
};

LOGFONT FontOf(const QString& face, int height)
{
    LOGFONT font;
    font.SetFaceName(face);
    font.lfHeight = height;
    return font;
}

} // namespace

TEST_F(ViewProcessingTest, AnnotationRequestsGiveTheSelectionTheStyle)
{
    SStyleScope scope;
    CCommentaire& style = scope.style;
    SProcessingRig rig(200, 200);
    rig.Command(7);
    CDlgTextEditor* bar = rig.view->m_textEditorPanel.get();
    ASSERT_TRUE(CImageView::IsPanelVisible(bar));
    bar->SetText(QStringLiteral("Lane 1"));
    rig.Process(18, 27);
    CCommentaire* note = rig.doc->GetCurrentAnnotationSelection();
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->GetText(), QStringLiteral("Lane 1"));
    EXPECT_EQ(note->GetPosition(), CPoint(50, 50));

    style.SetTextColor(0x0000FF);
    style.SetBackColor(0x00FF00);
    rig.Process(18, 25);
    EXPECT_EQ(note->GetBackColor(), 0x00FF00u);
    EXPECT_EQ(note->GetTextColor(), 0xFFFFFFu) << "the shape colour alone";
    rig.Process(18, 2);
    EXPECT_EQ(note->GetTextColor(), 0x0000FFu);

    style.SetOrientation(CCommentaire::kStacked);
    rig.Process(18, 12);
    EXPECT_EQ(note->GetOrientation(), CCommentaire::kStacked);
    style.SetFont(FontOf(QStringLiteral("Courier New"), -24));
    rig.Process(18, 0);
    EXPECT_EQ(note->GetLogFont().FaceName(), QStringLiteral("Courier New"));
    EXPECT_EQ(note->GetLogFont().lfHeight, -24);

    // Up and Down leave the caret; Left and Right move it.
    const int caret = note->GetCaret();
    rig.Process(18, 29);
    EXPECT_EQ(note->GetCaret(), caret - 1);
    rig.Process(18, 30);
    rig.Process(18, 31);
    EXPECT_EQ(note->GetCaret(), caret - 1);
    rig.Process(18, 32);
    EXPECT_EQ(note->GetCaret(), caret);

    // Arrows and rectangles at (50, 50) in the style's colours.
    for (int code : {23, 24}) {
        rig.Process(18, code);
        CCommentaire* framed = rig.doc->GetCurrentAnnotationSelection();
        ASSERT_NE(framed, nullptr);
        EXPECT_EQ(framed->GetType(), code - 22);
        EXPECT_EQ(framed->GetPosition(), CPoint(50, 50));
        EXPECT_EQ(framed->GetBackColor(), 0x00FF00u);
        EXPECT_TRUE(framed->GetText().isEmpty());
    }
    EXPECT_EQ(rig.doc->GetCurrentAnnotations().GetCount(), 3);
}

TEST_F(ViewProcessingTest, SymbolRequestWritesTheTextInTheStyleFont)
{
    SStyleScope scope;
    SProcessingRig rig(200, 200);
    rig.Command(7);
    scope.style.SetFont(FontOf(QStringLiteral("Wingdings"), -30));
    rig.view->m_textEditorPanel->SetText(QStringLiteral("J"));
    rig.Process(18, 22);
    CCommentaire* note = rig.doc->GetCurrentAnnotationSelection();
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->GetText(), QStringLiteral("J"));
    EXPECT_EQ(note->GetLogFont().FaceName(), QStringLiteral("Wingdings"));

    // A symbol after a written text is an annotation of its own: the text
    // stays as written.
    rig.view->m_textEditorPanel->SetText(QStringLiteral("K"));
    rig.Process(18, 22);
    ASSERT_EQ(rig.doc->GetCurrentAnnotations().GetCount(), 2);
    EXPECT_EQ(note->GetText(), QStringLiteral("J"));
    CCommentaire* second = rig.doc->GetCurrentAnnotationSelection();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, note);
    EXPECT_EQ(second->GetText(), QStringLiteral("K"));

    // A current text still empty takes the symbol itself.
    second->SetText(QString());
    rig.view->m_textEditorPanel->SetText(QStringLiteral("L"));
    rig.Process(18, 22);
    EXPECT_EQ(rig.doc->GetCurrentAnnotations().GetCount(), 2);
    EXPECT_EQ(second->GetText(), QStringLiteral("L"));
}

TEST_F(ViewProcessingTest, ImageNamesAreAppendedToTheBarText)
{
    SProcessingRig rig(200, 200);
    const QString path = rig.folder.filePath(QStringLiteral("gel.tif"));
    rig.Image()->SetFilePath(path);
    rig.doc->SetCurrentFileName(QString());
    rig.Command(7);
    CDlgTextEditor* bar = rig.view->m_textEditorPanel.get();
    bar->SetText(QStringLiteral("Gel "));
    rig.Process(18, 8);
    EXPECT_EQ(bar->GetText(), QStringLiteral("Gel gel.tif"));
    EXPECT_EQ(rig.doc->GetCurrentFileName(), QStringLiteral("gel.tif")) << "the short name is kept";
    oz::test::CWindowDriver::ProcessEvents(20);
    ASSERT_NE(rig.doc->GetCurrentAnnotationSelection(), nullptr) << "the posted 27 writes the text to the image";
    EXPECT_EQ(rig.doc->GetCurrentAnnotationSelection()->GetText(), QStringLiteral("Gel gel.tif"));
    bar->SetText(QString());
    rig.Process(18, 7);
    EXPECT_EQ(bar->GetText(), rig.doc->GetCurrentFilePath());
}

TEST_F(ViewProcessingTest, TextTemplatesSaveAndAppendAndABadFileAddsNothing)
{
    SStyleScope scope;
    SProcessingRig rig(200, 200);
    rig.Command(7);
    rig.view->m_textEditorPanel->SetText(QStringLiteral("Marker"));
    rig.Process(18, 27);
    ASSERT_EQ(rig.doc->GetCurrentAnnotations().GetCount(), 1);

    const QString base = work.filePath(QStringLiteral("lanes"));
    dialogs->ChooseFile(base);
    rig.Process(18, 19);
    ASSERT_TRUE(QFile::exists(base + QStringLiteral(".CTT"))) << "the extension is added";
    dialogs->ChooseFile(base + QStringLiteral(".CTT"));
    rig.Process(18, 20);
    CListCommentaire& list = rig.doc->GetCurrentAnnotations();
    ASSERT_EQ(list.GetCount(), 2) << "a template is added to the annotations";
    EXPECT_EQ(list.GetAt(1)->GetText(), QStringLiteral("Marker"));

    QFile bad(work.filePath(QStringLiteral("bad.CTT")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray::fromHex("e803000005000000020000"));
    bad.close();
    dialogs->ChooseFile(bad.fileName());
    const size_t boxes = doubles.boxes->shown.size();
    rig.Process(18, 20);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(doubles.boxes->shown.size(), boxes + 1) << "the read error is shown";
}
