// The live symbol over the image while the live view runs: its pictures
// follow one another, one a frame (the program has the first of the seven,
// so the symbol blinks), and are looked for in the resources once, not at
// every frame.
#include "AcquisitionRig.h"

#include "acquisition/document/Info.h"
#include "platform/testing/WindowDriver.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <vector>

using namespace acqtest;

namespace {

class LiveBadgeTest : public AcquisitionRig
{
};

} // namespace

TEST_F(LiveBadgeTest, PicturesAreReadOnceAndKeepBlinkingWithoutTheFiles)
{
    // The program's resources, copied where the test can take them away.
    const char* source = std::getenv("OZ_SOURCE_DIR");
    const QString from = QString::fromLocal8Bit(source ? source : ".") + "/resources";
    QTemporaryDir copy;
    ASSERT_TRUE(copy.isValid());
    ASSERT_TRUE(QDir().mkpath(copy.path() + "/bitmaps/ozmira"));
    for (const QString& name : QDir(from + "/bitmaps/ozmira").entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(from + "/bitmaps/ozmira/" + name, copy.path() + "/bitmaps/ozmira/" + name));
    Build();
    oz::res::SetResourcesFolder(copy.path());

    Command(0);
    ASSERT_EQ(Mode(), 0);
    CInfo* badge = view->m_info.get();
    ASSERT_TRUE(badge && badge->GetSafeHwnd());
    Frame();   // the first frame lays the view out
    // One round of the seven pictures, one a frame.
    std::vector<QImage> round;
    int shown = 0;
    for (int i = 0; i < 7; ++i) {
        Frame();
        shown += badge->HasBitmap() ? 1 : 0;
        round.push_back(oz::test::CWindowDriver::Capture(badge));
    }
    ASSERT_GE(shown, 1);
    EXPECT_NE(std::count(round.begin(), round.end(), round[0]), 7) << "the symbol blinks";

    // The files are gone: the next rounds show the same pictures all the same.
    for (const QString& name : QDir(copy.path() + "/bitmaps/ozmira").entryList(QDir::Files))
        ASSERT_TRUE(QFile::remove(copy.path() + "/bitmaps/ozmira/" + name));
    for (int i = 0; i < 14; ++i) {
        SCOPED_TRACE(i);
        Frame();
        EXPECT_EQ(oz::test::CWindowDriver::Capture(badge), round[size_t(i % 7)]);
    }
    Command(0);
    EXPECT_EQ(Mode(), 5);
}
