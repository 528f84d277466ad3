#include "platform/services/CheckedMessageBox.h"

namespace oz {

namespace {

int ShowOnScreen(const CMessageBoxRequest& box, const QString& checkText, bool& checked)
{
    // An installed service answers every box (a box on the screen beside
    // it would wait for a user it does not have).
    if (!MessageBoxScreenAvailable() || IsMessageBoxServiceInstalled())
        return ShowMessageBox(box);
    return ShowMessageBoxOnScreen(box, &checkText, &checked);
}

CheckedMessageBox& Installed()
{
    static CheckedMessageBox box;
    return box;
}

} // namespace

int ShowCheckedMessageBox(CMessageBoxRequest box, const QString& checkText, bool& checked)
{
    if (box.caption.isEmpty())
        box.caption = MessageBoxCaption();
    if (Installed())
        return Installed()(box, checkText, checked);
    return ShowOnScreen(box, checkText, checked);
}

CheckedMessageBox InstallCheckedMessageBox(CheckedMessageBox box)
{
    CheckedMessageBox before = std::move(Installed());
    Installed() = std::move(box);
    return before;
}

} // namespace oz
