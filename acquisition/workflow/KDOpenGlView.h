#pragma once
// CKDOpenGlView: the current grey-level image as a coloured relief. Every
// pixel is a vertex whose height is its grey value and whose colour comes
// from the 256-entry colour table; the user turns the relief with the mouse,
// the view can turn by itself, draw a calibrated box around the relief, and
// hand its picture to the clipboard, a BMP file or a printer. It lives in the
// 3-D view dialog, which owns the controls.
#include "acquisition/view3d/ReliefView.h"

class CImageDoc;

class CKDOpenGlView : public CReliefView
{
    DECLARE_DYNCREATE(CKDOpenGlView)

public:
    enum ScaleMode : int { kFullScale = 0, kZeroToMaxi = 1, kMiniToMaxi = 2 };

    CKDOpenGlView();
    ~CKDOpenGlView() override;

    // Refuses a colour image (asks the image view, the grandparent, to close
    // the 3-D view with WM_USER + 6, code 13); else shows it.
    bool SetImage(CImageDoc* image);
    CImageDoc* GetImage() const { return m_pImage; }
    void SetLiveMode(bool live);
    bool IsLiveMode() const { return m_live; }
    void SetScaleMode(int mode);
    int GetScaleMode() const { return m_scaleMode; }
    void ShowGrid(bool show);
    bool IsGridShown() const { return m_grid; }
    int GetImageMinimum() const { return m_imageMin; }
    int GetImageMaximum() const { return m_imageMax; }

    void StartRotation();
    void RotationStep();
    void ResetRotation();

    // Called by the dialog when printing begins; nothing to prepare.
    void OnPrintHook(CDC*) {}

    // The range of the relief: divisor of the colours, bottom and top of
    // the heights.
    oz::view3d::ReliefRange CurrentRange() const;

protected:
    void BuildScene(CGLDisplayList& scene) override;
    RECT CaptureRect() const override;
    int64_t PrintPixelLimit() const override { return 40000000; }

private:
    void ComputeMinMax();

    bool m_grid = false;
    int m_scaleMode = kMiniToMaxi;
    int m_imageMax = 0;
    int m_imageMin = 0;
    CImageDoc* m_pImage = nullptr;
    bool m_live = false;
};
