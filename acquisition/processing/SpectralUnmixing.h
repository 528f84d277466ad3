#pragma once
// Spectral unmixing: two or three channel images of one scene, each with a
// reference area where mainly one fluorophore shines, are separated into one
// image per fluorophore. The mean intensities in the reference areas (divided
// by those of the channels' average image) make a square mixing matrix; its
// inverse applied to every pixel gives the amount of each fluorophore.
//
// Everything here works on the reading scale of the image buffers (8-bit
// values as they are, 16-bit samples shifted by their depth), row 0 at the
// top. Refusals come back as results; the unmixing dialog tells the user.
//
// Matrices are row-major arrays of doubles.
#include "platform/gdi/GdiTypes.h"

#include <QString>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

class CBaseDib;
class CDib;

// At most three channel images take part (four working images with their average).
constexpr int kMaxUnmixChannels = 3;

// Texts of the two refusals the user is told of.
constexpr uint32_t kTextUnmixRankTooLow = 828;
constexpr uint32_t kTextUnmixIllConditioned = 829;

// Pixels at or below this value count as noise when the channel's lowest
// value is taken: 1, 4, 18 and 75 for 256, 1024, 4096 and 16384 grey levels,
// 300 for any other depth.
int UnmixNoiseFloor(int numLevels);

// M[i - 1][k] (n x n, n = N - 1) = mean of plane i over the interior of area
// k, divided by the mean of plane 0 (the average) over the same interior when
// that is 1 or more. The interior leaves a one-pixel border out: rows top + 1
// to bottom - 2, columns left + 1 to right - 2. The caller makes sure every
// interior holds pixels and lies inside the planes.
void BuildMixingMatrix(double* matrix, const float* const* planes, const RECT* areas, int N, int planeWidth);

// Singular values of an m x n matrix (m >= n) in decreasing order, by
// Householder bidiagonalisation and implicit-shift QR iterations. False when
// the matrix holds values that are not finite or the iterations do not settle.
bool ComputeSingularValues(const double* matrix, int m, int n, std::vector<double>& values);

struct CUnmixSolve
{
    bool solved = false;
    int rank = 0;
    double condition = 0.0;  // largest over smallest singular value
    // kTextUnmixRankTooLow or kTextUnmixIllConditioned on refusal; 0 for a
    // matrix with values that are not finite.
    uint32_t textId = 0;
};

// Inverts the n x n mixing matrix into inverse: refused when its rank is
// below n or its condition number is 40 or more; otherwise LU decomposition
// with partial pivoting and a solve against the identity.
CUnmixSolve SolveMixingMatrix(const double* matrix, double* inverse, int n);

// For every pixel p and channel j (n = N - 1 channels, planes[1..n]):
// e = sum over k of inverse[j][k] x channel k at p, at most channel j's own
// value at p, at least low[j]. results holds n planes of width x height.
void ApplyUnmixing(const double* inverse, int N, int width, int height, const float* const* planes,
                   const double* low, double* results);

struct CUnmixResult
{
    enum Status {
        Unmixed,
        TooFewImages,    // fewer than two images: nothing happens
        ImagesDiffer,    // a channel of another size or depth than the first
        TooManyChannels, // more than three images
        BadArea,         // a reference area whose interior is empty or leaves the image
        NoMemory,
        RankTooLow,      // text 828
        IllConditioned,  // text 829 with the condition number
        NotSolvable,     // a matrix with values that are not finite
    };
    Status status = TooFewImages;
    CUnmixSolve solve;
    int channels = 0;
    int width = 0;
    int height = 0;
    std::vector<double> matrix;   // n x n
    std::vector<double> inverse;  // n x n
    std::array<double, 4> low{};  // per channel: lowest value above the noise floor (65536 when none)
    std::array<double, 4> high{}; // per channel: highest value
    // The n result planes one after the other (channel-major), each width x
    // height, row 0 at the top; empty unless unmixed.
    std::vector<double> planes;
    const double* Plane(int j) const { return planes.data() + size_t(j) * size_t(width) * size_t(height); }
};

// The whole computation for the chosen images in order, with the reference
// area drawn on each (an empty rectangle where there is none).
CUnmixResult UnmixImages(std::span<const CBaseDib* const> images, std::span<const RECT> areas);

// Writes one result plane (width x height of the image, row 0 at the top)
// into a copy of the channel's image: each value truncated toward zero and
// stored through the image's pixel store (8-bit values clamped to 0..255);
// then the automatic display window, or 0..255 for an image of 256 grey
// levels, and the display rebuilt.
void StoreUnmixedPlane(CDib& image, const double* plane, bool orange);

// Text 829 with the condition number in place of its "%5.3f".
QString FormatUnmixConditionText(const QString& text, double condition);
