#pragma once
// The analysis program run inside a test as a user meets it: a fresh home,
// every message box kept (and answered by its text number), the file dialogs
// answered by the script, the program closed through its main window at the
// end (closed hard when it does not go within the patience). What the
// journeys and the session tests of the analysis program share.
#include "acquisition/tests/SessionSupport.h"

#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/shell/ImageView.h"
#include "analysis/shell/MainFrame.h"
#include "analysis/shell/Program.h"
#include "analysis/shell/SelectFunction.h"
#include "analysis/shell/StaticImgView.h"
#include "analysis/workspace/FunctionDialog.h"
#include "analysis/workspace/FunctionsFormView.h"
#include "platform/services/Services.h"
#include "platform/testing/CommonDialogDoubles.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace lanixtest {

// Closes the program through its main window; one that is still there after
// the patience is destroyed (closedHard).
inline void CloseProgram(lanix::CGelmoraApp& app, bool& closedHard)
{
    CWnd* main = app.GetMainFrame();
    if (!main)
        return;
    const HWND handle = main->m_hWnd;
    main->PostMessage(WM_CLOSE);
    QTimer::singleShot(oz::test::session::kPatienceMs, qApp, [handle, &closedHard] {
        if (CWnd* still = CWnd::FromHandle(handle)) {
            closedHard = true;
            still->DestroyWindow();
        }
    });
}

// A click in the middle of the window.
inline void ClickCentre(CWnd* wnd)
{
    ASSERT_NE(wnd, nullptr);
    CRect r;
    wnd->GetClientRect(&r);
    oz::test::CWindowDriver::Click(wnd, r.CenterPoint());
    oz::test::CWindowDriver::ProcessEvents(50);
}

// Replaces the text of an edit as a user does: a click in it, the old text
// taken away with the keys, the new text typed.
inline void TypeInto(CWnd* edit, const QString& text)
{
    using oz::test::CWindowDriver;
    ASSERT_NE(edit, nullptr);
    ClickCentre(edit);
    CWindowDriver::Key(edit, Qt::Key_End);
    for (int i = 0; i < 600 && !edit->GetWindowText().isEmpty(); ++i)
        CWindowDriver::Key(edit, Qt::Key_Backspace);
    CWindowDriver::Type(edit, text);
    CWindowDriver::ProcessEvents(20);
}

// The folder a journey's screenshots go to: where OZ_JOURNEY_SHOTS (or
// OZ_SCREENSHOTS) points, else the fallback.
inline QString ShotFolder(const QString& fallback)
{
    for (const char* name : {"OZ_JOURNEY_SHOTS", "OZ_SCREENSHOTS"})
        if (const QByteArray v = qgetenv(name); !v.isEmpty())
            return QString::fromLocal8Bit(v);
    return fallback;
}

// The client point of the image control that shows the image pixel (x, y):
// the middle of the pixel's block when it is zoomed up.
inline CPoint ImageToClient(lanix::CStaticImgView& control, int x, int y)
{
    CRect client;
    control.GetClientRect(&client);
    CPoint at(-1, -1);
    for (int cx = 0; cx < client.right && at.x < 0; ++cx) {
        POINT p{cx, 0};
        control.ClientToImage(p);
        if (p.x >= x)
            at.x = cx;
    }
    for (int cy = 0; cy < client.bottom && at.y < 0; ++cy) {
        POINT p{0, cy};
        control.ClientToImage(p);
        if (p.y >= y)
            at.y = cy;
    }
    double zx = 1, zy = 1;
    control.GetZoomFactors(zx, zy);
    return CPoint(at.x + int(zx / 2), at.y + int(zy / 2));
}

// The image pixels of a width x height image that the control shows in the
// colour (zoom 1: one screen pixel per image pixel).
inline std::set<std::pair<int, int>> PixelsShownIn(lanix::CStaticImgView& control, COLORREF colour, int width, int height)
{
    using oz::test::CWindowDriver;
    CWindowDriver::ProcessEvents(50);
    const QImage picture = CWindowDriver::Capture(&control);
    const CPoint origin = ImageToClient(control, 0, 0);
    const uint32_t want = (uint32_t(GetRValue(colour)) << 16) | (uint32_t(GetGValue(colour)) << 8) | GetBValue(colour);
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int px = origin.x + x, py = origin.y + y;
            if (px < picture.width() && py < picture.height() && (oz::test::PixelAt(picture, px, py) & 0xFFFFFFu) == want)
                out.insert({x, y});
        }
    return out;
}

// On the program's window filling 1280 x 1024, then 1024 x 768: each page
// of the panel's two first tabs reached by its step button, and every
// button it shows whole inside the page (clear of its right edge) and
// inside the panel, at least minButtons of them on each screen. Captures of
// each page go to the journey's folder.
inline void ExpectEveryPageButtonWhole(CWnd* main, lanix::CFunctionsFormView* panel, const char* journey,
                                       int minButtons = 10)
{
    ASSERT_NE(panel, nullptr);
    struct SScreen
    {
        int width, height;
    };
    for (const SScreen screen : {SScreen{1280, 1024}, SScreen{1024, 768}}) {
        main->MoveWindow(0, 0, screen.width, screen.height);
        oz::test::CWindowDriver::ProcessEvents(300);
        const std::string at = std::to_string(screen.width) + "x" + std::to_string(screen.height);
        int checked = 0;
        for (const int tab : {0, 1})
            for (size_t step = 0; step < 3; ++step) {
                oz::test::CWindowDriver::Click(&panel->m_tab, panel->m_tab.ItemRect(tab).CenterPoint());
                oz::test::CWindowDriver::ProcessEvents(200);
                CButtonST& stepButton = panel->m_stepButtons[step];
                if (!stepButton.IsWindowVisible())
                    continue;
                ClickCentre(&stepButton);
                oz::test::CWindowDriver::ProcessEvents(300);
                const std::string where = at + " tab " + std::to_string(tab) + " step " + std::to_string(step);
                oz::test::session::JourneyShot(main, journey, ("page " + where).c_str());
                CRect panelRect;
                panel->GetClientRect(&panelRect);
                panel->ClientToScreen(&panelRect);
                for (int slot = 0; slot < lanix::CFunctionsFormView::kSlotCount; ++slot) {
                    lanix::CFunctionDialog* page = panel->GetPage(slot);
                    if (!page || !page->IsWindowVisible())
                        continue;
                    CRect pageRect;
                    page->GetWindowRect(&pageRect);
                    for (CWnd* child : page->Children()) {
                        if (!child->IsWindowVisible() || !dynamic_cast<CButton*>(child))
                            continue;
                        CRect r;
                        child->GetWindowRect(&r);
                        const std::string name = where + ", button " + std::to_string(child->GetDlgCtrlID()) +
                                                 " \"" + child->GetWindowText().toStdString() + "\"";
                        EXPECT_GT(pageRect.right, r.right) << name << " reaches the page's right edge";
                        EXPECT_GE(r.left, pageRect.left) << name;
                        EXPECT_GE(pageRect.bottom, r.bottom) << name << " is cut at the bottom";
                        EXPECT_GT(panelRect.right, r.right) << name << " is cut by the panel";
                        ++checked;
                    }
                }
            }
        EXPECT_GE(checked, minButtons) << "buttons seen at " << at;
    }
}

// The desktop's opening of a file: kept, nothing started.
class CKeptStarts : public oz::IProgramStarter
{
public:
    bool Start(const oz::CProgramStart& start, int64_t*) override
    {
        started.push_back(start);
        return true;
    }
    std::vector<oz::CProgramStart> started;
};

// The switches of a plain start: no audit folder, no image, 16 bits.
inline QStringList PlainStart(const QString& maxGrey = QStringLiteral("-65535"))
{
    return {"-Lanix", "-", "-", "-0", "-0", "-0", maxGrey, "-1"};
}

// The fixture: the fresh home, the boxes (answers by text number), the
// scripted file dialogs and the program's main window while it runs.
class CLanixJourney : public ::testing::Test
{
protected:
    explicit CLanixJourney(std::map<int, int> answers = {})
        : boxes(std::make_shared<oz::test::session::CRecordingBoxes>(std::move(answers)))
    {
    }
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        oz::test::session::UseFreshHome(home.path());
        previousBoxes = oz::InstallMessageBoxService(boxes);
        previousDialogs = oz::InstallCommonDialogService(dialogs);
    }
    void TearDown() override
    {
        oz::InstallCommonDialogService(previousDialogs);
        oz::InstallMessageBoxService(previousBoxes);
        SetFoldersRoot(QString());
    }
    // Runs the program with its switches, session playing the user once it
    // has started, then closes it; fails when the session stopped early or
    // the program had to be closed hard. Gives the program's exit code.
    int RunProgram(const QStringList& switches, const std::function<void(lanix::CGelmoraApp&)>& session)
    {
        bool ran = false;
        closedHard = false;
        const int exitCode = lanix::RunLanix(*qApp, switches, [&](lanix::CGelmoraApp& app) {
            main = app.GetMainFrame();
            session(app);
            ran = !::testing::Test::HasFatalFailure();
            CloseProgram(app, closedHard);
        });
        EXPECT_TRUE(ran);
        EXPECT_FALSE(closedHard) << "the program closed" << boxes->Listed();
        return exitCode;
    }
    // A plain start that ends well.
    void Run(const std::function<void(lanix::CGelmoraApp&)>& session)
    {
        EXPECT_EQ(RunProgram(PlainStart(), session), 0);
    }

    CMDIChildWnd* Active() { return main ? main->MDIGetActive() : nullptr; }
    lanix::CImageDoc* Doc() { return Active() ? dynamic_cast<lanix::CImageDoc*>(Active()->GetActiveDocument()) : nullptr; }
    lanix::CImageView* PlainView() { return Active() ? dynamic_cast<lanix::CImageView*>(Active()->GetActiveView()) : nullptr; }

    // File > Open on the file (chosen in the scripted file dialog), then the
    // button of the function selection the opened image shows; what names
    // the image in the failures.
    void OpenAndChoose(const QString& file, int button, const char* what)
    {
        using oz::test::CWindowDriver;
        using oz::test::session::WaitUntil;
        dialogs->ChooseFile(file);
        ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("File"), QStringLiteral("Open...")}));
        ASSERT_TRUE(WaitUntil([&] { return PlainView() != nullptr; })) << what << " opens" << boxes->Listed();
        lanix::CSelectFunction* select = PlainView()->GetSelectFunction();
        ASSERT_NE(select, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return select->IsWindowVisible() != FALSE; }));
        ASSERT_NO_FATAL_FAILURE(oz::test::session::ClickButton(select->GetDlgItem(button)));
    }

    QTemporaryDir home;
    std::shared_ptr<oz::test::session::CRecordingBoxes> boxes;
    std::shared_ptr<oz::test::CScriptedCommonDialogs> dialogs = std::make_shared<oz::test::CScriptedCommonDialogs>();
    std::shared_ptr<oz::IMessageBoxService> previousBoxes;
    std::shared_ptr<oz::ICommonDialogService> previousDialogs;
    lanix::CMainFrame* main = nullptr;
    bool closedHard = false;
};

} // namespace lanixtest
