// The default host's message boxes and product-id switch go through the
// program's services, so a test (or the application) decides the answers.
#include "acquisition/hardware/ControllerHost.h"
#include "platform/services/Services.h"
#include "platform/usbbridge/UsbBridge.h"
#include "simulator/cabinet/SimUsbBridge.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Stands in for the user: it stores each request before answering, so a test can check what was
// asked, and `answer` can be changed between two calls.
class CBoxes : public oz::IMessageBoxService
{
public:
    std::vector<oz::CMessageBoxRequest> shown;
    int answer = IDRETRY;
    int Show(const oz::CMessageBoxRequest& box) override
    {
        shown.push_back(box);
        return answer;
    }
};

class CStarter : public oz::IProgramStarter
{
public:
    std::vector<oz::CProgramStart> started;
    // Reports success without launching anything. The unnamed second parameter is left unwritten,
    // so the caller gets no value through it.
    bool Start(const oz::CProgramStart& start, int64_t*) override
    {
        started.push_back(start);
        return true;
    }
};

// Counts nested Begin and End calls. Begin, Begin, End, End leaves `depth` at 0 and `most` at 2,
// so `most` still shows that the cursor was up after `depth` has returned to zero.
class CHourglass : public oz::IWaitCursorService
{
public:
    int depth = 0, most = 0;
    void Begin() override { most = std::max(most, ++depth); }
    void End() override { --depth; }
    int Depth() const override { return depth; }
};

} // namespace

TEST(ControllerHostServices, MessageBoxesAreAnsweredByTheService)
{
    auto boxes = std::make_shared<CBoxes>();
    oz::CScopedService<oz::IMessageBoxService> scope(boxes);
    CControllerHost host;
    EXPECT_EQ(host.MessageBox(QStringLiteral("Close the door"), QStringLiteral("Cabinet"), CControllerHost::kRetryCancel),
              CControllerHost::kIdRetry);
    // This has to stop the test on failure, since the next lines index the first request.
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].text, QStringLiteral("Close the door"));
    EXPECT_EQ(boxes->shown[0].caption, QStringLiteral("Cabinet"));
    // MB_TYPEMASK keeps just the button set, so icon or default-button flags in the same value
    // don't affect the comparison.
    EXPECT_EQ(boxes->shown[0].type & MB_TYPEMASK, MB_RETRYCANCEL);
    boxes->answer = IDOK;
    EXPECT_EQ(host.MessageBox(QStringLiteral("Unplugged"), QStringLiteral("Cabinet"), CControllerHost::kOk),
              CControllerHost::kIdOk);
    EXPECT_EQ(boxes->shown[1].type & MB_TYPEMASK, MB_OK);
}

TEST(ControllerHostServices, TheSwitchToolStartsThroughTheProgramStarterUnderTheHourglass)
{
    auto bridge = std::make_shared<simcabinet::CSimUsbBridge>();
    usbbridge::CScopedBridge bridgeScope(bridge);
    auto starter = std::make_shared<CStarter>();
    auto hourglass = std::make_shared<CHourglass>();
    oz::CScopedService<oz::IProgramStarter> starterScope(starter);
    oz::CScopedService<oz::IWaitCursorService> cursorScope(hourglass);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("PID")));
    // An empty file is enough: the switch needs the tool to be present in the PID folder, and the
    // starter above records the start instead of running it.
    QFile tool(dir.filePath(QStringLiteral("PID/Travex.exe")));
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.close();
    CControllerHost host;
    host.SetProgramFolder(dir.path());
    EXPECT_TRUE(host.SwitchControllerPid(QStringLiteral("EA62")));
    ASSERT_EQ(starter->started.size(), 1u);
    // The program is passed with its full path under the folder given to SetProgramFolder, so the
    // start doesn't depend on the working directory.
    EXPECT_EQ(starter->started[0].program, tool.fileName());
    EXPECT_EQ(starter->started[0].arguments, QStringList{QStringLiteral("/500")});
    // Both values are needed: a peak of 1 proves the cursor was shown without nesting, and a final
    // depth of 0 proves that Begin was matched by End before the call returned.
    EXPECT_EQ(hourglass->most, 1);
    EXPECT_EQ(hourglass->depth, 0);
}
