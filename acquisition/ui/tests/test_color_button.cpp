// The colour button: what its parent hears when the popup opens, chooses,
// cancels or hovers, and what it draws.
#include "acquisition/ui/ColorButton.h"
#include "acquisition/ui/ColourPopup.h"
#include "acquisition/ui/tests/ToolkitTestSupport.h"
#include "platform/gdi/SystemTables.h"
#include "platform/testing/CommonDialogDoubles.h"
#include "platform/testing/WindowDriver.h"

#include <gtest/gtest.h>

using oz::test::CWindowDriver;

namespace {

class CParent : public CWnd
{
public:
    std::vector<std::pair<UINT, COLORREF>> heard;   // message, wParam
    std::vector<int> commands;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message >= WM_USER + 1001 && message <= WM_USER + 1005) {
            EXPECT_EQ(lParam, 5);   // the button's id
            heard.emplace_back(message, COLORREF(wParam));
        }
        if (message == WM_COMMAND)
            commands.push_back(HIWORD(wParam));
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

struct ColorButtonTest : ::testing::Test
{
    CParent parent;
    CColorButton button;
    void SetUp() override
    {
        ASSERT_TRUE(parent.CreateEx(0, QStringLiteral("P"), QString(), WS_POPUP | WS_VISIBLE, 100, 100, 200, 100, nullptr, 0));
        ASSERT_TRUE(button.Create(QString(), WS_CHILD | WS_VISIBLE, CRect(10, 10, 70, 34), &parent, 5));
        CWindowDriver::Prepare(&parent);
    }
    void TearDown() override { parent.DestroyWindow(); }
    CColourPopup* Popup() const
    {
        for (CWnd* w : CWnd::TopLevelWindows())
            if (auto* p = dynamic_cast<CColourPopup*>(w))
                return p;
        return nullptr;
    }
};

constexpr UINT kChanged = WM_USER + 1001, kDrop = WM_USER + 1002, kClose = WM_USER + 1003, kEnd = WM_USER + 1004,
               kCancel = WM_USER + 1005;

} // namespace

TEST_F(ColorButtonTest, MessageSequencesOfChoosingCancellingAndHovering)
{
    EXPECT_EQ(button.GetColor(), CColorButton::kAutomatic);
    // A click opens the popup under the button; the parent hears 2026 (the click stays with the button).
    CWindowDriver::Click(&button, CPoint(20, 10));
    CColourPopup* popup = Popup();
    ASSERT_TRUE(popup);
    EXPECT_TRUE(button.IsPopupActive());
    CRect pr, br;
    popup->GetWindowRect(&pr);
    button.GetWindowRect(&br);
    EXPECT_EQ(pr.TopLeft(), CPoint(br.left, br.bottom));
    // Hovering a cell: 2025 with its colour, the button keeps its own.
    popup->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(CColourPopup::kMargin + 1, CColourPopup::kMargin + CColourPopup::kTextRow + 1));
    EXPECT_EQ(button.GetColor(), CColorButton::kAutomatic);
    popup->Choose(16);   // red
    const COLORREF red = CColourPopup::GridColour(16);
    EXPECT_FALSE(Popup());
    EXPECT_FALSE(button.IsPopupActive());
    EXPECT_EQ(button.GetColor(), red);
    using Seq = std::vector<std::pair<UINT, COLORREF>>;
    EXPECT_EQ(parent.heard, (Seq{{kDrop, CColorButton::kAutomatic}, {kChanged, CColourPopup::GridColour(0)},
                                 {kClose, red}, {kEnd, red}, {kChanged, red}}));
    // The same colour again: 2027 and 2028, no 2025.
    parent.heard.clear();
    CWindowDriver::Click(&button, CPoint(20, 10));
    Popup()->Choose(16);
    EXPECT_EQ(parent.heard, (Seq{{kDrop, red}, {kClose, red}, {kEnd, red}}));
    // Cancelled: 2027 and 2029, the colour the popup passed back.
    parent.heard.clear();
    CWindowDriver::Click(&button, CPoint(20, 10));
    Popup()->Cancel();
    EXPECT_EQ(parent.heard, (Seq{{kDrop, red}, {kClose, red}, {kCancel, red}}));
    EXPECT_EQ(button.GetColor(), red);
}

TEST_F(ColorButtonTest, MoreColoursAsksTheColourDialog)
{
    auto dialogs = std::make_shared<oz::test::CScriptedCommonDialogs>();
    oz::CScopedService<oz::ICommonDialogService> scope(dialogs);
    dialogs->colours.emplace_back(RGB(1, 2, 3));
    CWindowDriver::Click(&button, CPoint(20, 10));
    Popup()->Choose(-3);
    EXPECT_EQ(dialogs->colourRequests, 1);
    EXPECT_EQ(button.GetColor(), RGB(1, 2, 3));
    CWindowDriver::Click(&button, CPoint(20, 10));
    Popup()->Choose(-3);   // the dialog cancelled: the colour stays
    EXPECT_EQ(button.GetColor(), RGB(1, 2, 3));
    EXPECT_EQ(parent.heard.back().first, kCancel);
}

TEST_F(ColorButtonTest, SwatchArrowAndThePressedLookWhileOpen)
{
    const COLORREF workspace = GetSysColor(COLOR_APPWORKSPACE);
    QImage image = CWindowDriver::Capture(&button);
    oz::test::SaveScreenshot(image, QStringLiteral("colour_button"));
    // Content: 60 x 24 shrunk by 8 and 4: (8, 4) - (52, 20); arrow tip at c = 51.
    EXPECT_EQ(oz::test::PixelAt(image, 20, 12), ColorRefToRgb(workspace) & 0xFFFFFFu);
    EXPECT_EQ(oz::test::PixelAt(image, 8, 4), 0x000000u);      // the swatch's frame
    EXPECT_EQ(oz::test::PixelAt(image, 49, 11), 0x000000u);    // the arrow
    button.SetColor(RGB(0, 128, 0));
    image = CWindowDriver::Capture(&button);
    EXPECT_EQ(oz::test::PixelAt(image, 20, 12), 0x008000u);
    CWindowDriver::Click(&button, CPoint(20, 10));
    image = CWindowDriver::Capture(&button);
    EXPECT_EQ(oz::test::PixelAt(image, 9, 5), 0x000000u);      // moved one pixel right and down
    oz::test::SaveScreenshot(image, QStringLiteral("colour_button_open"));
    Popup()->Cancel();
    button.EnableWindow(FALSE);
    image = CWindowDriver::Capture(&button);
    EXPECT_NE(oz::test::PixelAt(image, 20, 12), 0x008000u);    // no swatch when disabled
}

TEST_F(ColorButtonTest, NewButtonMatchesItsGoldenPicture)
{
    const char* data = std::getenv("OZ_TEST_DATA");
    const QString folder = data ? QString::fromLocal8Bit(data) : oz::test::SourceDir() + QStringLiteral("/acquisition/ui/tests/data");
    const QImage golden(folder + QStringLiteral("/colour_button.png"));
    ASSERT_FALSE(golden.isNull());
    const QImage image = CWindowDriver::Capture(&button).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.size(), golden.size());
    EXPECT_EQ(image, golden.convertToFormat(QImage::Format_RGB32));
}
