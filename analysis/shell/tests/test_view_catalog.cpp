// The image catalogue: pages of fifteen, the page of the caller's file,
// thumbnails read instead of the images, written beside them only where no
// file of that name exists, and names cut to their buttons.
#include "acquisition/image/Dib.h"
#include "analysis/shell/ViewCatalog.h"
#include "platform/resources/Resources.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

#include <gtest/gtest.h>

using lanix::CViewCatalog;

namespace {

void WriteGel(const QString& path)
{
    CDib dib;
    dib.CreateGreyWedge(30, 20, 8, false, true, true);
    QString target = path;
    ASSERT_EQ(dib.SaveImageFile(target, 1, false, nullptr, false, nullptr, nullptr, nullptr, nullptr, false, 0), 1);
}

QByteArray Content(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(ImageCatalogue, PagesOfFifteenAndThePageOfTheCallersFile)
{
    QTemporaryDir dir;
    for (int i = 0; i < 40; ++i) {
        QFile f(dir.filePath(QStringLiteral("g%1.TIF").arg(i, 2, 10, QLatin1Char('0'))));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QFile other(dir.filePath("notes.BMP"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    struct Case
    {
        int files;
        const char* current;
        int pages, page;
    } cases[] = {{40, "g31.TIF", 3, 2}, {40, "nothere.TIF", 3, 0}, {16, "g15.TIF", 2, 1}, {15, "g14.TIF", 1, 0}};
    // The cases remove files as they go: fewest last.
    for (const Case& c : cases) {
        for (int i = c.files; i < 40; ++i)
            QFile::remove(dir.filePath(QStringLiteral("g%1.TIF").arg(i, 2, 10, QLatin1Char('0'))));
        CViewCatalog catalogue(dir.filePath(QLatin1String(c.current)), QStringLiteral("tif"), nullptr);
        EXPECT_EQ(catalogue.Files().GetCount(), c.files);
        EXPECT_EQ(catalogue.PageCount(), c.pages) << c.files;
        EXPECT_EQ(catalogue.PageOfCurrentFile(), c.page) << c.current;
    }
    CViewCatalog sorted(dir.filePath("g00.TIF"), QStringLiteral("TIF"), nullptr);
    ASSERT_GE(sorted.Files().GetCount(), 2);
    EXPECT_LT(sorted.Files().GetAt(0), sorted.Files().GetAt(1));
}

TEST(ImageCatalogue, ThumbnailsAreReadFirstAndNeverWrittenOverAFile)
{
    oz::test::CServiceDoubles doubles;
    QTemporaryDir dir;
    WriteGel(dir.filePath("a.TIF"));
    WriteGel(dir.filePath("b.TIF"));
    WriteGel(dir.filePath("c.TIF"));
    // b has a foreign file where its thumbnail would go.
    QFile foreign(dir.filePath("b.TIZ"));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("my own notes");
    foreign.close();

    CViewCatalog catalogue(dir.filePath("a.TIF"), QStringLiteral("TIF"), nullptr);
    ASSERT_TRUE(catalogue.MayWriteThumbnails());
    catalogue.LoadPage(0);
    EXPECT_NE(catalogue.Slot(0), nullptr);
    EXPECT_NE(catalogue.Slot(1), nullptr) << "read from the image itself";
    EXPECT_EQ(catalogue.FirstShownSlot(), 0);
    EXPECT_TRUE(QFile::exists(dir.filePath("a.TIZ")));
    EXPECT_EQ(Content(dir.filePath("b.TIZ")), "my own notes");

    // Once a thumbnail exists the image itself is no longer read.
    QFile::remove(dir.filePath("a.TIF"));
    QFile broken(dir.filePath("a.TIF"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("II*\0broken", 10);
    broken.close();
    // Where thumbnails may not be written, none is.
    CViewCatalog again(dir.filePath("a.TIF"), QStringLiteral("TIF"), nullptr);
    again.SetMayWriteThumbnails(false);
    QFile::remove(dir.filePath("c.TIZ"));
    again.LoadPage(0);
    EXPECT_NE(again.Slot(0), nullptr) << "the thumbnail stands in for the broken image";
    EXPECT_FALSE(QFile::exists(dir.filePath("c.TIZ")));
    EXPECT_EQ(CViewCatalog::ThumbnailPath(QStringLiteral("/x/gel.TIF")), "/x/gel.TIZ");

    ASSERT_TRUE(again.Choose(2));
    EXPECT_EQ(again.GetChosenFile(), dir.filePath("c.TIF"));
    EXPECT_EQ(again.Files().GetCount(), 0);
}

TEST(ImageCatalogue, NamesAreCutToTheirButton)
{
    auto fits = [](const QString& n) { return n.size() <= 8; };
    EXPECT_EQ(CViewCatalog::ShortenName(QStringLiteral("short"), fits), "short");
    EXPECT_EQ(CViewCatalog::ShortenName(QStringLiteral("averylongname"), fits), "averyl..");
}

} // namespace

TEST(ImageCatalogue, TheWindowShowsTheFolderPageWithItsNames)
{
    oz::test::CServiceDoubles doubles;
    const char* source = std::getenv("OZ_SOURCE_DIR");
    oz::res::SetResourcesFolder(QString::fromLocal8Bit(source ? source : ".") + "/resources");
    oz::res::SetResourceProgram(QStringLiteral("lanix"));
    QTemporaryDir dir;
    for (const char* name : {"lane_a.TIF", "lane_b.TIF", "lane_c.TIF"})
        WriteGel(dir.filePath(QLatin1String(name)));
    CViewCatalog catalogue(dir.filePath("lane_a.TIF"), QStringLiteral("TIF"), nullptr);
    ASSERT_TRUE(catalogue.Create(145, nullptr));
    catalogue.ShowWindow(SW_SHOW);
    EXPECT_FALSE(catalogue.GetDlgItemText(1000).isEmpty());
    EXPECT_FALSE(catalogue.GetDlgItemText(1002).isEmpty());
    EXPECT_TRUE(catalogue.GetDlgItemText(1003).isEmpty()) << "three images: the fourth button has no name";
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        oz::test::CWindowDriver::SaveCapture(&catalogue, QString::fromLocal8Bit(out) + "/lanix_image_catalogue.png");
    catalogue.DestroyWindow();
    oz::res::SetResourcesFolder(QString());
    oz::res::SetResourceProgram(QString());
}
