// The analysis window's calibration band assignment: the modal dialog run
// for the calibration and volume reference pages.
#include "analysis/shell/ImageDoc.h"
#include "analysis/workspace/Analyse.h"
#include "analysis/workspace/FormImageView.h"
#include "analysis/workspace/ODCalibrationAssignValue.h"

#include <algorithm>

namespace lanix {

void CFormImageView::RunCalibrationAssignment(bool molecularWeight, CImageDoc* doc)
{
    CAnalyse* analyse = doc ? doc->GetAnalyse() : nullptr;
    if (!analyse)
        return;
    // Every lane of the result table selected, as its "Select all lanes" button does.
    if (analyse->type == CAnalyse::MolecularWeight)
        SendMessage(WM_USER + 20, 0x30000, 0x310003);
    else if (analyse->type == CAnalyse::OpticalDensity)
        SendMessage(WM_USER + 30, 0x20000, 0x310003);
    CMwAnalyse* part = molecularWeight ? analyse->mw.get() : static_cast<CMwAnalyse*>(analyse->od.get());
    if (!part)
        return;
    COdCalibParam& block = part->calibration;
    CODCalibrationAssignValue dialog(this);
    dialog.Init(molecularWeight ? 1 : 0, doc);
    // Every point present in all three parallel lists.
    const size_t points =
        std::min({block.assignmentLanes.size(), block.assignmentSpots.size(), block.assignmentValues.size()});
    for (size_t i = 0; i < points; ++i)
        dialog.AddElement(block.assignmentValues[i], block.assignmentLanes[i], block.assignmentSpots[i]);
    const bool ok = dialog.DoModal() == IDOK;
    block.assignmentLanes.clear();
    block.assignmentSpots.clear();
    block.assignmentValues.clear();
    int value = 0, lane = 0, spot = 0;
    for (bool more = ok ? dialog.FirstEdited(value, lane, spot) : dialog.FirstInitial(value, lane, spot); more;
         more = ok ? dialog.NextEdited(value, lane, spot) : dialog.NextInitial(value, lane, spot)) {
        block.assignmentLanes.push_back(uint16_t(lane));
        block.assignmentSpots.push_back(uint16_t(spot));
        block.assignmentValues.push_back(uint16_t(value));
    }
    if (analyse->od)
        analyse->od->SetSpotPicking(0);
    SendMessage(WM_USER + 20, molecularWeight ? 0x30004 : 0x30002, 0x330003);
}

} // namespace lanix
