#include "acquisition/protocols/editor/ProtocolEditing.h"

#include "acquisition/app/AppHome.h"
#include "acquisition/protocols/editor/DlgEditProtocol.h"
#include "acquisition/protocols/editor/ProtocolHome.h"

namespace oz::protocols {

namespace {
EditorRunner g_editorRunner;
} // namespace

void SetEditorRunner(EditorRunner runner)
{
    g_editorRunner = std::move(runner);
}

intptr_t RunEditor(CDlgEditProtocol& editor)
{
    return g_editorRunner ? g_editorRunner(editor) : editor.DoModal();
}

intptr_t EditCurrentProtocol(CWnd* parent)
{
    CAppHome* home = ProtocolHome();
    if (!home)
        return IDCANCEL;
    auto* meta = home->m_bMetaConfigUsed ? dynamic_cast<CMetaProtocol*>(home->m_pMetaProtocol.get()) : nullptr;
    if (!meta && !home->m_pProtocol)
        return IDCANCEL;
    std::unique_ptr<CDlgEditProtocol> editor =
        meta ? std::make_unique<CDlgEditProtocol>(static_cast<const CMetaProtocol*>(meta), parent)
             : std::make_unique<CDlgEditProtocol>(static_cast<const CAcqProtocol*>(home->m_pProtocol.get()), parent);
    const intptr_t result = RunEditor(*editor);
    if (result != IDOK)
        return result;
    if (meta) {
        meta->CopyFrom(editor->GetWorkingMeta());
    } else {
        home->m_pProtocol->CopyFrom(editor->GetWorkingProtocol());
        home->m_pProtocol->SetExposureTime(editor->GetWorkingProtocol().GetExposureTime());
    }
    return result;
}

} // namespace oz::protocols
