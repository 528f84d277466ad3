#pragma once
// A clipboard that the processes of one session share through a folder, for
// the offscreen and minimal platforms, whose own clipboard stays inside each
// process. The default clipboard service is this one when the environment
// names the folder in OZ_CLIPBOARD_FOLDER and there is no screen; every
// process started from one that has it set inherits it, so a program and the
// programs it starts hand data over as through the system's clipboard.
//
// The folder holds one file, "clipboard", readable and writable by its owner
// only, replaced whole at each change (never seen half written):
//   "OZCB" uint32 version 1, uint32 count, then per format uint32 name length,
//   the name in UTF-8, uint32 data length, the data (little-endian).
// A file of another form reads as an empty clipboard.
#include "platform/services/Services.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace oz {

using ClipboardFormats = std::vector<std::pair<QString, QByteArray>>;

QByteArray WriteClipboardFile(const ClipboardFormats& formats);
// The formats of a clipboard file; none when the bytes are not one.
std::optional<ClipboardFormats> ReadClipboardFile(const QByteArray& bytes);

class CFolderClipboard final : public IClipboardService
{
public:
    explicit CFolderClipboard(QString folder);
    bool SetData(const ClipboardFormats& formats) override;
    QByteArray GetData(const QString& format) override;
    QStringList Formats() override;
    void Empty() override;

    const QString& Folder() const { return m_folder; }

private:
    ClipboardFormats Load() const;
    QString m_folder;
};

} // namespace oz
