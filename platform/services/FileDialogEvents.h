#pragma once
// What a file dialog tells while it is up: the folder shown changed, the
// file under the selection changed (its full path). An open dialog that
// previews the selected file installs a receiver for the time it runs; the
// file dialogs of the common dialog service (CommonDialogs.h) tell it.
#include <QString>

#include <functional>

class QWidget;

namespace oz {

struct CFileDialogEvents
{
    std::function<void(const QString& folder)> folderChanged;
    std::function<void(const QString& path)> selectionChanged;
    // The dialog's own panel beside the file list: made when the dialog
    // opens, inside host; accept takes a file name as if typed and closes
    // the dialog with OK. The panel is taken out of the dialog again (not
    // deleted) when the dialog closes.
    std::function<QWidget*(QWidget* host, std::function<void(const QString& name)> accept)> panel;
};

// Installs the receiver until destroyed (the previous one comes back then).
class CScopedFileDialogEvents
{
public:
    explicit CScopedFileDialogEvents(CFileDialogEvents events);
    ~CScopedFileDialogEvents();
    CScopedFileDialogEvents(const CScopedFileDialogEvents&) = delete;
    CScopedFileDialogEvents& operator=(const CScopedFileDialogEvents&) = delete;

private:
    CFileDialogEvents m_events;
    const CFileDialogEvents* m_previous;
};

// The receiver installed now, or null.
const CFileDialogEvents* CurrentFileDialogEvents();

} // namespace oz
