// The multiple-imaging run of the image view: its cancellation, which the
// automatic exposure and the start-acquisition command also use. The run's
// start and its steps are not built yet: the command is taken and does nothing.
#include "acquisition/document/AcquisitionModesEnv.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImageViewAcquisitionUtil.h"

using namespace oz::acqview;
using oz::document::ModesEnv;

void CImageView::OnMetaProtocolCommand() {}

void CImageView::CancelMetaProtocol()
{
    if (!m_metaProtocolRunning)
        return;
    m_metaProtocolRunning = 0;
    ModesEnv().metaText(m_metaProtocolStep, Text(672));
    ModesEnv().metaProgress(false);
    UpdateProtocolPanelButtons();
}
