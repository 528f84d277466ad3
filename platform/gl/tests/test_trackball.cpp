/*
 * Checks the rotation controller through its public calls, with keys and mouse positions fed in
 * directly, and then the display list that its guides are drawn into. Rotations are compared as
 * axis and angle, mostly by absolute value, because a quaternion and its negative describe the
 * same turn. Each test builds its own objects, so their order does not matter.
 */
#include "platform/gl/GLDisplayList.h"
#include "platform/gl/Trackball.h"
#include "platform/services/Services.h"

#include <gtest/gtest.h>

namespace {

// The angle (degrees) and axis of a rotation.
void AngleAxisOf(const QQuaternion& q, float& angle, QVector3D& axis)
{
    q.getAxisAndAngle(&axis, &angle);
}

} // namespace

TEST(Trackball, ArrowKeysTurnByTheStepAboutTheirAxes)
{
    CGLTrackball ball;
    ball.SetRotation(0, 0, 0);
    ball.SetKeyStep(35);
    EXPECT_TRUE(ball.Key(VK_LEFT));
    float angle = 0;
    QVector3D axis;
    AngleAxisOf(ball.GetRotation(), angle, axis);
    EXPECT_NEAR(std::abs(angle), 35.0f, 1e-3f);
    EXPECT_NEAR(std::abs(axis.y()), 1.0f, 1e-4f);
    // Negating both axis and angle gives the same turn, so only the sign of their product tells
    // the direction.
    EXPECT_LT(axis.y() * angle, 0) << "left turns by minus the step";
    ball.SetKeyStep(1);
    for (int i = 0; i < 35; ++i)
        ball.Key(VK_RIGHT);
    // The scalar is the cosine of half the angle: one degree left over would give about 0.99996
    // and miss the tolerance.
    EXPECT_NEAR(ball.GetRotation().scalar(), 1.0f, 1e-5f) << "35 single steps back to the start";
    EXPECT_FALSE(ball.Key('A'));
}

TEST(Trackball, ConstraintSetsKeepTheTurnOnOneAxis)
{
    struct Case { int set; QVector3D axis; };
    for (const Case c : {Case{CGLTrackball::kHorizontalAxis, {1, 0, 0}}, Case{CGLTrackball::kVerticalAxis, {0, 1, 0}}}) {
        CGLTrackball ball;
        ball.SetRotation(0, 0, 0);
        ball.SetWindowSize(400, 400);
        ball.SetConstraint(c.set);
        ball.MouseDown(200, 200);
        // 60 pixels across and 50 up: a free drag would mix both axes, so the constraint has to
        // drop one part.
        ball.MouseMove(260, 150);   // a diagonal drag
        ball.MouseUp(280, 130);
        float angle = 0;
        QVector3D axis;
        AngleAxisOf(ball.GetRotation(), angle, axis);
        EXPECT_GT(std::abs(angle), 1.0f) << c.set;
        EXPECT_NEAR(std::abs(QVector3D::dotProduct(axis, c.axis)), 1.0f, 1e-3f) << c.set;
        EXPECT_FALSE(ball.IsDragging());
    }
    CGLTrackball free;
    free.SetWindowSize(400, 400);
    free.SetConstraint(CGLTrackball::kFree);
    const QQuaternion before = free.GetRotation();
    free.MouseMove(300, 300);   // no button: nothing turns
    EXPECT_EQ(free.GetRotation(), before);
}

TEST(Trackball, GuidesOnlyWhileAConstrainedDragRuns)
{
    CGLTrackball ball;
    ball.SetDrawConstraints(true);
    ball.SetDrawColour(RGB(130, 80, 30));
    CGLDisplayList list;
    ball.BuildGuides(list);
    // Drawing is switched on, but no constraint is set and no drag runs yet.
    EXPECT_TRUE(list.Empty());
    ball.SetConstraint(CGLTrackball::kVerticalAxis);
    ball.MouseDown(10, 10);
    ball.BuildGuides(list);
    ASSERT_FALSE(list.Empty());
    EXPECT_FLOAT_EQ(list.Vertices()[0].r, 130 / 255.0f);
}

TEST(GLDisplayList, LinesShareARangeAndEveryChangeMovesTheGeneration)
{
    CGLDisplayList list;
    const uint64_t empty = list.Generation();
    list.Line(0, 0, 0, 1, 0, 0);
    list.Line(0, 0, 0, 0, 1, 0);
    EXPECT_NE(list.Generation(), empty);
    ASSERT_EQ(list.Ranges().size(), 1u);
    // Two vertices for each of the two lines, gathered in one range.
    EXPECT_EQ(list.Ranges()[0].count, 4u);
    list.Begin(GLPrimitive::QuadStrip);
    list.End();
    EXPECT_EQ(list.Ranges().size(), 1u) << "an empty primitive adds no range";
    const uint64_t filled = list.Generation();
    list.Clear();
    EXPECT_NE(list.Generation(), filled);
    EXPECT_TRUE(list.Empty());
}
