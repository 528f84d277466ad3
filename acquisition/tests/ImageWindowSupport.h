#pragma once
// The image window of the running acquisition program as a session's steps
// look at it: its view, document, frame, band and function pane, and the
// wait for it at the start, as a user waits for the program to settle.
#include "acquisition/document/FunctionDialog.h"
#include "acquisition/document/ImageControlForm.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/tests/SessionSupport.h"
#include "acquisition/workflow/Commentaire.h"
#include "acquisition/workflow/ListCommentaire.h"

#include <gtest/gtest.h>

namespace oz::test::session {

struct SImageWindow
{
    CTessaroApp& app;

    CImageView* View() { return app.GetActiveImageView(); }
    CImagesDoc* Doc() { return View() ? View()->GetImagesDoc() : nullptr; }
    CImageFrame* Frame() { return View() ? DYNAMIC_DOWNCAST(CImageFrame, View()->GetParentFrame()) : nullptr; }
    CMainFrame* Main() { return app.GetMainFrame(); }
    CImageControlForm* Band() { return Frame() ? Frame()->GetControlForm() : nullptr; }
    CFunctionDialog* Pane() { return Frame() ? Frame()->GetFunctionDialog() : nullptr; }

    // Waits for the main window and an image window (with its function pane
    // when withPane), the main window ready for input.
    void WaitForImageWindow(bool withPane = false)
    {
        ASSERT_TRUE(WaitUntil([&] { return Main() && View() && Frame() && (!withPane || Pane()); }))
            << "an image window";
        ASSERT_TRUE(CWindowDriver::Prepare(Main()));
        CWindowDriver::ProcessEvents(500);
    }
};

// How many annotations of the list read `text`.
inline int CountText(CListCommentaire& list, const QString& text)
{
    int n = 0;
    for (int i = 0; i < list.GetCount(); ++i)
        if (CCommentaire* c = list.GetAt(i); c && c->GetText() == text)
            ++n;
    return n;
}

} // namespace oz::test::session
