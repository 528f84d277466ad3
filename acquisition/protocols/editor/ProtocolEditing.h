#pragma once
// Opening the protocol editor on the application in use, as the function
// panel does: on the current protocol, or on the current multiple-image
// protocol while one is in use; after "Save" the edited record (for a
// single-image protocol also its exposure time) becomes the application's.

#include <cstdint>
#include <functional>

class CDlgEditProtocol;
class CWnd;

namespace oz::protocols {

// Runs the editor modally (tests install a runner that scripts it).
using EditorRunner = std::function<intptr_t(CDlgEditProtocol&)>;
void SetEditorRunner(EditorRunner runner);
intptr_t RunEditor(CDlgEditProtocol& editor);
// IDOK when the application took the edited record.
intptr_t EditCurrentProtocol(CWnd* parent);

} // namespace oz::protocols
