// The channel chooser's rows, captions and OK by mode, and the image
// catalogue list's rows.
#include "acquisition/processing/DlgChanelSelection.h"
#include "acquisition/processing/ListImageView.h"
#include "acquisition/ui/Grid.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "platform/resources/Resources.h"
#include "platform/testing/WindowDriver.h"
#include "platform/texts/StringTable.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogDefs.h"

#include <QTimer>

#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

namespace {

// Sets up what the choosers need from the process: a resource folder, a text loader and a visible
// owner window. The folder, program name and toolkit environment are global, so TearDown resets
// them; otherwise they would leak into the next test.
class Choosers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without OZ_SOURCE_DIR the resources are looked up under the current directory.
        const char* src = std::getenv("OZ_SOURCE_DIR");
        const QString root = QString::fromLocal8Bit(src ? src : ".");
        oz::res::SetResourcesFolder(root + QStringLiteral("/resources"));
        oz::res::SetResourceProgram(QStringLiteral("ozmira"));
        auto texts = std::make_shared<oz::CStringTable>();
        texts->Load(root + QStringLiteral("/resources/texts/ozmira.ENU.texts"));
        // The lambda holds a share of the table, which keeps the texts alive after SetUp returns,
        // until ResetEnv drops the function.
        oz::toolkit::Env().loadText = [texts](uint32_t n) { return texts->Text(n); };
        // A fatal failure here makes gtest skip the test body, so the tests can use the owner
        // without checking it.
        ASSERT_TRUE(owner.CreateEx(0, QString(), QStringLiteral("owner"), WS_OVERLAPPED | WS_VISIBLE,
                                   CRect(0, 0, 600, 500), nullptr, 0));
    }
    void TearDown() override
    {
        owner.DestroyWindow();
        oz::toolkit::ResetEnv();
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QString());
    }
    // Runs the chooser; `act` runs inside its modal loop.
    INT_PTR Run(CDlgChanelSelection& dlg, std::function<void(CDlgChanelSelection&)> act)
    {
        // DoModal blocks, so the action is queued first and fires once the modal loop handles
        // events. Holding dlg by reference works because it outlives that loop. The action has to
        // close the dialog, or DoModal does not return.
        QTimer::singleShot(0, [&dlg, act] { act(dlg); });
        return dlg.DoModal();
    }
    static QStringList Rows(CDlgChanelSelection& dlg)
    {
        QStringList out;
        // If the control is missing or is not a combo box the result is empty, and the caller's
        // comparison of rows fails instead of the test crashing.
        if (auto* list = dynamic_cast<CComboBox*>(dlg.GetDlgItem(CDlgChanelSelection::IDC_CHANNELS)))
            for (int i = 0; i < list->GetCount(); ++i) {
                QString text;
                list->GetLBText(i, text);
                out << text;
            }
        return out;
    }
    oz::test::WindowRecorder owner;
};

} // namespace

TEST_F(Choosers, ChannelChooserRowsCaptionsAndOkByMode)
{
    struct Case
    {
        uint8_t mode;
        QStringList rows;
        QString caption;
        bool okAtOpening;
    } cases[] = {
        {0, {"Red", "Green", "Blue"}, "Select color channel", false},
        {1, {"Sample", "Signal"}, "Select Sample/Signal", true},
        {2, {"Source 1", "Source 2", "Target"}, "Source(s)/Target", false},
        {3, {"Blot marker", "Optional image", "Blot signal"}, "Signal/Marker", false},
        {4, {"Image 1", "Image 2", "Image 3", "Image 4"}, "Select image", true},
    };
    for (const Case& c : cases) {
        CDlgChanelSelection dlg(c.mode, &owner);
        QStringList rows;
        QString caption;
        bool ok = false;
        // Rows, caption and the OK state are copied out inside the modal loop, while the dialog's
        // controls exist, and compared after it has closed with Cancel.
        const INT_PTR result = Run(dlg, [&](CDlgChanelSelection& d) {
            rows = Rows(d);
            caption = d.GetWindowText();
            ok = d.GetDlgItem(IDOK)->IsWindowEnabled();
            d.SendMessage(WM_COMMAND, IDCANCEL, 0);
        });
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(rows, c.rows) << int(c.mode);
        EXPECT_EQ(caption, c.caption) << int(c.mode);
        EXPECT_EQ(ok, c.okAtOpening) << int(c.mode);
        EXPECT_EQ(dlg.GetChoice(), -1) << "Cancel leaves nothing chosen";
    }
    // Mode 1: OK without a choice returns -1; choosing a row ends with OK at once.
    CDlgChanelSelection sample(1, &owner);
    EXPECT_EQ(Run(sample, [](CDlgChanelSelection& d) { d.SendMessage(WM_COMMAND, IDOK, 0); }), IDOK);
    EXPECT_EQ(sample.GetChoice(), -1);
    CDlgChanelSelection blot(3, &owner);
    EXPECT_EQ(Run(blot,
                  [](CDlgChanelSelection& d) {
                      auto* list = dynamic_cast<CComboBox*>(d.GetDlgItem(CDlgChanelSelection::IDC_CHANNELS));
                      // SetCurSel changes the selection without a notification, so the
                      // CBN_SELCHANGE that a user's choice would cause is sent by hand. That
                      // message alone has to end the dialog with IDOK.
                      list->SetCurSel(2);
                      d.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgChanelSelection::IDC_CHANNELS, CBN_SELCHANGE),
                                    LPARAM(list->GetSafeHwnd()));
                  }),
              IDOK);
    EXPECT_EQ(blot.GetChoice(), 2);
}

TEST_F(Choosers, CatalogueListRowsAndPicturePlace)
{
    const CRect fitted = CListImageView::FitPicture(CRect(0, 0, 50, 50), 200, 100);
    // A 200 x 100 picture scaled by 50/200 becomes 50 x 25. The 25 spare rows are halved with
    // truncation, which puts the top at 12 and the bottom at 12 + 25 = 37.
    EXPECT_EQ(fitted, CRect(0, 12, 50, 37)) << "scaled to the width, centred in height";
    // A picture without width has no scale, so the result must be an empty rectangle, not a
    // division by zero.
    EXPECT_TRUE(CListImageView::FitPicture(CRect(0, 0, 50, 50), 0, 10).IsRectEmpty());

    CListImageView list(&owner);
    for (int i = 1; i <= 13; ++i)
        list.AddImage(nullptr, QStringLiteral("image %1").arg(i));
    EXPECT_EQ(list.GetCount(), 12) << "a 13th row is ignored";
    ASSERT_TRUE(list.CreateList(&owner, 20, 50));
    CGridCtrl* grid = list.GetGrid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetRowCount(), 12);
    EXPECT_EQ(grid->GetColumnCount(), 2);
    EXPECT_EQ(grid->GetRowHeight(3), 50);
    EXPECT_EQ(grid->GetColumnWidth(0), 50);
    // Names count from 1 and rows from 0, so row 2 holds image 3; the list puts a space before the
    // name.
    EXPECT_EQ(grid->GetItemText(2, 1), " image 3");
    list.DestroyWindow();

    // The rows in the view's background colour, a chosen one in its highlight colour.
    CListImageView coloured(&owner);
    coloured.SetColours(RGB(217, 218, 218), RGB(160, 161, 161));
    for (int i = 1; i <= 2; ++i)
        coloured.AddImage(nullptr, QStringLiteral("image %1").arg(i));
    ASSERT_TRUE(coloured.CreateList(&owner, 20, 50));
    grid = coloured.GetGrid();
    for (int col : {0, 1})
        EXPECT_EQ(grid->GetItemBkColour(1, col), RGB(217, 218, 218));
    // Selects the single cell in row 0, column 1; row 1 stays unselected and serves as the
    // comparison below.
    grid->SetSelectedRange(0, 1, 0, 1);
    const QImage shot = oz::test::CWindowDriver::Capture(grid);
    RECT cell;
    ASSERT_TRUE(grid->GetCellRect(1, 1, &cell));
    // Sampled 3 pixels below the top of a 50 pixel row. The expected values are the colours set
    // above in hexadecimal: 217, 218, 218 is D9 DA DA, and 160, 161, 161 is A0 A1 A1.
    EXPECT_EQ(oz::test::PixelAt(shot, cell.left + 30, cell.top + 3), 0xD9DADAu);
    ASSERT_TRUE(grid->GetCellRect(0, 1, &cell));
    EXPECT_EQ(oz::test::PixelAt(shot, cell.left + 30, cell.top + 3), 0xA0A1A1u);
    coloured.DestroyWindow();
}
