#pragma once
// CReliefView: what the 3-D views of both programs share on top of the
// OpenGL view kit: the trackball and its mouse handling, the colour table,
// the zoom, the scene set-up (depth test, black background, axis gizmo,
// label font), the projection, and the render target through which the
// drawn picture is printed, written as a BMP file or put on the clipboard.
// A program's view gives the scene and the capture rectangle.
#include "acquisition/view3d/GLMemoryDC.h"
#include "acquisition/view3d/Relief3D.h"
#include "platform/gl/GLEnabledView.h"
#include "platform/gl/Trackball.h"

class QImage;

class CReliefView : public CGLEnabledView
{
    DECLARE_DYNAMIC(CReliefView)

public:
    static constexpr UINT kViewId = 1025;
    static constexpr char kWindowClass[] = "CKDOpenGlView";

    explicit CReliefView(float zoom);
    ~CReliefView() override;

    // Registers the window class once per process; TRUE.
    static BOOL RegisterWindowClass();
    // Creates the view as a visible child window of the parent.
    BOOL CreateChild(CWnd* parent, const RECT& rect);

    void SetZoom(float zoom);
    float GetZoom() const { return m_zoom; }
    int GetZoomPercent() const { return int(m_zoom * 100.0f); }
    // The 768-byte colour table (blue, green, red per entry).
    oz::view3d::ColourTable& ColourTable() { return m_table; }
    const oz::view3d::ColourTable& ColourTable() const { return m_table; }
    // One entry as RGB.
    COLORREF GetColourEntry(int index) const;
    // After the colour table or anything else the scene is built from changed.
    void SceneChanged();

    // Draws with capture: the render target receives the picture.
    void RenderNow();
    // Waits 1000 ms, draws with capture, brings the main window to the top
    // and writes the picture as a BMP file; FALSE when nothing was written.
    BOOL RenderAfterDelay(const QString& path);
    // Draws with capture, brings the main window to the top and puts the
    // picture on the clipboard.
    void RenderAndRaise();
    // Stretches the captured picture onto the printer's page.
    void PrintToPage(CDC* printer);

    CGLTrackball& Trackball() { return m_trackball; }
    const CGLMemoryDC& RenderTarget() const { return m_renderTarget; }
    // The scene as last built (for tests and measurements).
    const CGLDisplayList& Scene() const { return m_scene; }
    // Builds the scene now when it is stale.
    void BuildSceneNow();

    // The rotation the view starts with: -25 degrees about y composed with
    // -40 degrees about x.
    static QQuaternion InitialRotation();

protected:
    // The scene of the program's view, in model units.
    virtual void BuildScene(CGLDisplayList& scene) = 0;
    // The screen rectangle that a capture takes.
    virtual RECT CaptureRect() const = 0;
    // Pixel limit of PrintToPage's halving.
    virtual int64_t PrintPixelLimit() const = 0;

    void OnCreateGL() override;
    void OnSizeGL(int cx, int cy) override;
    void OnDrawGL() override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnDestroy() override;

    void Capture();
    // The picture of the rectangle: the parent's pixels with the frame
    // buffer over the view's place.
    QImage ComposeCapture(const QImage& frame, const RECT& rect);

    CGLTrackball m_trackball;
    oz::view3d::ColourTable m_table;
    float m_zoom;
    CGLMemoryDC m_renderTarget;
    bool m_captureRequest = false;
    CGLDisplayList m_scene;
    CGLDisplayList m_guides;
    bool m_sceneStale = true;
};
