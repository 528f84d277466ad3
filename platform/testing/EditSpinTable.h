#pragma once
// The checks of one row of a table of edit-with-spin pairs (GoogleTest; for
// the test programs of both programs): the arrows are drawn, and toward each
// end a typed number stays as typed, caret at its end, the clicks reach the
// end, and one more click leaves it there (or carries on to `beyondHigh`
// where the spin does).
#include "platform/testing/EditSpinWalk.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace oz::test {

inline void ExpectWalksToBothEnds(const SEditSpinPair& pair, const SEditSpinEnd& nearLow, const QString& low,
                                  const SEditSpinEnd& nearHigh, const QString& high, const QString& beyondHigh = {})
{
    EXPECT_TRUE(SpinShowsArrows(pair.spin));
    for (int toward : {-1, +1}) {
        const SEditSpinEnd& end = toward < 0 ? nearLow : nearHigh;
        const QString& expected = toward < 0 ? low : high;
        const SEditSpinSeen seen = WalkToEnd(pair, end, toward);
        const QString steps = QStringList(seen.steps.begin(), seen.steps.end()).join(u',');
        SCOPED_TRACE(testing::Message() << (toward < 0 ? "down" : "up") << ": typed " << end.typed.toStdString()
                                        << ", then " << steps.toStdString());
        EXPECT_EQ(seen.typedShown, end.typed);
        EXPECT_EQ(seen.caret, int(end.typed.size()));
        EXPECT_EQ(seen.end, expected);
        EXPECT_EQ(seen.afterOneMore, toward > 0 && !beyondHigh.isEmpty() ? beyondHigh : expected);
    }
}

} // namespace oz::test
