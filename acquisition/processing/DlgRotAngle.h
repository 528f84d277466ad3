#pragma once
// The rotation bar along the bottom of the image view: the user gives an
// angle in its edit or with the angle tracker drawn on the image; Apply
// asks the view to rotate the image by it.
#include "acquisition/processing/BarLabels.h"
#include "acquisition/processing/PanelRequest.h"
#include "acquisition/ui/BaseDialog.h"
#include "acquisition/workflow/KDAngleTracker.h"

#include <functional>
#include <memory>

class CTransparentButton;
class CTransparentGroupBox;

class CDlgRotAngle : public CBDialog, public CPanelRequest
{
    DECLARE_DYNAMIC(CDlgRotAngle)

public:
    static constexpr UINT IDD = 670;
    static constexpr int IDC_VERTICAL = 1517, IDC_HORIZONTAL = 1519, IDC_ANGLE = 1522, IDC_SPIN = 1523,
                         IDC_APPLY = 1057, IDC_UNDO = 1058, IDC_OK_BUTTON = 1109, IDC_CANCEL_BUTTON = 1110;

    explicit CDlgRotAngle(CWnd* pParent = nullptr);
    ~CDlgRotAngle() override;

    BOOL CreateBar(CWnd* pView);
    // bottom: where its bottom edge goes (-1: the view's bottom; see DockToBottom).
    void PlaceInView(CWnd* pView, int bottom = -1);
    // The image rectangle the tracker is confined to (set before creation).
    void SetImageRect(int left, int top, int right, int bottom);
    // Centres the tracker on the point; its angle is kept.
    void InitTracker(int x, int y);
    // Shows the angle as "%5.2f", checks the reference and moves the tracker.
    void SetAngle(bool horizontal, double angle);
    double GetAngleValue() const { return m_tracker.GetAngle(); }
    // The angle; horizontal := whether the horizontal reference is checked.
    double GetAngle(bool& horizontal) const;
    void GetTrackerPoints(CPoint* pPoints, int& count) const;
    void DrawTracker(CDC* pDC, double zoomX, double zoomY, int offsetX, int offsetY) const;

    CKDAngleTracker& GetTracker() { return m_tracker; }
    // Mouse input of the image control in image pixels while the bar is
    // open; non-zero when the tracker took it (the view then redraws).
    bool TrackerDown(CWnd* pControl, POINT point);
    bool TrackerMove(CWnd* pControl, POINT point, double imagePixelsPerScreenPixel);
    bool TrackerUp(CWnd* pControl, POINT point);
    // Called when the bar leaves the image control's magnifier mode (a
    // reference change or a spin step); the view installs it.
    void SetMagnifierOff(std::function<void()> off) { m_magnifierOff = std::move(off); }
    double GetAppliedAngle() const { return m_appliedAngle; }
    void SetAppliedAngle(double angle) { m_appliedAngle = angle; }

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void OnTimer(UINT_PTR nIDEvent) override;
    // The edited angle, limited, becomes the tracker's.
    void ApplyEditedAngle();
    // A step of the spin button: the edited value moved by one degree.
    void StepAngle(int delta);
    void ChangeReference(bool horizontal);
    void RedrawView();

    CRect m_imageRect{0, 0, 0, 0};
    double m_appliedAngle = 0.0;
    bool m_spinStep = false;
    double m_angleLimit = 15.0;
    int m_timerId = 0;
    bool m_writingAngle = false;
    CKDAngleTracker m_tracker;
    CWnd* m_pView = nullptr;
    std::function<void()> m_magnifierOff;

private:
    CBarLabels m_titles;   // the title and labels in the bars' text look
    // The "Lane direction" frame and its two check buttons, drawn on the
    // bar's picture.
    std::unique_ptr<CTransparentGroupBox> m_laneGroup;
    std::unique_ptr<CTransparentButton> m_vertical, m_horizontal;
};
