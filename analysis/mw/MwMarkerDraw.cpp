// The marker page's report drawings: not drawn yet (nothing drawn, size 0 x 0).
#include "analysis/mw/MwMarker.h"

namespace lanix {

MwPoint CMwMarkerParam::DrawMarkerValues(CDC*, CMwAnalyse&, int, int, CPen*, CPen*, const TEXTMETRIC&)
{
    return MwPoint{0, 0};
}

MwPoint CMwMarkerParam::DrawCalibrationCurve(CDC*, CMwAnalyse&, int, int, CPen*, const TEXTMETRIC&)
{
    return MwPoint{0, 0};
}

} // namespace lanix
