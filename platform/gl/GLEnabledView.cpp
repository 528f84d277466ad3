/*
 * Runs an OpenGL scene inside a Qt widget whose three callbacks are forwarded to the view.
 * InitializeGL links the shaders and sets the ready flag that the drawing calls test; PaintGL then
 * clears, lets OnDrawGL issue DrawList calls, and drops buffers that went unused. DrawList draws
 * geometry at once but only collects labels, which PaintGL paints with QPainter after the scene.
 * GLState holds what these steps share, and its GL objects may be touched only while the widget's
 * context is current.
 */
#include "platform/gl/GLEnabledView.h"

#include "platform/services/Services.h"
#include "platform/ui/WindowDC.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>
#include <QPainter>

#include <unordered_map>

IMPLEMENT_DYNAMIC(CGLEnabledView, CView)

namespace oz::gl_detail {

// Holds a plain pointer to the view and follows it unchecked, so the view has to be alive whenever
// Qt calls in.
class CGLWidget final : public QOpenGLWidget
{
public:
    CGLWidget(CGLEnabledView* view, QWidget* parent) : QOpenGLWidget(parent), m_view(view) {}
    CGLEnabledView* m_view;

protected:
    void initializeGL() override { m_view->InitializeGL(); }
    void resizeGL(int w, int h) override { m_view->ResizeGL(w, h); }
    void paintGL() override { m_view->PaintGL(); }
};

// x and y are window coordinates of the text's baseline start, in logical pixels.
struct ScreenLabel
{
    float x, y;
    QColor colour;
    QString text;
};

struct CachedBuffer
{
    std::unique_ptr<QOpenGLBuffer> buffer;
    uint64_t generation = 0;
    // Cleared before each draw and set by DrawList; entries still false afterwards are erased.
    bool used = false;
};

struct GLState
{
    QOpenGLFunctions* f = nullptr;
    std::unique_ptr<QOpenGLShaderProgram> program;
    int position = -1, colour = -1, matrix = -1;
    // Keyed by the list's address, so a list has to stay where it is between frames to reuse its
    // upload.
    std::unordered_map<const CGLDisplayList*, CachedBuffer> buffers;
    std::vector<ScreenLabel> labels;
    QFont font{QStringLiteral("Arial")};
    float clear[4] = {0, 0, 0, 1};
    int viewport[4] = {0, 0, 1, 1};
    bool ready = false;
};

} // namespace oz::gl_detail

using oz::gl_detail::CGLWidget;
using oz::gl_detail::CachedBuffer;
using oz::gl_detail::GLState;

namespace {

constexpr char kVertexShader[] =
    "attribute highp vec3 position;\n"
    "attribute lowp vec3 colour;\n"
    "uniform highp mat4 matrix;\n"
    "varying lowp vec3 shade;\n"
    "void main() { gl_Position = matrix * vec4(position, 1.0); shade = colour; }\n";
constexpr char kFragmentShader[] =
    "varying lowp vec3 shade;\n"
    "void main() { gl_FragColor = vec4(shade, 1.0); }\n";

} // namespace

CGLEnabledView::CGLEnabledView() : m_gl(std::make_unique<GLState>())
{
    m_gl->font.setPixelSize(12);
}

CGLEnabledView::~CGLEnabledView()
{
    // Deleting buffers and the program needs their context current, so they are released here and
    // not left to the destruction of m_gl.
    if (m_widget && m_gl->ready) {
        m_widget->makeCurrent();
        m_gl->buffers.clear();
        m_gl->program.reset();
        m_widget->doneCurrent();
    }
}

bool CGLEnabledView::CanCreateContext()
{
    QOpenGLContext context;
    if (!context.create())
        return false;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return false;
    // A context can become current and still have no working driver entry points, so a version
    // string is asked for as well.
    const bool ok = context.functions()->glGetString(GL_VERSION) != nullptr;
    context.doneCurrent();
    return ok;
}

bool CGLEnabledView::HasContext() const
{
    return m_gl->ready;
}

QWidget* CGLEnabledView::CreateWidget(QWidget* parent, const CREATESTRUCT& cs)
{
    m_widget = new CGLWidget(this, parent);
    if (!(cs.style & WS_CHILD))
        m_widget->setWindowFlags(Qt::Window);
    // Tracking delivers moves with no button held; without focus of its own, the widget does not
    // take the keyboard by click or tab.
    m_widget->setMouseTracking(true);
    m_widget->setFocusPolicy(Qt::NoFocus);
    return m_widget;
}

void CGLEnabledView::OnPaint()
{
    CPaintDC dc(this);   // validates; the picture comes from the frame buffer
    if (m_widget)
        m_widget->update();
}

BOOL CGLEnabledView::OnEraseBkgnd(CDC*)
{
    // Reports the background as done; the clear in PaintGL paints it.
    return TRUE;
}

QImage CGLEnabledView::GrabFrame()
{
    if (!m_widget)
        return QImage();
    // The grab comes before the ready test because it can be what first creates the context and
    // runs InitializeGL.
    QImage frame = m_widget->grabFramebuffer();
    if (!m_gl->ready)
        return QImage();
    return frame;
}

void CGLEnabledView::RenderFrame()
{
    if (m_widget)
        m_widget->repaint();
}

void CGLEnabledView::InitializeGL()
{
    GLState& s = *m_gl;
    s.f = m_widget->context()->functions();
    s.program = std::make_unique<QOpenGLShaderProgram>();
    if (!s.program->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader) ||
        !s.program->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader) || !s.program->link()) {
        // With ready still false, PaintGL and DrawList return at once, so a failed link leaves the
        // scene undrawn.
        s.program.reset();
        if (!m_errorReported) {
            m_errorReported = true;
            MessageBox(QStringLiteral("OpenGL: the drawing programs cannot be made."), QString(), MB_ICONWARNING);
        }
        return;
    }
    s.position = s.program->attributeLocation("position");
    s.colour = s.program->attributeLocation("colour");
    s.matrix = s.program->uniformLocation("matrix");
    // Set before OnCreateGL, because SetDepthTest does nothing until it is true.
    s.ready = true;
    OnCreateGL();
}

void CGLEnabledView::ResizeGL(int cx, int cy)
{
    // The size is kept even without a context; DrawList needs the height to turn label positions
    // over.
    m_width = cx;
    m_height = cy;
    if (m_gl->ready)
        OnSizeGL(cx, cy);
}

void CGLEnabledView::OnSizeGL(int cx, int cy)
{
    SetViewport(0, 0, cx, cy);
    m_projection.setToIdentity();
    // perspective() multiplies into the matrix, hence the reset first. A height of 0 would divide
    // by zero, so the aspect falls back to 1. With the shift of -4, model z from 3.9 down to -6
    // lies between the near and far planes.
    m_projection.perspective(40.0f, cy > 0 ? float(cx) / float(cy) : 1.0f, 0.1f, 10.0f);
    m_projection.translate(0, 0, -4);
}

void CGLEnabledView::PaintGL()
{
    GLState& s = *m_gl;
    if (!s.ready)
        return;
    QOpenGLFunctions* f = s.f;
    f->glClearColor(s.clear[0], s.clear[1], s.clear[2], s.clear[3]);
    f->glClearDepthf(1.0f);
    f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (auto& [list, cached] : s.buffers)
        cached.used = false;
    s.labels.clear();
    // Both matrices are put back after OnDrawGL, so a rotation applied there does not add up from
    // frame to frame. Clearing the stack drops any push left without its pop.
    const QMatrix4x4 projection = m_projection, modelView = m_modelView;
    OnDrawGL();
    m_projection = projection;
    m_modelView = modelView;
    m_stack.clear();
    // Buffers of lists that were not drawn this time go.
    std::erase_if(s.buffers, [](const auto& entry) { return !entry.second.used; });
    const GLenum error = f->glGetError();
    if (error != GL_NO_ERROR && !m_errorReported) {
        m_errorReported = true;
        MessageBox(QStringLiteral("OpenGL error %1.").arg(error), QString(), MB_ICONWARNING);
    }
    // Painted last, so labels lie over the geometry whatever its depth, and QPainter's own GL
    // calls cannot disturb the scene's drawing.
    if (!s.labels.empty()) {
        QPainter painter(m_widget);
        painter.setFont(s.font);
        const int ascent = painter.fontMetrics().ascent();
        for (const auto& label : s.labels) {
            painter.setPen(label.colour);
            painter.drawText(QPointF(label.x, label.y), label.text);
        }
        (void)ascent;
    }
}

void CGLEnabledView::SetClearColour(float r, float g, float b, float a)
{
    // Only stored: a call from OnDrawGL shows from the next frame, since this frame is already
    // cleared.
    m_gl->clear[0] = r, m_gl->clear[1] = g, m_gl->clear[2] = b, m_gl->clear[3] = a;
}

void CGLEnabledView::SetDepthTest(bool on)
{
    if (!m_gl->ready)
        return;
    if (on)
        m_gl->f->glEnable(GL_DEPTH_TEST);
    else
        m_gl->f->glDisable(GL_DEPTH_TEST);
}

void CGLEnabledView::SetViewport(int x, int y, int width, int height)
{
    const int* vp = m_gl->viewport;
    (void)vp;
    // Kept in logical pixels for placing labels, while GL gets device pixels: at a ratio of 1.5,
    // 800x600 becomes 1200x900.
    m_gl->viewport[0] = x, m_gl->viewport[1] = y, m_gl->viewport[2] = width, m_gl->viewport[3] = height;
    if (m_gl->ready) {
        const qreal ratio = m_widget->devicePixelRatioF();
        m_gl->f->glViewport(int(x * ratio), int(y * ratio), int(width * ratio), int(height * ratio));
    }
}

void CGLEnabledView::PopMatrix()
{
    // A pop without a push leaves the model-view matrix as it is. The projection is not stacked.
    if (m_stack.empty())
        return;
    m_modelView = m_stack.back();
    m_stack.pop_back();
}

void CGLEnabledView::DrawList(const CGLDisplayList& list)
{
    GLState& s = *m_gl;
    if (!s.ready)
        return;
    const QMatrix4x4 matrix = m_projection * m_modelView;
    // Labels at their window points (y downwards), inside the viewport.
    for (const GLLabel& label : list.Labels()) {
        const QVector4D clip = matrix * QVector4D(label.x, label.y, label.z, 1.0f);
        // A point at or behind the eye has no valid projection; dividing by a negative w would
        // mirror it into view.
        if (clip.w() <= 0)
            continue;
        const float nx = clip.x() / clip.w(), ny = clip.y() / clip.w();
        const float wx = float(s.viewport[0]) + (nx + 1) * 0.5f * float(s.viewport[2]);
        // GL counts y from the bottom. In an 800x600 view with a full viewport, nx = ny = 0.5
        // gives wx = 600 and wy = 600 - 450 = 150.
        const float wy = float(m_height) - (float(s.viewport[1]) + (ny + 1) * 0.5f * float(s.viewport[3]));
        s.labels.push_back({wx, wy, QColor::fromRgbF(label.r, label.g, label.b),
                            QString::fromLatin1(label.text.data(), qsizetype(label.text.size()))});
    }
    // A list holding only labels needs no buffer. Returning before the mark also lets a buffer
    // from its earlier contents go at the end of the frame.
    if (list.Vertices().empty())
        return;
    QOpenGLFunctions* f = s.f;
    CachedBuffer& cached = s.buffers[&list];
    cached.used = true;
    if (!cached.buffer) {
        cached.buffer = std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::VertexBuffer);
        cached.buffer->setUsagePattern(QOpenGLBuffer::StaticDraw);
        cached.buffer->create();
        cached.generation = 0;
    }
    cached.buffer->bind();
    // Unchanged lists skip the upload and draw from what the buffer already holds.
    if (cached.generation != list.Generation()) {
        cached.buffer->allocate(list.Vertices().data(), int(list.Vertices().size() * sizeof(GLVertex)));
        cached.generation = list.Generation();
    }
    s.program->bind();
    s.program->setUniformValue(s.matrix, matrix);
    s.program->enableAttributeArray(s.position);
    s.program->enableAttributeArray(s.colour);
    // These calls describe the buffer bound at this moment, so bind() has to come first. Position
    // starts at byte 0 and colour after three floats, matching the member order of GLVertex.
    s.program->setAttributeBuffer(s.position, GL_FLOAT, 0, 3, sizeof(GLVertex));
    s.program->setAttributeBuffer(s.colour, GL_FLOAT, 3 * sizeof(float), 3, sizeof(GLVertex));
    for (const GLRange& range : list.Ranges()) {
        switch (range.kind) {
        case GLPrimitive::Lines:
            // Clearing the low bit drops an unpaired last vertex: 5 becomes 4.
            f->glDrawArrays(GL_LINES, GLint(range.first), GLsizei(range.count & ~1u));
            break;
        case GLPrimitive::QuadStrip:
            // A quad strip's quads are the triangle strip's pairs of triangles;
            // an odd last vertex closes no quad.
            if (range.count >= 4)
                f->glDrawArrays(GL_TRIANGLE_STRIP, GLint(range.first), GLsizei(range.count & ~1u));
            break;
        case GLPrimitive::Quads:
            // Each quad needs a fan of its own, as one longer fan would join them all at the first
            // vertex. With 10 vertices, fans start at 0 and 4 and the last two are not drawn.
            for (uint32_t q = 0; q + 4 <= range.count; q += 4)
                f->glDrawArrays(GL_TRIANGLE_FAN, GLint(range.first + q), 4);
            break;
        }
    }
    s.program->disableAttributeArray(s.position);
    s.program->disableAttributeArray(s.colour);
    cached.buffer->release();
    s.program->release();
}

size_t CGLEnabledView::AddDisplayList(CGLDisplayList list)
{
    // Growing the vector can move the lists to new addresses; they then get new buffers at their
    // next draw.
    m_displayLists.push_back(std::move(list));
    return m_displayLists.size() - 1;
}

void CGLEnabledView::CallDisplayLists()
{
    for (const CGLDisplayList& list : m_displayLists)
        DrawList(list);
}

void CGLEnabledView::PrepareFont(const QString& face, int height, int weight, bool italic)
{
    QFont font(face);
    // A height of 0 or less falls back to 12 pixels, the constructor's size. Weights reduce to
    // two: 600 is normal, 700 bold.
    font.setPixelSize(height > 0 ? height : 12);
    font.setWeight(weight >= 700 ? QFont::Bold : QFont::Normal);
    font.setItalic(italic);
    m_gl->font = font;
}
