#pragma once
// The background removal bar of the image view: a strength and the kind of
// spots; Apply, Undo, OK and Cancel become image process commands to the
// view, which runs the removal and records it.
#include "acquisition/processing/BarLabels.h"
#include "acquisition/processing/PanelRequest.h"
#include "acquisition/ui/BaseDialog.h"

class CBaseDib;

class CDlgPP_BKRemoval : public CBDialog, public CPanelRequest
{
    DECLARE_DYNAMIC(CDlgPP_BKRemoval)

public:
    static constexpr UINT IDD = 444;
    static constexpr int IDC_SLIDER = 1413, IDC_VALUE = 1415, IDC_WHITE_SPOTS = 1079, IDC_BLACK_SPOTS = 1080,
                         IDC_PROGRESS = 1466, IDC_APPLY = 1057, IDC_UNDO = 1058, IDC_OK_BUTTON = 1109,
                         IDC_CANCEL_BUTTON = 1110;
    // Image process operations sent to the view.
    static constexpr int kOpRemove = 32, kOpRestore = 33;

    explicit CDlgPP_BKRemoval(CWnd* pParent = nullptr);

    // What the view tells the bar before it creates it: the current image's
    // number and buffer, whether its polarity is known and it is shown
    // negative, and whether it is shown with the inverted grey palette. The
    // buffer is read only while the window is created.
    void SetOpening(int imageNumber, const CBaseDib* image, bool polarityKnown, bool shownNegative,
                    bool invertedPalette);
    BOOL CreateBar(CWnd* pView);
    // bottom: where its bottom edge goes (-1: the view's bottom; see DockToBottom).
    void PlaceInView(CWnd* pView, int bottom = -1);

    int m_imageNumber = -1;        // 1-based image the open bar works on
    int m_initialStrength = 10;
    bool m_whiteSpots = true;
    bool m_appliedPolarity = true;
    bool m_swapOptionTexts = false;
    int m_strength = 10;
    bool m_applied = false;
    // Set by the view when it opens the bar: whether the current image's
    // polarity is known, and whether it is shown negative.
    bool m_polarityKnown = false;
    bool m_shownNegative = false;

    // The parameter sent with the last Apply (100 - strength for white
    // spots, the strength for black ones).
    int GetApplyParameter() const { return m_applyParameter; }
    // The value the view records with the operation: the strength, plus
    // 200 when black spots were removed.
    int GetRecordValue() const { return m_strength + (m_appliedPolarity ? 0 : 200); }
    // The parameter an Apply sends for a strength and the polarity it
    // applies: the strength for black spots on an image of known polarity,
    // 100 - strength otherwise. A replay of a recorded removal sends the same.
    static int ApplyParameter(int strength, bool appliedWhite, bool polarityKnown)
    {
        return polarityKnown && !appliedWhite ? strength : 100 - strength;
    }
    CWnd* GetProgressBar() const;

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void Apply();
    void ShowStrength(int position);
    int m_applyParameter = 0;
    const CBaseDib* m_pOpeningImage = nullptr;
    void SetWhiteSpots(bool white);

private:
    CBarLabels m_titles;   // the title and labels in the bars' text look
};
