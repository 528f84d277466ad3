#pragma once
// The fixture of the molecular-weight page tests: the program's resources,
// texts and colours, and a recording owner window that the pages report to.
#include "acquisition/ui/ToolkitEnv.h"
#include "platform/resources/Resources.h"
#include "platform/testing/WindowDriver.h"
#include "platform/texts/ColourTable.h"
#include "platform/texts/StringTable.h"
#include "platform/texts/TableFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace mwtest {

class PageTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const char* src = std::getenv("OZ_SOURCE_DIR");
        const QString root = QString::fromLocal8Bit(src ? src : ".");
        oz::res::SetResourcesFolder(root + QStringLiteral("/resources"));
        oz::res::SetResourceProgram(QStringLiteral("lanix"));
        oz::SetTextsFolder(root + QStringLiteral("/resources/texts"));
        Texts().Load(root + QStringLiteral("/resources/texts/lanix.ENU.texts"));
        Colours().Load(root + QStringLiteral("/resources/texts/lanix.ENU.colours"));
    }
    static void TearDownTestSuite()
    {
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QString());
    }
    static oz::CStringTable& Texts()
    {
        static oz::CStringTable table;
        return table;
    }
    static oz::CColourTable& Colours()
    {
        static oz::CColourTable table;
        return table;
    }

    void SetUp() override
    {
        oz::toolkit::Env().loadText = [](uint32_t n) { return Texts().Text(n); };
        oz::toolkit::Env().skinColour = [](uint32_t n) { return COLORREF(Colours().ColourRef(n)); };
        ASSERT_TRUE(owner.CreateEx(0, QString(), QStringLiteral("owner"), WS_POPUP | WS_VISIBLE, CRect(0, 0, 900, 300),
                                   nullptr, 0));
    }
    void TearDown() override
    {
        owner.DestroyWindow();
        oz::toolkit::ResetEnv();
    }

    // The (wParam, lParam) of every page notice (WM_USER + 20) so far, and forgets them.
    std::vector<std::pair<WPARAM, LPARAM>> TakeNotices(UINT message = WM_USER + 20)
    {
        std::vector<std::pair<WPARAM, LPARAM>> out;
        for (const auto& r : owner.Only({message}))
            out.emplace_back(r.w, r.l);
        owner.received.clear();
        return out;
    }

    static void SaveShot(CWnd* wnd, const char* name)
    {
        if (const char* out = std::getenv("OZ_SCREENSHOTS"))
            oz::test::CWindowDriver::SaveCapture(wnd, QString::fromLocal8Bit(out) + QLatin1Char('/') +
                                                          QString::fromLatin1(name));
    }

    oz::test::WindowRecorder owner;
};

// A step page of group 1 created visible in the owner: page number n.
template <class Page, uint8_t n> class StepPageTest : public PageTest
{
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        page.SetNotifyGroup(1);
        ASSERT_TRUE(page.Create(Page::IDD, &owner));
        page.ShowWindow(SW_SHOW);
        owner.received.clear();
    }
    void TearDown() override
    {
        page.DestroyWindow();
        PageTest::TearDown();
    }
    QString Text(UINT id) const { return page.GetDlgItem(int(id))->GetWindowText(); }
    void Type(UINT id, const char* text) { page.GetDlgItem(int(id))->SetWindowText(QString::fromLatin1(text)); }
    void Click(UINT id) { page.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    CSpinButtonCtrl& Spin(UINT id) { return *dynamic_cast<CSpinButtonCtrl*>(page.GetDlgItem(int(id))); }

    Page page{n, &owner};
};

} // namespace mwtest
