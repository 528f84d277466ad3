// The open-file dialog with preview: what a selection shows (a readable
// image, a file of 10 MiB or more, a folder, an unreadable name without a
// point), the polarity controls, the catalogue's file and type, and the
// polarity handed to the caller.
#include "acquisition/document/KDFileDialog.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/image/DibAccess.h"
#include "platform/testing/CommonDialogDoubles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A 40 x 20 8-bit TIFF: light with a dark band (light) or dark with a light band.
QString BandTiff(const QString& folder, const char* name, bool light)
{
    // The band covers columns 18 to 21, four of the 40, so the ground holds nine tenths of the
    // pixels and decides whether the picture counts as light or dark.
    CDib dib;
    dib.CreateImage(0, 8, 255, 40, 20);
    {
        // The inner block ends the lock's life before the image is saved below.
        oz::dib::Locked lock(*dib.GetImage());
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x) {
                const bool band = x >= 18 && x < 22;
                // Equal flags give 10, unequal ones 240. With light true, a band pixel gets 10 and
                // the ground 240; with light false, the band gets 240 and the ground 10.
                lock.row(y)[x] = uint8_t(band == light ? 10 : 240);
            }
    }
    QString path = QDir(folder).filePath(QLatin1String(name));
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns a QString.
    EXPECT_EQ(dib.SaveImageFile(path, 1, false, nullptr, false, nullptr, nullptr, nullptr, nullptr, false, 0), 1);
    return path;
}

// Each call builds a fresh dialog, so no selection or polarity carries over from one case to the
// next.
CKDFileDialog Dialog()
{
    return CKDFileDialog(true, QString(), QString(), 0, QStringLiteral("All|*.*||"), nullptr, {});
}

TEST(KDFileDialog, WhatASelectionShows)
{
    QTemporaryDir dir;
    BandTiff(dir.path(), "gel.tif", false);
    QFile big(dir.filePath("big.tif"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(CKDFileDialog::kPreviewLimit)); // exactly 10 MiB
    big.close();
    // The name has no point and the content is plain text, so the dialog has to say that it cannot
    // preview the file. A folder and a missing name give no such message.
    QFile plain(dir.filePath("GELFILE"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("not an image");
    plain.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));

    struct Case
    {
        const char* spec;
        bool image, cannot, controls;
    } cases[] = {
        {"gel.tif", true, false, true},
        {"big.tif", false, true, false},
        {"GELFILE", false, true, false},
        {"sub", false, false, false},
        {"missing.tif", false, false, false},
    };
    for (const Case& c : cases) {
        CKDFileDialog dialog = Dialog();
        // The folder comes first, since the selections that follow are bare names within it.
        dialog.OnFolderChange(dir.path());
        // With gel.tif shown first, a row that expects no image and no controls passes only if the
        // second selection clears what the first one set up.
        dialog.OnSelChange(QStringLiteral("gel.tif")); // something shown before
        dialog.OnSelChange(QLatin1String(c.spec));
        EXPECT_EQ(dialog.Preview().GetPreviewImage() != nullptr, c.image) << c.spec;
        EXPECT_EQ(dialog.Preview().IsCannotPreview(), c.cannot) << c.spec;
        EXPECT_EQ(dialog.PolarityControlsShown(), c.controls) << c.spec;
    }

    // A folder change frees the preview and hides the polarity controls.
    CKDFileDialog dialog = Dialog();
    dialog.OnFolderChange(dir.path());
    dialog.OnSelChange(QStringLiteral("gel.tif"));
    ASSERT_TRUE(dialog.PolarityControlsShown());
    EXPECT_TRUE(dialog.AutomaticChecked());
    EXPECT_FALSE(dialog.RadiosEnabled());
    // The radio shows the polarity found, white bands on the dark ground of gel.tif, although the
    // radios stay disabled while automatic is checked.
    EXPECT_EQ(dialog.CheckedRadio(), CKDFileDialog::IDC_WHITE_BANDS);
    dialog.OnFolderChange(dir.filePath("sub"));
    EXPECT_EQ(dialog.Preview().GetPreviewImage(), nullptr);
    EXPECT_FALSE(dialog.PolarityControlsShown());
}

TEST(KDFileDialog, PolarityOfThePreviewGoesToTheCaller)
{
    QTemporaryDir dir;
    const QString light = BandTiff(dir.path(), "light.tif", true);
    CKDFileDialog dialog = Dialog();
    dialog.OnFolderChange(dir.path());
    dialog.OnSelChange(QStringLiteral("light.tif"));
    EXPECT_EQ(dialog.CheckedRadio(), CKDFileDialog::IDC_BLACK_BANDS);
    // Leaving automatic keeps the radio that was found, so the mode handed over next is 2 without
    // any click on a radio.
    dialog.OnAutomatic(false);
    // 9 is none of the modes expected below (0, 1, 2), so a call that left the variable untouched
    // would be noticed.
    uint8_t mode = 9;
    float level = 0;
    dialog.GetPolarity(mode, level);
    EXPECT_EQ(mode, 2) << "a light background: black bands";
    EXPECT_TRUE(dialog.RadiosEnabled());
    dialog.OnWhiteBands();
    dialog.GetPolarity(mode, level);
    EXPECT_EQ(mode, 1);
    // Automatic overrides the radio chosen just before: the mode goes from 1 to 0 and the radios
    // are disabled again.
    dialog.OnAutomatic(true);
    dialog.GetPolarity(mode, level);
    EXPECT_EQ(mode, 0);
    EXPECT_FALSE(dialog.RadiosEnabled());

    // Through the platform's dialog: the chosen file is previewed, its
    // polarity handed over; nothing previewed gives automatic with 0.1.
    auto dialogs = std::make_shared<oz::test::CScriptedCommonDialogs>();
    // The two files are queued in the order in which the two DoModal calls below take them.
    dialogs->ChooseFile(light);
    // This file is never created, so the dialog closes with IDOK but has nothing to preview.
    dialogs->ChooseFile(dir.filePath("gone.tif"));
    const auto previous = oz::InstallCommonDialogService(dialogs);
    CKDFileDialog first = Dialog();
    EXPECT_EQ(first.DoModal(), IDOK);
    EXPECT_EQ(first.GetPathName(), light);
    EXPECT_NE(first.Preview().GetPreviewImage(), nullptr);
    CKDFileDialog second = Dialog();
    EXPECT_EQ(second.DoModal(), IDOK);
    second.GetPolarity(mode, level);
    EXPECT_EQ(mode, 0);
    EXPECT_FLOAT_EQ(level, 0.1f);
    // The service is shared by the whole program, so the earlier one is put back for later tests.
    // The checks since its replacement are non-fatal and cannot skip this line.
    oz::InstallCommonDialogService(previous);
}

TEST(KDFileDialog, TheCataloguesFileAndType)
{
    CKDFileDialog dialog = Dialog();
    QString path, extension;
    EXPECT_FALSE(dialog.CatalogueTarget(QString(), 0, path, extension)) << "nothing selected: text 154";
    // The name has no extension, so file type 2 supplies KD. With lane.jpg and the same type, the
    // name's own extension wins and comes back in capitals.
    ASSERT_TRUE(dialog.CatalogueTarget(QStringLiteral("/gels/lane"), 2, path, extension));
    EXPECT_EQ(extension, "KD");
    ASSERT_TRUE(dialog.CatalogueTarget(QStringLiteral("/gels/lane.jpg"), 2, path, extension));
    EXPECT_EQ(extension, "JPG");
    ASSERT_TRUE(dialog.CatalogueTarget(QStringLiteral("/gels/lane.jpeg"), 5, path, extension));
    EXPECT_EQ(extension, "WPG") << "an unknown extension gives way to the file type";
    dialog.OnFolderChange(QStringLiteral("/gels"));
    dialog.OnSelChange(QStringLiteral("spot.bmp"));
    // An empty name falls back on the selection, joined to the current folder. Neither /gels nor
    // spot.bmp has to exist for this.
    ASSERT_TRUE(dialog.CatalogueTarget(QString(), 0, path, extension));
    EXPECT_EQ(path, "/gels/spot.bmp");
}

} // namespace
