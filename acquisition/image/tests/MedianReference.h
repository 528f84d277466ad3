#pragma once
// The tie-aware median of a square, written out plainly for the tests: the
// values above the centre c (a of them) and below it (b), each sorted;
// h = (a + b) / 2; values equal to c are left out.
#include <algorithm>
#include <vector>

inline int TieAwareMedian(const std::vector<int>& square, int c)
{
    std::vector<int> upper, lower;
    for (int v : square) {
        if (v > c)
            upper.push_back(v);
        else if (v < c)
            lower.push_back(v);
    }
    std::sort(upper.begin(), upper.end());
    std::sort(lower.begin(), lower.end());
    const int a = int(upper.size()), b = int(lower.size()), h = (a + b) / 2;
    if (h < a)
        return upper[size_t(a - h - 1)];
    if (h < b)
        return lower[size_t(h)];
    return c;
}

// The eight neighbours of a 3 x 3 square.
inline int ScalarMedian(const int (&nb)[8], int c)
{
    return TieAwareMedian(std::vector<int>(std::begin(nb), std::end(nb)), c);
}
