// A user works on an exposed image with the acquisition program as it runs
// (simulated camera and cabinet, a fresh home folder): turns and mirrors it
// and takes both back, looks at the print preview and prints (to a PDF
// file), and sends the image to the analysis program on both routes (its
// command line and the clipboard record). The requests go to the image
// window as its panels' buttons and the main menu send them. Captures of each
// step are written where OZ_SCREENSHOTS points.
#include "acquisition/Program.h"
#include "acquisition/tests/ExposureSupport.h"
#include "acquisition/tests/ImageWindowSupport.h"
#include "acquisition/tests/SessionSupport.h"

#include "acquisition/app/MainFrame.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/document/StaticImgView.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/records/DataExchange.h"
#include "platform/testing/PdfPrinter.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/DocView.h"
#include "platform/ui/PrintPreview.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>

#include <gtest/gtest.h>

using oz::test::CWindowDriver;
using oz::test::session::CRecordingBoxes;
using oz::test::session::SImageWindow;
using oz::test::session::WaitUntil;

namespace {

// Records the programs the acquisition program starts, starting none.
class CRecordingStarter : public oz::IProgramStarter
{
public:
    bool Start(const oz::CProgramStart& start, int64_t* pid) override
    {
        started.push_back(start);
        if (pid)
            *pid = 0;
        return true;
    }
    std::vector<oz::CProgramStart> started;
};

struct CViewSession : SImageWindow
{
    CRecordingBoxes& boxes;
    CRecordingStarter& starter;
    QString pdfPath;


    // Width, height and every pixel of the current image.
    std::vector<int> Pixels()
    {
        const CBaseDib* image = Doc()->GetCurrentImage()->GetDib()->GetImage();
        std::vector<int> out{image->GetWidth(), image->GetHeight()};
        for (int y = 0; y < image->GetHeight(); ++y)
            for (int x = 0; x < image->GetWidth(); ++x)
                out.push_back(image->GetPixel(x, y));
        return out;
    }
    void Process(int code, LPARAM value = 0)
    {
        View()->SendMessage(WM_VIEW_PROCESSING, WPARAM(code), value);
        CWindowDriver::ProcessEvents(200);
    }

    void Run()
    {
        ASSERT_NO_FATAL_FAILURE(WaitForImageWindow());

        // 1. One exposure.
        CPhotoDlg* photo = oz::test::session::OpenExposurePanel(*Frame(), 10);
        ASSERT_NE(photo, nullptr);
        oz::test::session::Expose([this] { return View(); }, *photo, boxes);
        if (::testing::Test::HasFatalFailure())
            return;
        CImageDoc* image = Doc()->GetCurrentImage();
        ASSERT_NE(image, nullptr);

        // 2. Turned a quarter, mirrored; both taken back one at a time, each
        // undo gives exactly the image before its operation.
        const std::vector<int> original = Pixels();
        ASSERT_NE(original[0], original[1]) << "a turn must show in the size";
        Process(0);
        const std::vector<int> turned = Pixels();
        EXPECT_EQ(turned[0], original[1]);
        EXPECT_EQ(turned[1], original[0]);
        Process(2);
        EXPECT_NE(Pixels(), turned);
        EXPECT_EQ(image->GetOperations().GetCount(), 2);
        oz::test::session::Shot(Main(), "view_", "1_turned_and_mirrored");
        Process(8, 1);
        EXPECT_EQ(Pixels(), turned);
        Process(8, 1);
        EXPECT_EQ(Pixels(), original);
        EXPECT_EQ(image->GetOperations().GetCount(), 0);

        // 3. The print preview keeps the view's zoom and fitting; then File,
        // Print writes one page.
        CStaticImgView* control = View()->GetImageControl();
        ASSERT_NE(control, nullptr);
        const bool fitted = control->IsFitToWindow();
        const double zoom = control->GetZoom();
        View()->SendMessage(WM_VIEW_COMMAND, 2, 0);
        ASSERT_TRUE(WaitUntil([] { return CPreviewView::Active() != nullptr; }, 10000)) << boxes.Listed();
        CWindowDriver::ProcessEvents(500);
        CPreviewView* preview = CPreviewView::Active();
        oz::test::session::Shot(preview, "view_", "2_print_preview");
        EXPECT_FALSE(preview->GetPagePicture().isNull());
        preview->ClosePreview();
        CWindowDriver::ProcessEvents(300);
        EXPECT_EQ(control->IsFitToWindow(), fitted);
        EXPECT_DOUBLE_EQ(control->GetZoom(), zoom);
        Main()->SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
        ASSERT_TRUE(WaitUntil([&] { return QFileInfo(pdfPath).size() > 0; }, 20000)) << boxes.Listed();

        // 4. To the analysis program: the command line with the image in a
        // temporary file, then the clipboard record.
        View()->SendMessage(WM_VIEW_COMMAND, 19, 0);
        ASSERT_EQ(starter.started.size(), 1u) << boxes.Listed();
        const QStringList& arguments = starter.started[0].arguments;
        ASSERT_EQ(arguments.size(), 12);
        EXPECT_TRUE(QFileInfo::exists(arguments[2].mid(1))) << arguments[2].toStdString();
        EXPECT_EQ(arguments[3], "/0");
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->clear();
        View()->SendMessage(WM_VIEW_COMMAND, 19, 50);
        EXPECT_TRUE(CKDDataExchange(0).IsAvailable()) << "the hand-over record is on the clipboard";
        // No analysis program runs in this session (the starter only records):
        // Send starts one, which takes the image from the clipboard.
        ASSERT_EQ(starter.started.size(), 2u);
        EXPECT_EQ(starter.started[1].arguments.size(), 12);
    }
};

} // namespace

TEST(OzmiraViewSession, ProcessingUndoPrintingAndHandOver)
{
    auto starter = std::make_shared<CRecordingStarter>();
    auto previousStarter = oz::InstallProgramStarter(starter);
    std::shared_ptr<oz::test::CPdfPrinter> printer;
    std::shared_ptr<oz::IPrinterService> previousPrinter;
    QString pdf;
    oz::test::session::SSessionOptions options;
    options.beforeStart = [&](const QString& home) {
        pdf = home + QStringLiteral("/printed.pdf");
        printer = std::make_shared<oz::test::CPdfPrinter>(pdf);
        previousPrinter = oz::InstallPrinterService(printer);
    };
    oz::test::session::RunSession(
        [&](oz::test::session::SSession& s) {
            CViewSession session{{s.app}, s.boxes, *starter, pdf};
            session.Run();
        },
        options);
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(printer->pages, 1);
    EXPECT_TRUE(printer->written);
    oz::InstallPrinterService(previousPrinter);
    oz::InstallProgramStarter(previousStarter);
}

