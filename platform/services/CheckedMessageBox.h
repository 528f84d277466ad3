#pragma once
// A message box with a check box under its text ("Don't ask me again"). The
// question goes through an installable function so that tests answer it;
// the default shows the box with its check box on a screen and, without one
// or while a message-box service of its own is installed, asks the
// message-box service the plain question (the check box stays as it was
// given).
#include "platform/services/Services.h"

#include <functional>

namespace oz {

using CheckedMessageBox = std::function<int(const CMessageBoxRequest& box, const QString& checkText, bool& checked)>;

// Shows the box; checked gives the check box's first state and takes its last.
int ShowCheckedMessageBox(CMessageBoxRequest box, const QString& checkText, bool& checked);
// Installs the function that answers (null: the default); returns the one before.
CheckedMessageBox InstallCheckedMessageBox(CheckedMessageBox box);
// Whether a message-box service other than the default one is installed.
bool IsMessageBoxServiceInstalled();

} // namespace oz
