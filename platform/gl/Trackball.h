#pragma once
// CGLTrackball: the rotation controller of the OpenGL views. A drag on the
// window turns the scene about the axis the mouse describes on a virtual ball;
// a constraint set limits the turn to one axis; the arrow keys turn the scene
// by a fixed step. The rotation is kept as a unit quaternion and given to the
// view as a matrix.
#include "platform/gdi/GdiTypes.h"
#include "platform/ui/WinMessages.h"

#include <QMatrix4x4>
#include <QQuaternion>
#include <QVector3D>

class CGLDisplayList;

class CGLTrackball
{
public:
    // The constraint sets: free, about the screen's horizontal axis only,
    // about the screen's vertical axis only.
    enum Constraint : int { kFree = 0, kHorizontalAxis = 1, kVerticalAxis = 2 };

    explicit CGLTrackball(float radius = 0.8f);

    void SetRadius(float radius) { m_radius = radius; }
    float GetRadius() const { return m_radius; }
    void SetWindowSize(float width, float height);

    // The rotation from angles in degrees about the model axes, x first,
    // then y, then z.
    void SetRotation(float angleX, float angleY, float angleZ);
    void SetRotation(const QQuaternion& rotation) { m_rotation = rotation.normalized(); }
    const QQuaternion& GetRotation() const { return m_rotation; }
    // A rotation of the angle (degrees) about a model axis.
    static QQuaternion AxisRotation(float angle, const QVector3D& axis);
    // The matrix that the view multiplies its model-view matrix with.
    QMatrix4x4 GetMatrix() const;

    void SetConstraint(int set) { m_constraint = set; }
    int GetConstraint() const { return m_constraint; }
    void MouseDown(int x, int y);
    void MouseMove(int x, int y);
    void MouseUp(int x, int y);
    bool IsDragging() const { return m_dragging; }

    // Key rotation: VK_LEFT / VK_RIGHT turn about y by minus / plus the
    // step, VK_UP / VK_DOWN about x. FALSE for other keys.
    void SetKeyStep(float degrees) { m_keyStep = degrees; }
    float GetKeyStep() const { return m_keyStep; }
    BOOL Key(UINT virtualKey);

    // Guides: while a constrained drag runs, the circle of the allowed turn.
    void SetDrawColour(COLORREF colour) { m_colour = colour; }
    COLORREF GetDrawColour() const { return m_colour; }
    void SetDrawConstraints(bool on) { m_drawConstraints = on; }
    bool GetDrawConstraints() const { return m_drawConstraints; }
    // Adds the guides (in view coordinates, unrotated) to the list.
    void BuildGuides(CGLDisplayList& list) const;

private:
    QVector3D BallPoint(int x, int y) const;
    void Drag(int x, int y);

    QQuaternion m_rotation;
    float m_radius;
    float m_width = 1, m_height = 1;
    int m_constraint = kFree;
    float m_keyStep = 5.0f;
    bool m_dragging = false;
    QVector3D m_last;
    COLORREF m_colour = RGB(255, 255, 255);
    bool m_drawConstraints = false;
};
