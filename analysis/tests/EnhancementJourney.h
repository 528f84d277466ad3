// The analysis program as a lab user enhances a gel in it: started in the
// test's process with a fresh home, the gel opened with File > Open (the file
// chosen in the scripted file dialog) and "Image enhancement" chosen in the
// function selection; the panel's buttons clicked, values typed and the undo
// list's lines picked with the mouse and the keys. Shared by the journeys of
// the enhancement and of the GLP record. Captures of each window go where
// OZ_SCREENSHOTS points.
#pragma once

#include "analysis/tests/LanixJourney.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/processing/DlgSelGreyLevel.h"
#include "acquisition/records/ImageRecord.h"
#include "acquisition/ui/UndoHistory.h"
#include "analysis/shell/DlgToolbarView.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/shell/ImageView.h"
#include "analysis/shell/MainFrame.h"
#include "analysis/shell/Program.h"
#include "analysis/shell/SelectFunction.h"
#include "analysis/shell/SplitterFrames.h"
#include "analysis/tools/EnhFunctionFormView.h"
#include "analysis/tools/GlpViewer.h"
#include "analysis/tools/tests/TopModalDialog.h"
#include "analysis/workspace/FormImageView.h"
#include "platform/gdi/Dc.h"
#include "platform/testing/CommonDialogDoubles.h"
#include "platform/testing/PdfPrinter.h"
#include "platform/ui/Printing.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using lanix::CGelmoraApp;
using lanix::CEnhFunctionFormView;
using lanix::CSelectFunction;
using oz::test::CWindowDriver;
using oz::test::session::ClickButton;
using oz::test::session::CRecordingBoxes;
using oz::test::session::Shot;
using oz::test::session::WaitUntil;

namespace {

constexpr const char* kShots = "lanix_journey_";
constexpr int kWidth = 40, kHeight = 64;   // portrait

// A 16-bit gel without symmetry: each pixel its own value.
inline QString SavePortraitGel(const QString& folder)
{
    CDib dib;
    dib.CreateGreyWedge(kWidth, kHeight, 16, false, true, true);
    std::vector<double> values;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            values.push_back(double(1000 + x * 613 + y * 17));
    dib.SetPixelsFromArray(values);
    QString path = folder + QStringLiteral("/portrait");
    EXPECT_EQ(dib.SaveImageFile(path, 2, false, nullptr, true, nullptr, nullptr, nullptr, nullptr, false, 0), 1);
    return path;
}

inline std::vector<int> PixelsOf(const CDib& dib)
{
    const CBaseDib* image = dib.GetImage();
    std::vector<int> pixels{dib.GetWidth(), dib.GetHeight()};
    for (int y = 0; y < dib.GetHeight(); ++y)
        for (int x = 0; x < dib.GetWidth(); ++x)
            pixels.push_back(image->GetPixel(x, y));
    return pixels;
}

using lanixtest::ClickCentre;
using lanixtest::CWhenModal;
using lanixtest::TypeInto;

// A desktop without a printer: the job goes into a PDF file once its print
// dialog has asked for one, and cannot start before.
class CFilePrinter : public oz::test::CPdfPrinter
{
public:
    using oz::test::CPdfPrinter::CPdfPrinter;
    bool PrintDialog(CPrintInfo& info) override
    {
        asked = true;
        return oz::test::CPdfPrinter::PrintDialog(info);
    }
    CDC* StartDoc(const CPrintInfo& info) override
    {
        if (!asked)
            return nullptr;
        asked = false;
        return oz::test::CPdfPrinter::StartDoc(info);
    }
    bool asked = false;
};

class EnhancementJourney : public lanixtest::CLanixJourney
{
protected:
    EnhancementJourney() : CLanixJourney({{311, IDNO}}) {}

    lanix::CImageEnhSplitter* Enh() { return dynamic_cast<lanix::CImageEnhSplitter*>(Active()); }
    CEnhFunctionFormView* Panel() { return Enh() ? dynamic_cast<CEnhFunctionFormView*>(Enh()->m_splitter.GetPane(0, 0)) : nullptr; }

    // File > Open on the gel, then "Image enhancement" in the function selection.
    void OpenInEnhancement(const QString& gel)
    {
        ASSERT_NO_FATAL_FAILURE(OpenAndChoose(gel, CSelectFunction::IDC_ENHANCEMENT, "the gel"));
        ASSERT_TRUE(WaitUntil([&] { return Panel() != nullptr; })) << "the enhancement window opens" << boxes->Listed();
        CWindowDriver::ProcessEvents(200);
    }
    void Click(UINT id)
    {
        ASSERT_NE(Panel(), nullptr);
        ASSERT_NO_FATAL_FAILURE(ClickButton(Panel()->GetDlgItem(int(id))));
        CWindowDriver::ProcessEvents(100);
    }
    // "Undo", then the n-th line of its list.
    void UndoFromTheList(int line, const char* shot)
    {
        ASSERT_NO_FATAL_FAILURE(Click(CEnhFunctionFormView::IDC_UNDO));
        CUndoHistoryPopup* popup = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            popup = Panel()->GetUndoPopup();
            return popup && popup->IsWindowVisible();
        })) << "the undo list drops down";
        CWindowDriver::ProcessEvents(100);
        // The list drops down under the button, at least as wide as it, wide
        // enough for its longest line and high enough for its rows.
        CRect button, list;
        Panel()->GetDlgItem(CEnhFunctionFormView::IDC_UNDO)->GetWindowRect(&button);
        popup->GetWindowRect(&list);
        EXPECT_EQ(list.left, button.left);
        EXPECT_EQ(list.top, button.bottom);
        ASSERT_GE(list.Width(), button.Width());
        {
            CDC dc;
            dc.CreateCompatibleDC(nullptr);
            dc.SelectObject(&popup->m_font);
            for (const QString& item : popup->m_items)
                EXPECT_LE(dc.GetTextExtent(item).cx + 4, popup->m_listWidth) << "the line is cut: " << item.toStdString();
        }
        EXPECT_GE(list.Height(), CUndoHistoryList::kRows * 12);
        Shot(popup, kShots, shot);
        // A line is picked with the mouse: moved over, then clicked.
        const int h = popup->m_list.m_itemHeight;
        const CPoint at(popup->m_listWidth / 2, h * (line - 1) + h / 2);
        CWindowDriver::Move(&popup->m_list, at);
        CWindowDriver::Click(&popup->m_list, at);
        ASSERT_TRUE(WaitUntil([&] { return Panel()->GetUndoPopup() == nullptr; })) << "the list closes";
        CWindowDriver::ProcessEvents(200);
    }

    // "Undo", the mouse over the n-th line of its list, then a click on the
    // "Undo n action(s)" line under the list.
    void UndoWithTheListButton(int line, const char* shot)
    {
        ASSERT_NO_FATAL_FAILURE(Click(CEnhFunctionFormView::IDC_UNDO));
        CUndoHistoryPopup* popup = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            popup = Panel()->GetUndoPopup();
            return popup && popup->IsWindowVisible();
        })) << "the undo list drops down";
        CWindowDriver::ProcessEvents(100);
        const int h = popup->m_list.m_itemHeight;
        CWindowDriver::Move(&popup->m_list, CPoint(popup->m_listWidth / 2, h * (line - 1) + h / 2));
        CWindowDriver::ProcessEvents(50);
        Shot(popup, kShots, shot);
        const CPoint button(3 + popup->m_statusWidth / 2, popup->m_listHeight + 5 + popup->m_statusHeight / 2);
        CWindowDriver::Move(popup, button);
        CWindowDriver::Press(popup, button);
        ASSERT_EQ(Panel()->GetUndoPopup(), popup) << "the list stays while the button is held";
        CWindowDriver::Release(popup, button);
        ASSERT_TRUE(WaitUntil([&] { return Panel()->GetUndoPopup() == nullptr; })) << "the list closes";
        CWindowDriver::ProcessEvents(200);
    }
    // The brightness trackbar's thumb dragged with the mouse to a value.
    void DragBrightnessTo(int value)
    {
        CSliderCtrl* track = Panel()->BrightnessTrack();
        ASSERT_NE(track, nullptr);
        CRect rc;
        track->GetClientRect(&rc);
        const int a = rc.left + 8, b = rc.right - 8;   // the channel's ends
        const auto pixel = [&](int pos) { return a + (b - a) * pos / 100; };
        const int y = rc.CenterPoint().y;
        CWindowDriver::Press(track, CPoint(pixel(track->GetPos()), y));
        int x = pixel(value);
        CWindowDriver::Move(track, CPoint(x, y));
        for (int i = 0; i < 6 && track->GetPos() != value; ++i) {
            x += track->GetPos() < value ? 1 : -1;
            CWindowDriver::Move(track, CPoint(x, y));
        }
        CWindowDriver::Release(track, CPoint(x, y));
        CWindowDriver::ProcessEvents(20);
        ASSERT_EQ(track->GetPos(), value);
    }

};

} // namespace
