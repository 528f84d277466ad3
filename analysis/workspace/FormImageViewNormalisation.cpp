// The analysis window's normalisation: the reference band of every lane
// chosen in the normalisation dialog.
#include "analysis/mw/DlgNormalisation.h"
#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/MwNormalisation.h"
#include "analysis/od_colony/OdAnalyse.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/workspace/Analyse.h"
#include "analysis/workspace/FormImageView.h"

namespace lanix {

void CFormImageView::RunNormalisation(int32_t value, CImageDoc* doc, int option)
{
    CAnalyse* a = doc ? doc->GetAnalyse() : nullptr;
    if (!a)
        return;
    const bool mwPart = option != 0;
    CMwAnalyse* part = mwPart ? static_cast<CMwAnalyse*>(a->mw.get()) : static_cast<CMwAnalyse*>(a->od.get());
    if (!part)
        return;
    // Every lane of the result table first ("Select all lanes", action 49 from the pane).
    SendMessage(mwPart ? WM_USER + 20 : WM_USER + 30, mwPart ? 0x30000 : 0x20000, 0x310003);
    CDlgNormalisation dialog(this);
    dialog.Setup(mwPart, doc, value);
    for (const SNormalisationPair& p : CNormalisationAssignment::Read(*part))
        dialog.AddInitialPair(p.lane, p.band);
    if (dialog.DoModal() == IDOK)
        CNormalisationAssignment::Write(*part, dialog.Assignment().Pairs());
    else
        CNormalisationAssignment::Write(*part, dialog.Assignment().InitialPairs());
    m_image.Invalidate(TRUE);
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

} // namespace lanix
