// Journey: a portrait 16-bit gel enhanced (90° rotation, the mirror,
// brightness), the last two undone from the undo list step by step, the
// rotated original left pixel for pixel and saved with its record.
#include "analysis/tests/EnhancementJourney.h"

#include <algorithm>

TEST_F(EnhancementJourney, RotationMirrorAndBrightnessThenTwoUndosFromTheListLeaveTheRotatedGelWhichIsSaved)
{
    const QString gel = SavePortraitGel(home.path());
    Run([&](CGelmoraApp&) {
        ASSERT_NO_FATAL_FAILURE(OpenInEnhancement(gel));
        lanix::CImageDoc* doc = Doc();
        ASSERT_NE(doc, nullptr);
        CDib rotated;
        rotated.CopyFrom(*doc->GetImage());
        rotated.Rotate(90.0, true, true);
        ASSERT_EQ(rotated.GetWidth(), kHeight);
        Shot(main, kShots, "enhancement");

        // 90° rotation: the window shows the turned gel with its own width and height.
        ASSERT_NO_FATAL_FAILURE(Click(CEnhFunctionFormView::IDC_ROTATE90));
        EXPECT_EQ(doc->GetImage()->GetWidth(), kHeight);
        EXPECT_EQ(doc->GetImage()->GetHeight(), kWidth);
        lanix::CStaticImgView& control = Enh()->GetImageView()->ImageControl();
        int boundW = 0, boundH = 0;
        control.GetImageSize(boundW, boundH);
        EXPECT_EQ(boundW, kHeight);
        EXPECT_EQ(boundH, kWidth);
        double zx = 0, zy = 0;
        control.GetZoomFactors(zx, zy);
        EXPECT_NEAR(zx, zy, 0.02) << "not squeezed: the same zoom across and down";
        const SIZE shown = control.ZoomedSize();
        ASSERT_GT(shown.cy, 0);
        EXPECT_NEAR(double(shown.cx) / shown.cy, double(kHeight) / kWidth, 0.1)
            << "shown " << shown.cx << " x " << shown.cy;
        CRect client;
        control.GetClientRect(&client);
        EXPECT_GE(client.Width() + 1, shown.cx);
        EXPECT_GE(client.Height() + 1, shown.cy);
        Shot(main, kShots, "rotated");

        // "Optimal display" opens the display range: its labels stay beside
        // the histogram, none runs into it.
        ASSERT_NO_FATAL_FAILURE(
            ClickButton(Enh()->GetImageView()->Toolbar().GetDlgItem(lanix::CDlgToolbarView::IDC_OPTIMAL)));
        CWnd* range = Enh()->GetImageView()->GetGreyLevelDialog();
        ASSERT_TRUE(WaitUntil([&] {
            range = Enh()->GetImageView()->GetGreyLevelDialog();
            return range && range->IsWindowVisible();
        })) << "the display range opens";
        CWindowDriver::ProcessEvents(200);
        Shot(range, kShots, "display_range");
        const QImage picture = CWindowDriver::Capture(range);
        int lettered = 0;   // label-blue pixels over the histogram's white box
        for (int y = 45; y < 130; ++y)
            for (int x = 360; x < 490 && x < picture.width(); ++x) {
                const uint32_t c = oz::test::PixelAt(picture, x, y);
                const int r = int(c >> 16) & 255, g = int(c >> 8) & 255, b = int(c) & 255;
                lettered += b > 120 && r < 120 && b > g + 30;
            }
        EXPECT_EQ(lettered, 0) << "a label runs over the histogram";

        // "Horizontal mirror" turns the gel about its horizontal axis: the rows change places.
        CDib turned;
        turned.CopyFrom(*doc->GetImage());
        ASSERT_NO_FATAL_FAILURE(Click(CEnhFunctionFormView::IDC_MIRROR_H));
        for (int y : {0, kWidth - 1})
            for (int x : {0, 5, kHeight - 1})
                EXPECT_EQ(doc->GetImage()->GetImage()->GetPixel(x, y), turned.GetImage()->GetPixel(x, kWidth - 1 - y));
        CDib mirrored;
        mirrored.CopyFrom(*doc->GetImage());
        Shot(main, kShots, "mirrored");

        // Brightness typed into its field: it reaches the image half a second later.
        ASSERT_NO_FATAL_FAILURE(TypeInto(Panel()->BrightnessEdit(), QStringLiteral("70")));
        ASSERT_TRUE(WaitUntil([&] { return doc->m_pImageOps->GetCount() == 3; })) << "the brightness is applied";
        EXPECT_NE(PixelsOf(*doc->GetImage()), PixelsOf(mirrored));
        Shot(main, kShots, "brightness");

        EXPECT_EQ(CEnhFunctionFormView::UndoHistoryLines(*doc->m_pImageOps),
                  (QStringList{"Brightness (70%)", "Horizontal mirror", QStringLiteral("Image Rotation (90\u00b0)")}));

        // Undo, the newest line: the brightness goes (its field back to 50);
        // again: the mirror goes, and the rotated original is left.
        ASSERT_NO_FATAL_FAILURE(UndoFromTheList(1, "undo_list"));
        EXPECT_EQ(doc->m_pImageOps->GetCount(), 2);
        EXPECT_EQ(PixelsOf(*doc->GetImage()), PixelsOf(mirrored)) << "the brightness undone";
        EXPECT_EQ(Panel()->BrightnessEdit()->GetWindowText(), QStringLiteral("50"));
        ASSERT_NO_FATAL_FAILURE(UndoFromTheList(1, "undo_list_again"));
        ASSERT_EQ(doc->m_pImageOps->GetCount(), 1);
        EXPECT_EQ(PixelsOf(*doc->GetImage()), PixelsOf(rotated)) << "the rotated original, pixel for pixel";
        Shot(main, kShots, "undone");

        // Mirror and brightness again, both undone at once by the list's second line.
        ASSERT_NO_FATAL_FAILURE(Click(CEnhFunctionFormView::IDC_MIRROR_H));
        ASSERT_NO_FATAL_FAILURE(TypeInto(Panel()->BrightnessEdit(), QStringLiteral("35")));
        ASSERT_TRUE(WaitUntil([&] { return doc->m_pImageOps->GetCount() == 3; })) << "the brightness is applied";
        ASSERT_NO_FATAL_FAILURE(UndoFromTheList(2, "undo_list_two"));
        ASSERT_EQ(doc->m_pImageOps->GetCount(), 1);
        EXPECT_EQ(PixelsOf(*doc->GetImage()), PixelsOf(rotated));

        // Saved: the file holds the rotated gel and its record the one rotation.
        const QString saved = home.filePath(QStringLiteral("enhanced.tif"));
        dialogs->ChooseFile(saved, 1);
        ASSERT_NO_FATAL_FAILURE(Click(CEnhFunctionFormView::IDC_SAVE));
        ASSERT_TRUE(WaitUntil([&] { return QFile::exists(saved); })) << boxes->Listed();
        lanix::CImageDoc reopened;
        ASSERT_TRUE(reopened.OpenImageFile(saved));
        EXPECT_EQ(PixelsOf(*reopened.GetImage()), PixelsOf(rotated));
        CListTreatments& treatments = reopened.GetImageRecord().GetTreatments();
        // The one treatment left, the quarter turn (treatment 1): the undone
        // mirror and brightness are gone from the record too.
        EXPECT_EQ(treatments.Values(), std::vector<int32_t>{1});
        EXPECT_EQ(reopened.GetImageRecord().GetBrightnessSteps().Count(), 0);
        EXPECT_TRUE(reopened.GetImageRecord().ReportText(false).contains(QStringLiteral("Rotation")))
            << reopened.GetImageRecord().ReportText(false).toStdString();

        // "Vertical mirror" turns the gel about its vertical axis: each row
        // is reversed; the list names it, and undoing it leaves the rotated
        // original again.
        ASSERT_NO_FATAL_FAILURE(Click(CEnhFunctionFormView::IDC_MIRROR_V));
        for (int y : {0, 7, kWidth - 1})
            for (int x : {0, 5, kHeight - 1})
                EXPECT_EQ(doc->GetImage()->GetImage()->GetPixel(x, y), rotated.GetImage()->GetPixel(kHeight - 1 - x, y));
        EXPECT_EQ(CEnhFunctionFormView::UndoHistoryLines(*doc->m_pImageOps),
                  (QStringList{"Vertical mirror", QStringLiteral("Image Rotation (90\u00b0)")}));
        Shot(main, kShots, "vertical_mirror");
        ASSERT_NO_FATAL_FAILURE(UndoFromTheList(1, "undo_vertical_mirror"));
        EXPECT_EQ(PixelsOf(*doc->GetImage()), PixelsOf(rotated));

        // "Home" leaves the program (asking first about what is not saved).
        const HWND handle = main->m_hWnd;
        ASSERT_NO_FATAL_FAILURE(Click(CEnhFunctionFormView::IDC_HOME));
        EXPECT_TRUE(WaitUntil([&] { return CWnd::FromHandle(handle) == nullptr; })) << "Home ends the program"
                                                                                  << boxes->Listed();
    });
}


// Brightness 70 (the optimal display refused), the brightness trackbar
// dragged to 40, the quarter turn and the horizontal mirror; then undone one
// at a time, from the list's first line and from the "Undo 1 action(s)" line
// under it by turns: after each undo the window shows the very picture it
// showed before that step, and the brightness field and trackbar the value
// of then.
TEST_F(EnhancementJourney, EachUndoShowsAgainThePictureAndBrightnessSeenBeforeTheStepUndone)
{
    const QString gel = SavePortraitGel(home.path());
    Run([&](CGelmoraApp&) {
        ASSERT_NO_FATAL_FAILURE(OpenInEnhancement(gel));
        lanix::CImageDoc* doc = Doc();
        ASSERT_NE(doc, nullptr);
        lanix::CStaticImgView& control = Enh()->GetImageView()->ImageControl();
        struct Screen
        {
            QImage picture;
            QString field;
            int track;
        };
        const auto seen = [&] {
            CWindowDriver::ProcessEvents(150);
            return Screen{CWindowDriver::Capture(&control), Panel()->BrightnessEdit()->GetWindowText(),
                          Panel()->BrightnessTrack()->GetPos()};
        };
        std::vector<Screen> before{seen()};
        Shot(main, kShots, "steps_0_opened");

        ASSERT_NO_FATAL_FAILURE(TypeInto(Panel()->BrightnessEdit(), QStringLiteral("70")));
        ASSERT_TRUE(WaitUntil([&] { return doc->m_pImageOps->GetCount() == 1; })) << "brightness 70 is applied";
        {
            const auto shown = boxes->Shown();
            EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const auto& box) { return box.textId == 311; }), 1)
                << "the optimal display is asked about (and refused)" << boxes->Listed();
        }
        before.push_back(seen());
        Shot(main, kShots, "steps_1_brightness_70");
        ASSERT_NO_FATAL_FAILURE(DragBrightnessTo(40));
        ASSERT_TRUE(WaitUntil([&] { return doc->m_pImageOps->GetCount() == 2; })) << "brightness 40 is applied";
        before.push_back(seen());
        Shot(main, kShots, "steps_2_brightness_40");
        ASSERT_NO_FATAL_FAILURE(Click(CEnhFunctionFormView::IDC_ROTATE90));
        before.push_back(seen());
        Shot(main, kShots, "steps_3_rotated");
        ASSERT_NO_FATAL_FAILURE(Click(CEnhFunctionFormView::IDC_MIRROR_H));
        ASSERT_EQ(doc->m_pImageOps->GetCount(), 4);
        Shot(main, kShots, "steps_4_mirrored");
        EXPECT_NE(before[1].picture, before[0].picture) << "brightness 70 shows";
        EXPECT_NE(before[2].picture, before[1].picture) << "brightness 40 shows";

        for (int left = 3; left >= 0; --left) {
            const std::string step = "steps_undo_to_" + std::to_string(left);
            if (left % 2)
                ASSERT_NO_FATAL_FAILURE(UndoFromTheList(1, step.c_str()));
            else
                ASSERT_NO_FATAL_FAILURE(UndoWithTheListButton(1, step.c_str()));
            ASSERT_EQ(doc->m_pImageOps->GetCount(), left) << (left % 2 ? "the list's line" : "the list's button")
                                                          << " undoes one step";
            const Screen now = seen();
            Shot(main, kShots, (step + "_done").c_str());
            EXPECT_EQ(now.picture, before[size_t(left)].picture) << "after the undo back to " << left << " steps";
            EXPECT_EQ(now.field, before[size_t(left)].field) << left;
            EXPECT_EQ(now.track, before[size_t(left)].track) << left;
            EXPECT_EQ(now.field, QString::number(now.track)) << "the field and the trackbar agree";
        }
        EXPECT_EQ(before[0].field, QStringLiteral("50"));
    });
}
