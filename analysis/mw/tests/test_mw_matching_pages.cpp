// The dendrogram and similarity matrix pages: their notices (group 2, pages 2
// and 3), the tolerance edit's normalising and settling, the clickable radio
// labels, and the matrix page's rule between its lane and master buttons.
#include "analysis/mw/MWDendroDlg.h"
#include "analysis/mw/MWMatrixDlg.h"

#include "MwPageSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

using lanix::CMwMatchingPage;
using lanix::CMWDendroDlg;
using lanix::CMWMatrixDlg;

namespace {

template <class Page, uint8_t n> class MatchingPage : public mwtest::StepPageTest<Page, n>
{
protected:
    void SetUp() override
    {
        mwtest::StepPageTest<Page, n>::SetUp();
        this->page.SetNotifyGroup(2);
    }
    // The action codes of the notices so far, each checked for its wParam and sender kind.
    std::vector<std::pair<int, int>> Actions()
    {
        std::vector<std::pair<int, int>> out;
        for (const auto& [w, l] : this->TakeNotices()) {
            EXPECT_EQ(w, WPARAM(0x20000 | n));
            out.emplace_back(int(uint32_t(l) >> 16), int(l & 0xFFFF));
        }
        return out;
    }
    void Settle()
    {
        QElapsedTimer clock;
        clock.start();
        while (this->page.IsSettling() && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

using DendroPage = MatchingPage<CMWDendroDlg, 2>;
using MatrixPage = MatchingPage<CMWMatrixDlg, 3>;
using PageActions = std::vector<std::pair<int, int>>;

TEST_F(DendroPage, ToleranceIsNormalisedAndSentOnceSettled)
{
    const std::pair<const char*, const char*> typed[] = {
        {"2.345", "2.34"}, {"12", "10.00"}, {"-1", "0.00"}, {"abc", "0.00"}, {"7", "7.00"},
    };
    for (const auto& [text, shown] : typed) {
        Type(CMwMatchingPage::IDC_TOLERANCE, text);
        EXPECT_EQ(Text(CMwMatchingPage::IDC_TOLERANCE), QString::fromLatin1(shown)) << text;
    }
    EXPECT_TRUE(Actions().empty()) << "three keystrokes and more: nothing sent yet";
    ASSERT_TRUE(owner.WaitFor(WM_USER + 20));
    Settle();
    EXPECT_EQ(Actions(), (PageActions{{8, 1}}));
    EXPECT_DOUBLE_EQ(page.GetTolerance(), 7.0);

    struct Step
    {
        double from;
        int delta;
        const char* shown;
    };
    for (const Step& s : {Step{9.5, 1, "10.00"}, Step{0.4, -1, "0.00"}, Step{3.25, 1, "4.25"}}) {
        page.SetTolerance(s.from);
        Settle();
        Actions();
        Spin(CMwMatchingPage::IDC_TOLERANCE_SPIN).Step(s.delta);
        EXPECT_EQ(Text(CMwMatchingPage::IDC_TOLERANCE), QString::fromLatin1(s.shown)) << s.from;
    }
    // Hidden, a settled change sends nothing.
    page.ShowWindow(SW_HIDE);
    Settle();
    EXPECT_TRUE(Actions().empty());
}

TEST_F(DendroPage, ControlsSendTheirActions)
{
    page.AddMethodName(QStringLiteral("UPGMA"));
    page.AddMethodName(QStringLiteral("WPGMA"));
    EXPECT_EQ(page.GetToleranceTarget(), 255);
    EXPECT_EQ(page.GetCoefficient(), 255);
    page.SetMethod(1);
    EXPECT_EQ(page.GetMethod(), 1);
    page.SendMessage(WM_COMMAND, MAKEWPARAM(CMwMatchingPage::IDC_METHOD, CBN_SELCHANGE), 0);
    Click(CMWDendroDlg::IDC_MASTER_LANE_LABEL);
    EXPECT_EQ(page.GetToleranceTarget(), 1);
    Click(CMWDendroDlg::IDC_MASTER_LABEL);
    EXPECT_EQ(page.GetToleranceTarget(), 0);
    Click(CMWDendroDlg::IDC_JACCARD_LABEL);
    EXPECT_EQ(page.GetCoefficient(), 1);
    Click(CMwMatchingPage::IDC_DICE);
    EXPECT_EQ(Actions(), (PageActions{{7, 5}, {9, 2}, {9, 2}, {10, 2}, {10, 2}}));

    // ":: Select the lanes" sends both ways; the save sends only when it opens.
    Click(1156);
    EXPECT_TRUE(page.IsActionActive(0));
    Click(1156);
    EXPECT_FALSE(page.IsActionActive(0));
    Click(1143);
    Click(1143);
    EXPECT_EQ(Actions(), (PageActions{{23, 0}, {23, 0}, {255, 0}}));
    Click(1098);
    Click(1099);
    const auto nav = owner.Only({WM_USER + 10});
    ASSERT_EQ(nav.size(), 2u);
    EXPECT_EQ(nav[0].w, WPARAM(0));
    EXPECT_EQ(nav[1].w, WPARAM(1));
    SaveShot(&page, "dendro_page.png");
}

TEST_F(MatrixPage, MasterAndLaneButtonsKeepOutOfEachOther)
{
    page.AddCompareLane(QStringLiteral("Lane   A"));
    page.AddCompareLane(QStringLiteral("Lane   B"));
    page.SetCompareLane(1);
    EXPECT_EQ(page.GetCompareLane(), 1);
    page.SendMessage(WM_COMMAND, MAKEWPARAM(CMWMatrixDlg::IDC_COMPARE_LANE, CBN_SELCHANGE), 0);
    Click(CMWMatrixDlg::IDC_LOAD_MASTER);
    Click(CMWMatrixDlg::IDC_CREATE_MASTER);
    Click(CMWMatrixDlg::IDC_JACCARD_LABEL);
    Click(CMWMatrixDlg::IDC_MASTER_LANE_LABEL);
    page.SendMessage(WM_COMMAND, MAKEWPARAM(CMwMatchingPage::IDC_METHOD, CBN_SELCHANGE), 0);
    EXPECT_EQ(Actions(), (PageActions{{24, 5}, {19, 0}, {20, 0}, {16, 2}, {15, 2}, {13, 5}}));
    EXPECT_EQ(page.GetCoefficient(), 1);

    Click(CMWMatrixDlg::IDC_EDIT_MASTER);   // opens, sends 22
    Click(1156);                            // the master is open: nothing
    EXPECT_FALSE(page.IsActionActive(0));
    Click(CMWMatrixDlg::IDC_EDIT_MASTER);   // closes without a notice
    Click(1156);                            // opens, sends 21
    Click(CMWMatrixDlg::IDC_EDIT_MASTER);   // the lanes are open: nothing
    EXPECT_FALSE(page.IsActionActive(1));
    Click(1156);                            // closes, sends 21
    EXPECT_EQ(Actions(), (PageActions{{22, 0}, {21, 0}, {21, 0}}));

    page.ClearCompareLanes();
    EXPECT_EQ(page.GetCompareLane(), 0);
    page.SetTolerance(2.5);
    EXPECT_EQ(Text(CMwMatchingPage::IDC_TOLERANCE), QStringLiteral("2.50"));
    SaveShot(&page, "matrix_page.png");
}

} // namespace
