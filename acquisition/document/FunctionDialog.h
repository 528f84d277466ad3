#pragma once
// The workflow function panel at the left of an image window. The least
// that the image frame needs until the workflow panels are built: a form
// pane with the panel's background colour that accepts the panel to show.
#include "acquisition/ui/KDFormView.h"

class CFunctionDialog : public CKDFormView
{
    DECLARE_DYNCREATE(CFunctionDialog)

public:
    CFunctionDialog();
    void OnInitialUpdate() override;
    // Shows a workflow panel (0 capture, 1 edit, 2, 3 analyse, 4 post-processing); TRUE when accepted.
    virtual BOOL ShowPanel(int panel);
    int m_nCurrentPanel = 0;
};
