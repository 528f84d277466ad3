// Property sheets: pages in tabs, switching with validation, Apply and OK.
#include "platform/resources/Resources.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/PropertySheet.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using oz::test::CWindowDriver;

namespace {

class CNumberPage : public CPropertyPage
{
public:
    CNumberPage(UINT id, int value) : CPropertyPage(id), number(value) {}
    int number;
    int applied = 0;
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, 1001, number);
        DDV_MinMaxInt(pDX, number, 0, 10);
    }
    BOOL OnApply() override
    {
        ++applied;
        return CPropertyPage::OnApply();
    }
};

struct SheetTest : ::testing::Test
{
    QTemporaryDir dir;
    std::shared_ptr<oz::test::CScriptedMessageBoxes> boxes = std::make_shared<oz::test::CScriptedMessageBoxes>();
    oz::CScopedService<oz::IMessageBoxService> scope{boxes};
    void SetUp() override
    {
        QDir().mkpath(dir.path() + QStringLiteral("/dialogs/sheet"));
        for (int id : {801, 802}) {
            QFile f(dir.path() + QStringLiteral("/dialogs/sheet/%1.dlg").arg(id));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("%1 DIALOGEX 0, 0, %2, 60\nSTYLE DS_SETFONT | WS_CHILD\nCAPTION \"Page %1\"\nFONT 8, \"Tahoma\"\n"
                                   "BEGIN\n    EDITTEXT 1001,7,7,50,14\nEND\n")
                        .arg(id)
                        .arg(id == 801 ? 150 : 180)
                        .toUtf8());
        }
        oz::res::SetResourcesFolder(dir.path());
        oz::res::SetResourceProgram(QStringLiteral("sheet"));
    }
    void TearDown() override
    {
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QStringLiteral("ozmira"));
    }
};

} // namespace

TEST_F(SheetTest, PagesInTabsValidateWhenLeftAndApplyOnOk)
{
    CNumberPage first(801, 3), second(802, 4);
    CPropertySheet sheet(QStringLiteral("Settings"));
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    const INT_PTR result = [&] {
        QTimer::singleShot(0, [&] {
            CWindowDriver::Prepare(&sheet);
            CTabCtrl* tab = sheet.GetTabControl();
            EXPECT_EQ(tab->GetItemCount(), 2);
            EXPECT_EQ(tab->GetItemText(1), QStringLiteral("Page 802"));
            EXPECT_TRUE(first.IsWindowVisible());
            EXPECT_FALSE(second.IsWindowVisible());
            // Both pages sit in the same place, sized to the larger.
            CRect a, b;
            first.GetWindowRect(&a);
            second.GetWindowRect(&b);
            EXPECT_EQ(a, b);
            // A refused value keeps the first page.
            first.SetDlgItemText(1001, QStringLiteral("99"));
            CRect item;
            tab->GetItemRect(1, &item);
            CWindowDriver::Click(tab, item.CenterPoint());
            EXPECT_EQ(sheet.GetActiveIndex(), 0);
            EXPECT_EQ(boxes->shown.size(), 1u);
            first.SetDlgItemText(1001, QStringLiteral("7"));
            CWindowDriver::Click(tab, item.CenterPoint());
            EXPECT_EQ(sheet.GetActiveIndex(), 1);
            EXPECT_TRUE(second.IsWindowVisible());
            EXPECT_FALSE(first.IsWindowVisible());
            // Apply is enabled by a modified page.
            EXPECT_FALSE(sheet.GetDlgItem(int(ID_APPLY_NOW))->IsWindowEnabled());
            second.SetModified();
            EXPECT_TRUE(sheet.GetDlgItem(int(ID_APPLY_NOW))->IsWindowEnabled());
            if (const char* out = std::getenv("OZ_SCREENSHOTS"))
                CWindowDriver::Capture(&sheet).save(QString::fromLocal8Bit(out) + QStringLiteral("/property_sheet.png"));
            sheet.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        return sheet.DoModal();
    }();
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(first.number, 7);
    EXPECT_EQ(first.applied, 1);
    EXPECT_EQ(second.applied, 1);
}
