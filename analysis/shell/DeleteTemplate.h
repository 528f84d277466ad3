#pragma once
// The template-deletion dialog of the analysis program ("Reset to factory
// parameters"). Its window comes with the analysis dialogs; until then it
// shows nothing and deletes nothing: DoModal answers IDCANCEL.
#include "platform/ui/Dialog.h"

namespace lanix {

class CDeleteTemplate
{
public:
    explicit CDeleteTemplate(CWnd* pParent = nullptr) : m_pParent(pParent) {}
    INT_PTR DoModal() { return IDCANCEL; }

private:
    CWnd* m_pParent;
};

} // namespace lanix
