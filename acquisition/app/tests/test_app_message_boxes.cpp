// The program's message boxes go through the message-box service: the image
// files' boxes and questions, and boxes by number, captioned with the cabinet
// name unless they have their own caption.
#include "AppTestUtil.h"

#include "acquisition/app/AppHome.h"
#include "acquisition/app/AppImageServices.h"
#include "acquisition/image/ImageMessages.h"
#include "platform/services/Services.h"
#include "platform/settings/SettingsStore.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// Keeps each request in the order it arrived, so the checks at the end can look at text, type and
// caption after all the calls have been made.
class CBoxes : public oz::IMessageBoxService
{
public:
    std::vector<oz::CMessageBoxRequest> shown;
    int Show(const oz::CMessageBoxRequest& box) override
    {
        shown.push_back(box);
        // Only text 774 gets an answer of its own. Any other box gets the default answer of its
        // button type, which is how the MB_OK box below returns IDOK.
        return box.textId == 774 ? IDYES : oz::MessageBoxDefaultAnswer(box.type);
    }
};

} // namespace

TEST(AppMessageBoxes, ImageBoxesAndBoxesByNumberGoThroughTheService)
{
    CAppTestFolders folders;
    CTestCabinet cabinet;
    CCabinetScope scope{cabinet};
    const QString ini = folders.Path() + QStringLiteral("/settings.ini");
    CAppHome home(std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(ini)));
    home.m_languages.SetSystemLanguages({0, 0, 0, 0});
    ASSERT_TRUE(home.StartUp());
    auto boxes = std::make_shared<CBoxes>();
    oz::CScopedService<oz::IMessageBoxService> service(boxes);
    InstallImageServices(home);

    EXPECT_TRUE(AskImageQuestion(774, 0)) << "the service answered Yes to text 774";
    ShowImageMessage(168, 169);
    EXPECT_EQ(AfxMessageBox(168, MB_OK), IDOK);
    ASSERT_EQ(boxes->shown.size(), 3u);
    EXPECT_EQ(boxes->shown[0].textId, 774u);
    // The mask leaves only the button set, so an icon or default-button flag in the request does
    // not matter here.
    EXPECT_EQ(boxes->shown[0].type & MB_TYPEMASK, MB_YESNO);
    EXPECT_EQ(boxes->shown[0].caption, home.GetCabinetTitle());
    // Of the two numbers given to ShowImageMessage, 168 is the text and 169 the caption, which is
    // why this box says "General" instead of the cabinet's title.
    EXPECT_EQ(boxes->shown[1].text, QStringLiteral("Not enough disk space to save file!"));
    EXPECT_EQ(boxes->shown[1].caption, QStringLiteral("General"));
    EXPECT_EQ(boxes->shown[2].textId, 168u);
    EXPECT_EQ(boxes->shown[2].text, QStringLiteral("Not enough disk space to save file!"));
    EXPECT_EQ(boxes->shown[2].caption, home.GetCabinetName()) << "the program's caption";
    // Three boxes reached the service, but the home's own list holds only the two from the image
    // functions; the AfxMessageBox call is not kept there.
    EXPECT_EQ(home.m_shownMessages.size(), 3u - 1u) << "headless, the home keeps the image boxes too";

    RemoveImageServices();
    EXPECT_EQ(oz::MessageBoxCaption(), QCoreApplication::applicationName());
}
