#pragma once
// CGLEnabledView: a view drawn with OpenGL. The kit makes the rendering
// context (its widget is a QOpenGLWidget), clears the colour and depth
// buffers before each draw, and reports an OpenGL error once in a warning
// box. A derived view overrides the three operations OnCreateGL (scene
// set-up, once, with the context current), OnSizeGL and OnDrawGL, and draws
// CGLDisplayList objects, which the kit keeps in vertex buffers and uploads
// again only when they changed. Labels of a list are drawn with the kit's
// bitmap font at their projected points.
#include "platform/gl/GLDisplayList.h"
#include "platform/ui/DocView.h"

#include <QMatrix4x4>

#include <memory>
#include <vector>

class QImage;

namespace oz::gl_detail {
class CGLWidget;
struct GLState;
} // namespace oz::gl_detail

class CGLEnabledView : public CView
{
    DECLARE_DYNAMIC(CGLEnabledView)

public:
    CGLEnabledView();
    ~CGLEnabledView() override;

    // True when an OpenGL context can be made on this display (the
    // offscreen platform, for one, gives none).
    static bool CanCreateContext();
    // True once the view's context exists and the set-up ran.
    bool HasContext() const;

    // Draws the scene at once into the frame buffer and returns it (null
    // image without a context). The frame buffer is read, not the screen.
    QImage GrabFrame();
    // Draws the scene at once (the widget's paint, without waiting for the
    // event loop).
    void RenderFrame();

    // ---- used while drawing (OnCreateGL, OnSizeGL, OnDrawGL)
    void SetClearColour(float r, float g, float b, float a);
    void SetDepthTest(bool on);
    void SetViewport(int x, int y, int width, int height);
    QMatrix4x4& Projection() { return m_projection; }
    QMatrix4x4& ModelView() { return m_modelView; }
    void PushMatrix() { m_stack.push_back(m_modelView); }
    void PopMatrix();
    // Draws the list with the current matrices and depth test.
    void DrawList(const CGLDisplayList& list);
    // The kit's display lists, replayed in order by CallDisplayLists.
    size_t AddDisplayList(CGLDisplayList list);
    void CallDisplayLists();
    // The bitmap font of the labels (face, pixel height, weight, italic).
    void PrepareFont(const QString& face, int height, int weight, bool italic);
    int ViewWidth() const { return m_width; }
    int ViewHeight() const { return m_height; }

protected:
    virtual void OnCreateGL() {}
    // Default: viewport (0, 0, cx, cy); perspective of 40 degrees, the
    // window's aspect, near 0.1, far 10, then a translation of -4 along z.
    virtual void OnSizeGL(int cx, int cy);
    virtual void OnDrawGL() {}

    QWidget* CreateWidget(QWidget* parent, const CREATESTRUCT& cs) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* pDC) override;

private:
    friend class oz::gl_detail::CGLWidget;
    void InitializeGL();
    void ResizeGL(int cx, int cy);
    void PaintGL();

    oz::gl_detail::CGLWidget* m_widget = nullptr;
    std::unique_ptr<oz::gl_detail::GLState> m_gl;
    QMatrix4x4 m_projection;
    QMatrix4x4 m_modelView;
    std::vector<QMatrix4x4> m_stack;
    std::vector<CGLDisplayList> m_displayLists;
    int m_width = 0, m_height = 0;
    bool m_errorReported = false;
};
