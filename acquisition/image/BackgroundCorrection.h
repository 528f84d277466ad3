#pragma once
// Helpers of the background corrections: the rolling ball and the tables of
// the bilinear enlargement.
#include <vector>

// The ball for a ball radius R, a trim percentage and a shrink factor:
// width = 2 x half width + 1; heights row by row (width x width).
void BuildRollingBall(int ballRadius, int trimPercent, int shrink, int& width, std::vector<float>& heights);
// Shrink factor and trim percentage for a ball radius, then the ball.
void ChooseBallShrink(int ballRadius, int& shrink, int& trimPercent, int& width, std::vector<float>& heights);
// Index and weight of every target position of a line enlarged by factor.
void MakeInterpolationTables(int targetLength, int smallLength, int factor, std::vector<int>& indices,
                             std::vector<float>& weights);
// Three-point mean along one line of working values in place; the ends use
// themselves as their missing neighbour.
void SmoothLine3(int* values, int count);
