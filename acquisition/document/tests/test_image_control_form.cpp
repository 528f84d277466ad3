// The image window's control form as made from its template: the styled
// workflow and file buttons, the recent-file combo's hover, drop-down and
// close-up, and the two bars with the form's forwarding to them.
#include "acquisition/document/ImageControlForm.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageFrameHost.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/processing/DlgImageDisplay.h"
#include "acquisition/processing/DlgImageInfo.h"
#include "acquisition/ui/ButtonST.h"
#include "acquisition/ui/TextFit.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/ui/TransparentControls.h"
#include "platform/resources/Resources.h"
#include "platform/settings/SettingsStore.h"
#include "platform/testing/WindowDriver.h"
#include "platform/texts/ColourTable.h"
#include "platform/texts/TableFiles.h"
#include "platform/ui/Controls.h"

#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

class CFormHost : public CImageFrameHost
{
public:
    QString LoadText(UINT id) override
    {
        switch (id) {
        case 545: return QStringLiteral("Log in");
        case 546: return QStringLiteral("Log out");
        case 581: return QStringLiteral("Most recently used files");
        default: return QString();
        }
    }
    bool IsCfr21Active() override { return audit; }
    bool IsUserLoggedIn() override { return loggedIn; }
    void Login() override
    {
        ++logins;
        loggedIn = true;
    }
    void LogoutUser() override { loggedIn = false; }

    bool audit = false, loggedIn = false;
    int logins = 0;
};

class CFormApp : public CWinApp
{
public:
    CSettingsStore* GetSettingsStore() override { return store.get(); }
    std::unique_ptr<CSettingsStore> store;
};

class ImageControlFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* source = std::getenv("OZ_SOURCE_DIR");
        oz::res::SetResourcesFolder(QString::fromLocal8Bit(source ? source : ".") + "/resources");
        oz::res::SetResourceProgram(QStringLiteral("ozmira"));
        app.store = std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(m_dir.path() + "/settings.ini"));
        SetImageFrameHost(&host);
        // Each skin colour tells its number.
        oz::toolkit::Env().skinColour = [](uint32_t n) { return COLORREF(n); };
        tmpl = new CMultiDocTemplate(129, RUNTIME_CLASS(CImagesDoc), RUNTIME_CLASS(CImageFrame),
                                     RUNTIME_CLASS(CImageView));
        app.AddDocTemplate(tmpl);
        main = new CMDIFrameWnd;
        ASSERT_TRUE(main->LoadFrame(128));
        main->MoveWindow(0, 0, 1400, 800);
        main->ShowWindow(SW_SHOW);
        app.m_pMainWnd = main;
        ASSERT_NE(tmpl->OpenDocumentFile(QString()), nullptr);
        frame = DYNAMIC_DOWNCAST(CImageFrame, main->MDIGetActive());
        ASSERT_NE(frame, nullptr);
        form = frame->GetControlForm();
        ASSERT_NE(form, nullptr);
    }
    void TearDown() override
    {
        if (main && main->GetSafeHwnd())
            main->DestroyWindow();
        SetImageFrameHost(nullptr);
        oz::toolkit::ResetEnv();
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QString());
    }
    CRect ChildRect(CWnd* child) const
    {
        CRect rc;
        child->GetWindowRect(&rc);
        form->ScreenToClient(&rc);
        return rc;
    }
    int FormHeight() const
    {
        CRect rc;
        form->GetWindowRect(&rc);
        return rc.Height();
    }
    void MoveMouse(CPoint clientPoint)
    {
        MSG msg{};
        msg.hwnd = form->GetSafeHwnd();
        msg.message = WM_MOUSEMOVE;
        CPoint pt = clientPoint;
        form->ClientToScreen(&pt);
        msg.pt = pt;
        static_cast<CWnd*>(form)->PreTranslateMessage(&msg);
    }

    QTemporaryDir m_dir;
    CFormApp app;
    CFormHost host;
    CMultiDocTemplate* tmpl = nullptr;
    CMDIFrameWnd* main = nullptr;
    CImageFrame* frame = nullptr;
    CImageControlForm* form = nullptr;
};

} // namespace

TEST_F(ImageControlFormTest, ButtonsAreStyledFromTheTemplateAndHighlightTheirPanel)
{
    for (UINT id : CImageControlForm::kButtonIds) {
        CButtonST* b = form->GetButton(id);
        ASSERT_NE(b, nullptr) << id;
        EXPECT_EQ(form->GetDlgItem(int(id)), b);
        EXPECT_TRUE(b->HasBitmap()) << "bitmap or icon of " << id;
    }
    // The workflow buttons: sized to their bitmaps, caption over the face, 2 pixels lower.
    CButtonST* exposure = form->GetButton(CImageControlForm::IDC_EXPOSURE);
    const CRect re = ChildRect(exposure);
    EXPECT_EQ(re.Size(), CSize(exposure->GetBitmapIn().Width(), exposure->GetBitmapIn().Height()));
    EXPECT_EQ(re.TopLeft(), CPoint(100, 0));
    EXPECT_TRUE(exposure->IsCaptionOverFace());
    EXPECT_EQ(exposure->GetCaptionOffset(), -2);
    EXPECT_EQ(exposure->GetColor(CButtonST::BTNST_COLOR_FG_IN), COLORREF(462));
    ASSERT_NE(exposure->GetOwnFont(), nullptr);
    EXPECT_EQ(exposure->GetOwnFont()->GetLogFont().lfHeight, -15);
    // The workflow buttons stand side by side: EXPOSURE, ANALYSIS, EDIT, PROCESSING.
    EXPECT_EQ(ChildRect(form->GetButton(CImageControlForm::IDC_ANALYSIS)).left, re.right);
    EXPECT_EQ(form->GetWorkflowEnd(), ChildRect(form->GetButton(CImageControlForm::IDC_PROCESSING)).right);
    // The file buttons: icon, left-aligned caption indented by 7, 1 pixel higher, width of the template.
    CButtonST* open = form->GetButton(CImageControlForm::IDC_OPEN);
    EXPECT_TRUE(open->IsLeftAlignedCaption());
    EXPECT_EQ(open->GetCaptionIndent(), 7);
    EXPECT_EQ(open->GetCaptionOffset(), 1);
    EXPECT_EQ(open->GetBitmapIn().Width(), 16);
    EXPECT_EQ(ChildRect(open).Width(), 87);
    EXPECT_EQ(open->GetColor(CButtonST::BTNST_COLOR_FG_OUT), COLORREF(450));
    EXPECT_NE(dynamic_cast<CTransparentButton*>(form->GetDlgItem(int(CImageControlForm::IDC_LOGIN))), nullptr);

    form->ShowButtonGroup(3);
    for (UINT id : {CImageControlForm::IDC_EXPOSURE, CImageControlForm::IDC_EDIT_PANEL, CImageControlForm::IDC_ANALYSIS,
                    CImageControlForm::IDC_PROCESSING}) {
        CButtonST* b = form->GetButton(id);
        const bool selected = id == CImageControlForm::IDC_ANALYSIS;
        EXPECT_EQ(b->GetCheck(), selected ? BST_CHECKED : BST_UNCHECKED) << id;
        EXPECT_EQ(b->GetCaptionOffset(), selected ? -2 : 1) << id;
        EXPECT_EQ(b->GetColor(CButtonST::BTNST_COLOR_FG_FOCUS), COLORREF(460)) << id;
    }
}

TEST_F(ImageControlFormTest, RecentComboAppearsOverOpenDropsDownAndClosesUp)
{
    app.store->WriteProfileString("Recent File List", "File1", "/data/a.tif");
    app.store->WriteProfileString("Recent File List", "File2", "/data/b.tif");
    CComboBox* combo = form->GetRecentCombo();
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(form->IsRecentComboVisible());
    const CRect open = ChildRect(form->GetButton(CImageControlForm::IDC_OPEN));
    const CRect rc = ChildRect(combo);
    EXPECT_EQ(rc.right, open.left - 8) << "the combo stands left of Open";

    MoveMouse(open.CenterPoint());
    EXPECT_TRUE(form->IsRecentComboVisible());
    EXPECT_EQ(form->RecentComboItems(), QStringList{"Most recently used files"});
    EXPECT_EQ(combo->GetCurSel(), 0);

    // The real drop-down loads the list once; closing without a choice puts the heading back.
    combo->ShowDropDown(TRUE);
    EXPECT_TRUE(form->HasRecentList());
    EXPECT_EQ(form->RecentComboItems(), (QStringList{"/data/a.tif", "/data/b.tif"}));
    combo->ShowDropDown(FALSE);
    EXPECT_FALSE(form->HasRecentList());
    EXPECT_EQ(form->RecentComboItems(), QStringList{"Most recently used files"});

    // Inside the hot area under Open the combo stays; elsewhere it goes.
    MoveMouse(CPoint(form->GetRecentHotRect().left + 2, form->GetRecentHotRect().bottom - 2));
    EXPECT_TRUE(form->IsRecentComboVisible());
    MoveMouse(CPoint(5, 5));
    EXPECT_FALSE(form->IsRecentComboVisible());
}

TEST_F(ImageControlFormTest, BarsStandBesideEachOtherAndTheFormForwardsToTheDisplayBar)
{
    CDlgImageInfo* info = form->GetInfoBar();
    CDlgImageDisplay* display = form->GetDisplayBar();
    ASSERT_TRUE(info && info->GetSafeHwnd());
    ASSERT_TRUE(display && display->GetSafeHwnd());
    const CRect ri = ChildRect(info);
    EXPECT_EQ(ri.TopLeft(), CPoint(222, 36));
    if (const char* out = std::getenv("OZ_CAPTURE_DIR")) {
        info->SetValues(120, 3000, 4095);
        form->GetWidget()->grab().save(QString::fromLocal8Bit(out) + QStringLiteral("/image_control_form.png"));
    }
    EXPECT_EQ(ChildRect(display).TopLeft(), CPoint(ri.Width() + 210, 36));

    form->SetDisplayMode(2, true, false, true);
    EXPECT_EQ(display->GetPalette(), 2);
    EXPECT_TRUE(display->GetClarity());
    int minimum = -1, maximum = -1;
    float gamma = 0;
    form->GetDisplayRange(minimum, maximum, gamma);
    EXPECT_FLOAT_EQ(gamma, 1.0f);

    // "More >" gives the control row its expanded height and takes it back.
    auto* more = dynamic_cast<CButton*>(display->GetDlgItem(int(CDlgImageDisplay::IDC_MORE)));
    ASSERT_NE(more, nullptr);
    more->SetCheck(BST_CHECKED);
    display->SendMessage(WM_COMMAND, MAKEWPARAM(CDlgImageDisplay::IDC_MORE, BN_CLICKED), 0);
    EXPECT_EQ(FormHeight(), 135);
    more->SetCheck(BST_UNCHECKED);
    display->SendMessage(WM_COMMAND, MAKEWPARAM(CDlgImageDisplay::IDC_MORE, BN_CLICKED), 0);
    EXPECT_EQ(FormHeight(), 106);

    // Once closed, the forwarding does nothing.
    form->CloseDisplayBar();
    EXPECT_EQ(display->GetSafeHwnd(), nullptr);
    form->SetDisplayMode(4, false, false, false);
    EXPECT_EQ(display->GetPalette(), 2);
    form->ResetDisplayBar();
    form->RedrawDisplayBar();
}

TEST_F(ImageControlFormTest, AtItsDesignWidthTheFormShowsBackgroundButtonsAndBars)
{
    // The program's own skin colours and pictures, on a form 1280 pixels wide.
    const char* source = std::getenv("OZ_SOURCE_DIR");
    auto colours = std::make_shared<oz::CColourTable>();
    colours->Load(QString::fromLocal8Bit(source ? source : ".") + "/resources/texts/ozmira.ENU.colours");
    oz::toolkit::Env().skinColour = [colours](uint32_t n) { return COLORREF(colours->ColourRef(n)); };
    ASSERT_NE(tmpl->OpenDocumentFile(QString()), nullptr);
    frame = DYNAMIC_DOWNCAST(CImageFrame, main->MDIGetActive());
    ASSERT_NE(frame, nullptr);
    form = frame->GetControlForm();
    CRect rc;
    form->GetWindowRect(&rc);
    CRect mainRect;
    main->GetWindowRect(&mainRect);
    main->MoveWindow(0, 0, mainRect.Width() + 1280 - rc.Width(), 800);
    form->GetWindowRect(&rc);
    ASSERT_EQ(rc.Width(), 1280);

    // The four workflow buttons keep the width of EXPOSURE's picture, so every
    // file and help button finds its place right of them.
    const CRect exposure = ChildRect(form->GetButton(CImageControlForm::IDC_EXPOSURE));
    EXPECT_EQ(exposure.Width(), 108);
    for (UINT id : {CImageControlForm::IDC_ANALYSIS, CImageControlForm::IDC_EDIT_PANEL, CImageControlForm::IDC_PROCESSING})
        EXPECT_EQ(ChildRect(form->GetButton(id)).Size(), exposure.Size()) << id;
    EXPECT_EQ(form->GetWorkflowEnd(), 100 + 4 * 108);
    for (UINT id : {CImageControlForm::IDC_OPEN, CImageControlForm::IDC_SAVE, CImageControlForm::IDC_PRINT,
                    CImageControlForm::IDC_SETTINGS, CImageControlForm::IDC_HELP_BUTTON}) {
        CButtonST* b = form->GetButton(id);
        EXPECT_TRUE(b->IsWindowVisible()) << id;
        EXPECT_GT(ChildRect(b).left, form->GetWorkflowEnd()) << id;
    }
    form->ShowButtonGroup(1);
    EXPECT_EQ(ChildRect(form->GetButton(CImageControlForm::IDC_EDIT_PANEL)).Size(), exposure.Size())
        << "a highlighted button keeps its size";

    // What it shows: the background picture where nothing stands, the
    // workflow pictures' rounded ends, the bars below.
    const QImage shown = oz::test::CWindowDriver::Capture(form);
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        shown.save(QString::fromLocal8Bit(out) + QStringLiteral("/image_control_form.png"));
    const QImage background(oz::res::FindResourceFile(QStringLiteral("bitmaps"), 185, QStringLiteral("png")));
    ASSERT_FALSE(background.isNull());
    // Two rows of pictures: 185 at the top, 379 below it.
    const QImage second(oz::res::FindResourceFile(QStringLiteral("bitmaps"), 379, QStringLiteral("png")));
    ASSERT_FALSE(second.isNull());
    for (const QPoint p : {QPoint(50, 10), QPoint(1270, 10)})
        EXPECT_EQ(shown.pixel(p) & 0xFFFFFF, background.pixel(p) & 0xFFFFFF) << p.x() << "," << p.y();
    const QPoint low(60, background.height() + 22);
    EXPECT_EQ(shown.pixel(low) & 0xFFFFFF, second.pixel(60, 22) & 0xFFFFFF) << "below the first row";
    const QImage plain(oz::res::FindResourceFile(QStringLiteral("bitmaps"), 142, QStringLiteral("png")));
    ASSERT_FALSE(plain.isNull());
    const CRect analysis = ChildRect(form->GetButton(CImageControlForm::IDC_ANALYSIS));
    EXPECT_EQ(shown.pixel(analysis.right - 1, analysis.top + 11) & 0xFFFFFF,
              plain.pixel(plain.width() - 1, 11) & 0xFFFFFF) << "the picture's right end";
    // The picture's face is open: the caption stands on the form's own background.
    const QPoint face(analysis.right - 6, analysis.top + 3);
    EXPECT_EQ(shown.pixel(face) & 0xFFFFFF, background.pixel(face) & 0xFFFFFF);
    const CRect bar = ChildRect(form->GetDisplayBar());
    EXPECT_TRUE(form->GetDisplayBar()->IsWindowVisible());
    EXPECT_NE(shown.pixel(bar.left + 5, bar.top + 5) & 0xFFFFFF,
              background.pixel(bar.left + 5, bar.top + 5) & 0xFFFFFF) << "the display bar is painted";
}

TEST_F(ImageControlFormTest, TheLogInControlStandsReadableOverTheBandAndAClickLogsIn)
{
    host.audit = true;
    form->UpdateLoginButton();
    ASSERT_TRUE(oz::test::CWindowDriver::Prepare(main));
    CWnd* login = form->GetDlgItem(int(CImageControlForm::IDC_LOGIN));
    ASSERT_NE(login, nullptr);
    ASSERT_TRUE(login->IsWindowVisible());
    EXPECT_EQ(login->GetWindowText(), "Log in");
    const CRect at = ChildRect(login);
    const QImage band = oz::test::CWindowDriver::Capture(form);
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        band.copy(at.left - 200, 0, 400, at.bottom + 20).save(QString::fromLocal8Bit(out) + "/login_band.png");
    // Its background is the band's own, seen just beside it on the same row.
    for (const int y : {at.top + 1, at.bottom - 2}) {
        const QRgb inside = band.pixel(at.left + 1, y), beside = band.pixel(at.left - 3, y);
        EXPECT_LE(std::abs(qGray(inside) - qGray(beside)), 8) << "row " << y;
    }
    // Not under the recent-file combo's place, which opens as the mouse passes.
    CRect overlap;
    EXPECT_FALSE(overlap.IntersectRect(at, ChildRect(form->GetRecentCombo())));

    // A click on it, the mouse coming over it first, runs the log-in.
    oz::test::CWindowDriver::Move(form, at.CenterPoint());
    oz::test::CWindowDriver::Click(form, at.CenterPoint());
    oz::test::CWindowDriver::ProcessEvents();
    EXPECT_EQ(host.logins, 1);
    EXPECT_FALSE(form->GetRecentCombo()->GetDroppedState());
    EXPECT_EQ(login->GetWindowText(), "Log out");
}

TEST_F(ImageControlFormTest, WorkflowCaptionsAndBarTitlesFitTheirPlaces)
{
    // Each workflow caption keeps clear of its picture's rounded ends.
    for (UINT id : {CImageControlForm::IDC_EXPOSURE, CImageControlForm::IDC_ANALYSIS, CImageControlForm::IDC_EDIT_PANEL,
                    CImageControlForm::IDC_PROCESSING}) {
        CButtonST* b = form->GetButton(id);
        ASSERT_NE(b, nullptr);
        ASSERT_NE(b->GetOwnFont(), nullptr);
        CRect rc;
        b->GetClientRect(&rc);
        const int width = oz::toolkit::TextWidth(*b, b->GetOwnFont()->GetLogFont(), b->GetWindowText());
        EXPECT_LE(width + 2 * 7, rc.Width()) << b->GetWindowText().toStdString();
        EXPECT_GE(std::abs(b->GetOwnFont()->GetLogFont().lfHeight), 12) << "still a caption one reads";
    }
    // The information bar's titles: "Intensity min/max" ends before the
    // gauge title, whose lines end before the gauge.
    CDlgImageInfo* info = form->GetInfoBar();
    ASSERT_NE(info, nullptr);
    // With the program's own gauge title (text 337).
    oz::toolkit::Env().loadText = [](uint32_t n) { return n == 337 ? QStringLiteral("Image\r dynamic") : QString(); };
    info->DestroyWindow();
    ASSERT_TRUE(info->CreateBar(form));
    ASSERT_EQ(info->GetDlgItem(int(CDlgImageInfo::IDC_GAUGE_TITLE))->GetWindowText(), "Image\r dynamic");
    auto textEnd = [info](UINT id) {
        CWnd* label = info->GetDlgItem(int(id));
        CRect rc;
        label->GetWindowRect(&rc);
        info->ScreenToClient(&rc);
        return std::pair<CRect, int>(rc, rc.left + oz::toolkit::TextWidth(*label, label->GetFont()->GetLogFont(),
                                                                          label->GetWindowText()));
    };
    const auto [title, titleEnd] = textEnd(CDlgImageInfo::IDC_TITLE);
    const auto [gaugeTitle, gaugeTitleEnd] = textEnd(CDlgImageInfo::IDC_GAUGE_TITLE);
    EXPECT_LE(titleEnd + CDlgImageInfo::kTitleGap, gaugeTitle.left);
    EXPECT_LE(gaugeTitleEnd + CDlgImageInfo::kTitleGap, CDlgImageInfo::kGaugeX);
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        oz::test::CWindowDriver::SaveCapture(form, QString::fromLocal8Bit(out) + "/control_form.png");
}

// The information and display bars as the program shows them (its own texts
// and skin colours) for an 8-bit, a 12-bit, a 16-bit and a colour image: the
// depth line names each grey image's own range, a colour image has none.
TEST_F(ImageControlFormTest, BarsShowEachImagesDepthAndRange)
{
    const char* source = std::getenv("OZ_SOURCE_DIR");
    oz::toolkit::ResetEnv();
    oz::SetTextsFolder(QString::fromLocal8Bit(source ? source : ".") + QStringLiteral("/resources/texts"));
    // A window of its own, made with those texts and colours.
    ASSERT_NE(tmpl->OpenDocumentFile(QString()), nullptr);
    frame = DYNAMIC_DOWNCAST(CImageFrame, main->MDIGetActive());
    ASSERT_NE(frame, nullptr);
    form = frame->GetControlForm();
    auto* doc = DYNAMIC_DOWNCAST(CImagesDoc, frame->GetActiveDocument());
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(oz::test::CWindowDriver::Prepare(main));
    const QString colourFile = m_dir.path() + QStringLiteral("/colour.bmp");
    {
        QImage colour(320, 200, QImage::Format_RGB888);
        for (int y = 0; y < colour.height(); ++y)
            for (int x = 0; x < colour.width(); ++x)
                colour.setPixel(x, y, qRgb(x * 255 / 319, y * 255 / 199, 128));
        ASSERT_TRUE(colour.save(colourFile));
    }
    const struct
    {
        int depth;   // 0: the colour picture
        const char* name;
        const char* line;
    } cases[] = {{8, "8bit", "8 bit image 0 to 255 grey levels"},
                 {12, "12bit", "12 bit image 0 to 4095 grey levels"},
                 {16, "16bit", "16 bit image 0 to 65535 grey levels"},
                 {0, "colour", ""}};
    for (const auto& c : cases) {
        if (c.depth) {
            ASSERT_TRUE(doc->CreateCurrentBlank(320, 200, c.depth)) << c.name;
            // A ramp over the middle half of the image's scale.
            CBaseDib* pixels = doc->GetCurrentImage()->GetDib()->GetImage();
            ASSERT_NE(pixels, nullptr);
            const int full = (1 << c.depth) - 1;
            const int bytes = pixels->GetBitCount() / 8;
            const int stride = (320 * pixels->GetBitCount() + 31) / 32 * 4;
            uint8_t* dib = pixels->LockBits();
            ASSERT_NE(dib, nullptr);
            uint8_t* bits = FindDIBBits(dib);
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 320; ++x)
                    pixels->SetPixelValue(bits + y * stride + x * bytes, bytes, full / 4 + full / 2 * x / 319);
            pixels->Unlock();
            doc->RebuildCurrentDisplay(false);
            doc->GetCurrentImage()->SetFrameComplete(1);
        } else {
            bool paletteLoaded = false;
            ASSERT_TRUE(doc->GetCurrentImage()->OpenFile(colourFile, paletteLoaded));
        }
        form->SetDisplayImage(doc, true, true, true);
        oz::test::CWindowDriver::ProcessEvents(100);
        EXPECT_EQ(form->GetInfoBar()->GetDlgItemText(CDlgImageInfo::IDC_DEPTH).toStdString(), c.line) << c.name;
        if (const char* out = std::getenv("OZ_SCREENSHOTS")) {
            const QImage shown = oz::test::CWindowDriver::Capture(form);
            const CRect info = ChildRect(form->GetInfoBar()), display = ChildRect(form->GetDisplayBar());
            shown.copy(QRect(QPoint(info.left, info.top), QPoint(display.right, std::max(info.bottom, display.bottom))))
                .save(QString::fromLocal8Bit(out) + QStringLiteral("/bars_%1.png").arg(QLatin1String(c.name)));
        }
    }
    oz::SetTextsFolder(QString());
}
