#pragma once
// What the editor's pages read of the lens: the seven lens reference values
// (one per sample position) and the focus range of the lens calibration.
// The program answers through the cabinet's controller; tests install their
// own answers.
#include <functional>

namespace oz::protocols {

struct CLensAccess
{
    // False when the controller cannot give them.
    std::function<bool(int values[7])> lensLimits;
    std::function<bool(int& low, int& high)> focusCalibration;
};
CLensAccess& LensAccess();
// Back to the cabinet's answers.
void ResetLensAccess();

} // namespace oz::protocols
