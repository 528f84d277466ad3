#pragma once
// What the optical-density journeys share: the program started and closed as
// a user does, an image opened with File > Open into one of the
// optical-density analyses, typing into the pages' edits, and drags on the
// image given in image pixels.
#include "analysis/tests/LanixJourney.h"

#include "analysis/od_colony/OdAnalyse.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/shell/ImageView.h"
#include "analysis/shell/MainFrame.h"
#include "analysis/shell/Program.h"
#include "analysis/shell/SelectFunction.h"
#include "analysis/shell/SplitterFrames.h"
#include "analysis/shell/StaticImgView.h"
#include "analysis/workspace/Analyse.h"
#include "analysis/workspace/FormImageView.h"
#include "analysis/workspace/FunctionsFormView.h"
#include "platform/testing/CommonDialogDoubles.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

namespace lanixtest::od {

using lanix::CGelmoraApp;
using lanix::CSelectFunction;
using oz::test::CWindowDriver;
using oz::test::session::ClickButton;
using oz::test::session::CRecordingBoxes;
using oz::test::session::WaitUntil;

using lanixtest::ClickCentre;
using lanixtest::TypeInto;

// Selects the edit's whole text with the keys and types over it, as a user
// does where clearing the edit first would have it corrected.
inline void TypeOver(CWnd* edit, const QString& text)
{
    ASSERT_NE(edit, nullptr);
    ClickCentre(edit);
    CWindowDriver::Key(edit, Qt::Key_End);
    CWindowDriver::Key(edit, Qt::Key_Home, Qt::ShiftModifier);
    CWindowDriver::Type(edit, text);
    CWindowDriver::ProcessEvents(20);
}

// Presses the button with the mouse and lets the page it acts on settle.
inline void ClickAndWait(CWnd* control)
{
    ASSERT_NO_FATAL_FAILURE(ClickButton(control));
    CWindowDriver::ProcessEvents(400);
}

// The client point of the image control that shows the image point p.
inline CPoint ClientOf(lanix::CStaticImgView& control, CPoint p)
{
    POINT o{0, 0}, u{1000, 1000};
    control.ClientToImage(o);
    control.ClientToImage(u);
    const double sx = (u.x - o.x) / 1000.0, sy = (u.y - o.y) / 1000.0;
    return CPoint(int(std::lround((p.x - o.x) / sx)), int(std::lround((p.y - o.y) / sy)));
}

// Presses at the image point from, moves to the image point to and releases.
inline void DragImagePoint(CWnd* image, CPoint from, CPoint to)
{
    auto& control = *static_cast<lanix::CStaticImgView*>(image);
    const CPoint a = ClientOf(control, from), b = ClientOf(control, to);
    CWindowDriver::Move(image, a);
    CWindowDriver::Drag(image, a, b, 8);
    CWindowDriver::ProcessEvents(200);
}

class COdJourney : public lanixtest::CLanixJourney
{
protected:
    COdJourney() : CLanixJourney({{311, IDNO}, {0, IDNO}}) {}

    lanix::CImageSplitter* Frame() { return dynamic_cast<lanix::CImageSplitter*>(Active()); }
    lanix::CFunctionsFormView* Panel() { return Frame() ? Frame()->GetFunctionsView() : nullptr; }
    lanix::CFormImageView* View() { return Frame() ? Frame()->GetImageView() : nullptr; }
    lanix::COdAnalyse* Od() { return Doc() && Doc()->GetAnalyse() ? Doc()->GetAnalyse()->od.get() : nullptr; }
    template <class P> P* Page(int slot) { return Panel() ? dynamic_cast<P*>(Panel()->GetPage(slot)) : nullptr; }

    // File > Open on the image, then the analysis button of the function selection.
    void OpenIn(const QString& blot, UINT button)
    {
        ASSERT_NO_FATAL_FAILURE(OpenAndChoose(blot, int(button), "the blot"));
        ASSERT_TRUE(WaitUntil([&] { return Panel() != nullptr && Od() != nullptr; }))
            << "the analysis opens" << boxes->Listed();
        CWindowDriver::ProcessEvents(300);
    }

    // File > Save As... with path chosen in the file dialog: the analysis
    // file is there.
    void SaveAnalysisAs(const QString& path)
    {
        dialogs->ChooseFile(path);
        ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("File"), QStringLiteral("Save As...")}));
        CWindowDriver::ProcessEvents(300);
        ASSERT_TRUE(QFileInfo::exists(path)) << "the analysis is saved" << boxes->Listed();
    }

    // File > Open... with path chosen in the file dialog: the analysis opens
    // with its result pane.
    void OpenAnalysis(const QString& path)
    {
        dialogs->ChooseFile(path);
        ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("File"), QStringLiteral("Open...")}));
        ASSERT_TRUE(WaitUntil([&] { return Od() != nullptr && Frame() != nullptr && Frame()->GetResultView(); }))
            << "the analysis opens" << boxes->Listed();
        CWindowDriver::ProcessEvents(500);
    }
};

} // namespace lanixtest::od
