/*
 * Shows a scene that the mouse can turn, and captures it for files, the clipboard and printing.
 * Changes only mark the scene stale; the next OnDrawGL rebuilds it and draws it under the
 * trackball's rotation, followed by the guides and a small axis gizmo. A capture grabs the GL
 * frame, lays it over the parent's pixels and stores the result in m_renderTarget, which the
 * output methods read. PrintToPage takes no capture of its own, so one must have been made before.
 */
#include "acquisition/view3d/ReliefView.h"

#include "platform/core/File.h"
#include "platform/gdi/Dc.h"
#include "platform/services/Services.h"

#include <QFile>
#include <QImage>
#include <QPainter>

IMPLEMENT_DYNAMIC(CReliefView, CGLEnabledView)

CReliefView::CReliefView(float zoom) : m_trackball(0.8f), m_table(oz::view3d::DefaultColourTable()), m_zoom(zoom)
{
    m_trackball.SetRotation(InitialRotation());
    m_trackball.SetDrawColour(RGB(130, 80, 30));
    m_trackball.SetDrawConstraints(true);
    RegisterWindowClass();
}

CReliefView::~CReliefView()
{
    m_renderTarget.Free();
}

// In a quaternion product the right factor acts first: the turn about x, then the one about y.
// Swapping them would give a different starting view.
QQuaternion CReliefView::InitialRotation()
{
    return CGLTrackball::AxisRotation(-25, {0, 1, 0}) * CGLTrackball::AxisRotation(-40, {1, 0, 0});
}

BOOL CReliefView::RegisterWindowClass()
{
    // Our windows are made by their objects: the class is a name that
    // FindWindow can look for.
    return TRUE;
}

BOOL CReliefView::CreateChild(CWnd* parent, const RECT& rect)
{
    return Create(QString::fromLatin1(kWindowClass), QStringLiteral("3D view"), WS_CHILD | WS_VISIBLE, rect, parent,
                  kViewId);
}

// Zoom is built into the vertices, so a new value needs a rebuild. No repaint is requested here;
// the change shows at the next draw.
void CReliefView::SetZoom(float zoom)
{
    if (zoom != m_zoom) {
        m_zoom = zoom;
        m_sceneStale = true;
    }
}

COLORREF CReliefView::GetColourEntry(int index) const
{
    // The table stores blue, green, red, hence the reversed offsets. Indices outside the table
    // take its nearest end: 300 reads entry 255.
    const size_t i = size_t(std::clamp(index, 0, 255)) * 3;
    return RGB(m_table[i + 2], m_table[i + 1], m_table[i]);
}

void CReliefView::SceneChanged()
{
    m_sceneStale = true;
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

// The list is cleared first because scene builders may append to it. The flag drops only after
// BuildScene returns, so a build that throws is tried again at the next draw.
void CReliefView::BuildSceneNow()
{
    if (!m_sceneStale)
        return;
    m_scene.Clear();
    BuildScene(m_scene);
    m_sceneStale = false;
}

void CReliefView::OnCreateGL()
{
    SetDepthTest(true);
    SetClearColour(0, 0, 0, 1);
    AddDisplayList(oz::view3d::BuildAxisGizmo());
    PrepareFont(QStringLiteral("Arial"), 20, 400, false);
}

void CReliefView::OnSizeGL(int cx, int cy)
{
    // The trackball gets the new size as well, because it is handed mouse positions in window
    // pixels.
    m_trackball.SetWindowSize(float(cx), float(cy));
    CGLEnabledView::OnSizeGL(cx, cy);
}

void CReliefView::OnDrawGL()
{
    PushMatrix();
    ModelView() *= m_trackball.GetMatrix();
    PushMatrix();
    BuildSceneNow();
    DrawList(m_scene);
    // The guides in view space.
    m_guides.Clear();
    m_trackball.BuildGuides(m_guides);
    if (!m_guides.Empty()) {
        PushMatrix();
        ModelView().setToIdentity();
        DrawList(m_guides);
        PopMatrix();
    }
    // The gizmo small in the lower left corner, over everything.
    SetViewport(0, 0, ViewWidth() / 6, ViewHeight() / 6);
    // Back to the trackball's rotation alone, so the gizmo turns with the scene. Depth testing is
    // off while it is drawn, as scene depths would otherwise hide parts of it.
    PopMatrix();
    SetDepthTest(false);
    CallDisplayLists();
    SetDepthTest(true);
    SetViewport(0, 0, ViewWidth(), ViewHeight());
    PopMatrix();
}

void CReliefView::OnMouseMove(UINT, CPoint point)
{
    m_trackball.MouseMove(point.x, point.y);
    // The trackball hears of every move, but a repaint is needed only during a drag, when this
    // view holds the mouse capture.
    if (GetCapture() == this)
        Invalidate(FALSE);
}

void CReliefView::OnLButtonDown(UINT nFlags, CPoint point)
{
    // Ctrl wins when Shift is held too. The constraint is set before MouseDown so that it is in
    // place when the drag begins.
    m_trackball.SetConstraint((nFlags & MK_CONTROL) ? CGLTrackball::kHorizontalAxis
                              : (nFlags & MK_SHIFT) ? CGLTrackball::kVerticalAxis
                                                    : CGLTrackball::kFree);
    m_trackball.MouseDown(point.x, point.y);
    // Capturing the mouse keeps moves and the button release coming when the pointer leaves the
    // view.
    SetCapture();
    Invalidate(FALSE);
}

void CReliefView::OnLButtonUp(UINT, CPoint point)
{
    m_trackball.MouseUp(point.x, point.y);
    if (GetCapture() == this)
        ReleaseCapture();
    Invalidate(FALSE);
}

void CReliefView::OnDestroy()
{
    m_renderTarget.Free();
    CGLEnabledView::OnDestroy();
}

// rect is in screen coordinates. The parent's stored pixels fill it first, supplying what lies
// beside the view, and the GL frame goes on top at the view's offset. If rect starts 8 pixels
// inside the view, that offset is -8 and the frame's border is cut off. An empty rect gives a null
// image.
QImage CReliefView::ComposeCapture(const QImage& frame, const RECT& rect)
{
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return QImage();
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    if (CWnd* parent = GetParent()) {
        CPoint origin(rect.left, rect.top);
        parent->ScreenToClient(&origin);
        painter.drawImage(QPoint(0, 0), parent->BackingStore(), QRect(origin.x, origin.y, width, height));
    }
    CRect view;
    GetWindowRect(&view);
    if (!frame.isNull())
        painter.drawImage(QPoint(view.left - rect.left, view.top - rect.top), frame);
    return picture;
}

void CReliefView::Capture()
{
    if (!GetSafeHwnd())
        return;
    const QImage frame = GrabFrame();
    m_renderTarget.CaptureImage(ComposeCapture(frame, CaptureRect()));
}

void CReliefView::RenderNow()
{
    // The flag is up only while Capture runs, which tells a requested capture from ordinary
    // drawing.
    m_captureRequest = true;
    Capture();
    m_captureRequest = false;
    if (CWnd* main = AfxGetMainWnd())
        main->BringWindowToTop();
}

BOOL CReliefView::RenderAfterDelay(const QString& path)
{
    // Blocks the calling thread for a second before the capture starts.
    Sleep(1000);
    RenderNow();
    if (!m_renderTarget.HasBitmap())
        return FALSE;
    CFile file;
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary))
        return FALSE;
    bool written = false;
    try {
        written = m_renderTarget.WriteBmpFile(file);
        // Closing is inside the try block too, so an error raised there also counts as a failed
        // write.
        file.Close();
    } catch (...) {
        written = false;
    }
    if (!written)
        QFile::remove(path);   // no half-written picture stays behind
    return written ? TRUE : FALSE;
}

void CReliefView::RenderAndRaise()
{
    m_captureRequest = true;
    Capture();
    m_captureRequest = false;
    if (CWnd* main = AfxGetMainWnd())
        main->BringWindowToTop();
    // Uses the picture just stored; without a bitmap the call does nothing.
    m_renderTarget.CopyToClipboard(this);
}

void CReliefView::PrintToPage(CDC* printer)
{
    if (!printer || !m_renderTarget.HasBitmap())
        return;
    CRect client;
    GetClientRect(&client);
    // Page sizes are in device pixels. The proportions come from the client area, and the picture
    // starts at the page's top left corner.
    const SIZE size = oz::view3d::FitToPage(printer->GetDeviceCaps(HORZRES), printer->GetDeviceCaps(VERTRES),
                                            client.Width(), client.Height(), PrintPixelLimit());
    m_renderTarget.StretchTo(printer, CRect(0, 0, size.cx, size.cy));
}
