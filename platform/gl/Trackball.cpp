/*
 * Turns mouse drags and arrow keys into one accumulated rotation, which GetMatrix hands out
 * inverted as the scene's matrix. A drag starts with MouseDown, and each later point is projected
 * onto a ball and compared with the one before it. A constraint narrows the drag to one axis, and
 * BuildGuides can draw the matching circle meanwhile.
 */
#include "platform/gl/Trackball.h"

#include "platform/gl/GLDisplayList.h"
#include "platform/services/Services.h"

#include <cmath>
#include <numbers>

CGLTrackball::CGLTrackball(float radius) : m_radius(radius) {}

void CGLTrackball::SetWindowSize(float width, float height)
{
    // BallPoint divides by the smaller side, so neither may be 0.
    m_width = width > 0 ? width : 1;
    m_height = height > 0 ? height : 1;
}

QQuaternion CGLTrackball::AxisRotation(float angle, const QVector3D& axis)
{
    return QQuaternion::fromAxisAndAngle(axis, angle);
}

void CGLTrackball::SetRotation(float angleX, float angleY, float angleZ)
{
    // The rightmost factor acts first: x, then y, then z. Any rotation gathered so far is
    // replaced.
    m_rotation = AxisRotation(angleZ, {0, 0, 1}) * AxisRotation(angleY, {0, 1, 0}) * AxisRotation(angleX, {1, 0, 0});
}

QMatrix4x4 CGLTrackball::GetMatrix() const
{
    // The rotation says how the eye turns about the scene: the scene turns
    // the other way.
    QMatrix4x4 m;
    m.rotate(m_rotation.conjugated());
    return m;
}

QVector3D CGLTrackball::BallPoint(int x, int y) const
{
    // Window point to [-1, 1] with y up, on the ball of the radius or on the
    // hyperbolic sheet outside it.
    const float s = std::min(m_width, m_height);
    const float px = (2.0f * float(x) - m_width) / s;
    const float py = (m_height - 2.0f * float(y)) / s;
    const float d2 = px * px + py * py;
    const float r2 = m_radius * m_radius;
    // At d2 = r2 / 2 both formulas give radius / sqrt(2), so the surface has no step. In a 400x200
    // window with radius 1, point (300, 100) gives px = 1, py = 0 and pz = 0.5.
    const float pz = d2 < r2 * 0.5f ? std::sqrt(r2 - d2) : r2 * 0.5f / std::sqrt(d2);
    return QVector3D(px, py, pz);
}

void CGLTrackball::MouseDown(int x, int y)
{
    m_dragging = true;
    m_last = BallPoint(x, y);
}

void CGLTrackball::Drag(int x, int y)
{
    QVector3D now = BallPoint(x, y);
    QVector3D from = m_last;
    // Dropping x leaves both vectors in the y-z plane, so the turn between them is about the x
    // axis; dropping y likewise gives the y axis.
    if (m_constraint == kHorizontalAxis) {
        from.setX(0), now.setX(0);
    } else if (m_constraint == kVerticalAxis) {
        from.setY(0), now.setY(0);
    }
    // Stored unprojected and before the early return, so the next step starts from the true
    // pointer position.
    m_last = BallPoint(x, y);
    if (from.lengthSquared() < 1e-12f || now.lengthSquared() < 1e-12f)
        return;
    // The result is normalised because GetMatrix uses the conjugate as the inverse, which holds
    // only at unit length.
    const QQuaternion turn = QQuaternion::rotationTo(from.normalized(), now.normalized());
    // A turn of the scene in view space: the eye's rotation takes its inverse.
    m_rotation = (m_rotation * turn.conjugated()).normalized();
}

void CGLTrackball::MouseMove(int x, int y)
{
    if (m_dragging)
        Drag(x, y);
}

void CGLTrackball::MouseUp(int x, int y)
{
    if (m_dragging)
        Drag(x, y);
    m_dragging = false;
}

BOOL CGLTrackball::Key(UINT virtualKey)
{
    QQuaternion turn;
    switch (virtualKey) {
    case VK_LEFT: turn = AxisRotation(-m_keyStep, {0, 1, 0}); break;
    case VK_RIGHT: turn = AxisRotation(m_keyStep, {0, 1, 0}); break;
    case VK_UP: turn = AxisRotation(-m_keyStep, {1, 0, 0}); break;
    case VK_DOWN: turn = AxisRotation(m_keyStep, {1, 0, 0}); break;
    default: return FALSE;
    }
    // Multiplied in without conjugation, so the scene turns opposite to the angle given. The drag
    // constraint is not consulted.
    m_rotation = (m_rotation * turn).normalized();
    return TRUE;
}

void CGLTrackball::BuildGuides(CGLDisplayList& list) const
{
    if (!m_drawConstraints || !m_dragging || m_constraint == kFree)
        return;
    list.Colour(GetRValue(m_colour) / 255.0f, GetGValue(m_colour) / 255.0f, GetBValue(m_colour) / 255.0f);
    constexpr int kSegments = 48;
    list.Begin(GLPrimitive::Lines);
    for (int i = 0; i < kSegments; ++i) {
        // Each of the 48 segments spans 7.5 degrees and repeats its neighbour's end point, since
        // Lines takes separate pairs; the last ends at the full turn and closes the circle.
        const double a0 = 2 * std::numbers::pi * i / kSegments, a1 = 2 * std::numbers::pi * (i + 1) / kSegments;
        const float c0 = float(std::cos(a0)) * m_radius, s0 = float(std::sin(a0)) * m_radius;
        const float c1 = float(std::cos(a1)) * m_radius, s1 = float(std::sin(a1)) * m_radius;
        if (m_constraint == kHorizontalAxis) {   // the circle in the y-z plane
            list.Vertex(0, c0, s0);
            list.Vertex(0, c1, s1);
        } else {                                 // the circle in the x-z plane
            list.Vertex(c0, 0, s0);
            list.Vertex(c1, 0, s1);
        }
    }
    list.End();
}
