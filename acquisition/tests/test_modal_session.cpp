// Every modal window a user of the acquisition program meets over its main
// window, one after the other on the running program: the settings window
// (and the prompt before it), the file dialog of File > Open, the choice of
// images of Multiple views (made without a parent), the exposure-time dialog of the automatic exposure, and the automatic
// exposure's box "The image is already saturated..." as the view shows it.
// Each is modal to the toolkit, belongs to the main window, stands on top
// on the screen (also after the main window came forward) and leaves the
// main window deaf to clicks; each is left with Escape. The boxes are the
// real ones on the screen, not the session's recording service.
#include "acquisition/tests/SessionSupport.h"

#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImageViewAcquisitionUtil.h"
#include "platform/testing/ModalCheck.h"

#include <functional>

#include <gtest/gtest.h>

using oz::test::WalkModalPath;

namespace {

// The number of the box "The image is already saturated. Please try a
// shorter test exposure time."
constexpr uint32_t kSaturatedTestBox = 293;

void Post(std::function<void()> run)
{
    QTimer::singleShot(0, qApp, std::move(run));
}

} // namespace

TEST(OzmiraModalSession, EveryModalWindowIsModalToTheMainWindowAndOnTop)
{
    oz::test::session::RunSession([](oz::test::session::SSession& s) {
        CFrameWnd* main = s.app.GetMainFrame();
        ASSERT_NE(main, nullptr);
        // The boxes go to the screen for this walk.
        auto recording = oz::InstallMessageBoxService(nullptr);
        struct Row
        {
            const char* what;
            std::function<void()> open;
        };
        const Row rows[] = {
            {"Settings (the menu's command)", [&] { main->PostMessage(WM_COMMAND, 32772, 0); }},
            {"File > Open: the file dialog", [&] { main->PostMessage(WM_COMMAND, ID_FILE_OPEN, 0); }},
            {"Multiple views: the choice of images (a dialog made without a parent)",
             [&] { main->PostMessage(WM_COMMAND, 32773, 0); }},
            {"the exposure-time dialog of the automatic exposure",
             [&] {
                 Post([&] {
                     if (CImageView* view = s.app.GetActiveImageView()) {
                         int32_t ms = 1000;
                         view->ModifyExposureTime(ms);
                     }
                 });
             }},
            {"the automatic exposure's saturated test image box",
             [&] { Post([] { oz::acqview::BoxText(kSaturatedTestBox); }); }},
        };
        for (const Row& row : rows)
            EXPECT_EQ(WalkModalPath(*main, row.open), "") << row.what;
        oz::InstallMessageBoxService(recording);
    });
}
