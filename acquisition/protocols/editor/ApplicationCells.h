#pragma once
// What the application list and the selection panel share: the avatar
// picture of an entry drawn into a grid cell, the grid that takes the place
// of a template's stand-in control and tells its parent about every click,
// and the user-right test before a change of the applications.
#include "acquisition/ui/KDGrid.h"

#include <QImage>

#include <cstdint>
#include <functional>

namespace oz::protocols {

// What the application list and panel ask of the image window around them;
// the function pane installs the answers (the defaults: no acquisition runs,
// nothing else to refresh).
struct CApplicationPanelEnv
{
    std::function<bool()> isAcquisitionRunning;
    std::function<void()> killThreeDViewTimer;
    // After a confirmed choice: the pane's capture controls, the view's
    // protocol buttons and multiple-imaging panel.
    std::function<void(CWnd* pane)> afterSelection;
    // The lens panel's zoom follows the current protocol.
    std::function<void(CWnd* pane)> refreshZoomControl;
};
CApplicationPanelEnv& ApplicationPanelEnv();
void ResetApplicationPanelEnv();

// The avatar picture of an avatar index: the icon resource that the
// application's avatar table gives for it, or a drawn one where the icon
// file is missing. Throws std::invalid_argument for an index outside the table.
QImage AvatarPicture(int32_t avatar);
// Puts the avatar into the cell, the row made as high as the picture plus 5
// and the column 1.5 times its width; the cell's background is painted in the
// colour first. An index outside the table leaves the cell without picture.
void SetAvatarCell(CGridCtrl& grid, int row, int col, int32_t avatar, COLORREF background);
// A colour of the interface by number (the application's table).
COLORREF ResourceColour(uint32_t number);
// True when the user may change applications (right 0 is asked every time).
bool MayChangeApplications();

} // namespace oz::protocols

// A grid that reports each press on a cell to its parent as NM_CLICK with
// the cell (NM_GRIDVIEW), after the grid selected it; no dragging.
class CClickGrid : public CKDGrid
{
    DECLARE_DYNAMIC(CClickGrid)

public:
    CClickGrid() { EnableDragAndDrop(false); }
    // Replaces the stand-in control id of the parent by this grid at its place.
    BOOL CreateInPlaceOf(CWnd& parent, UINT id);

protected:
    void OnLButtonDown(UINT nFlags, CPoint point) override;
};
