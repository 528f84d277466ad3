#include "platform/services/CheckedMessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

#include <map>

namespace oz {

namespace {

bool ScreenAvailable()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

int ShowOnScreen(const CMessageBoxRequest& box, const QString& checkText, bool& checked)
{
    if (!ScreenAvailable())
        return ShowMessageBox(box);
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (box.type & MB_ICONMASK) {
    case MB_ICONHAND: icon = QMessageBox::Critical; break;
    case MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case MB_ICONEXCLAMATION: icon = QMessageBox::Warning; break;
    case MB_ICONASTERISK: icon = QMessageBox::Information; break;
    default: break;
    }
    QMessageBox dialog(icon, box.caption, box.text, QMessageBox::NoButton, QApplication::activeWindow());
    std::map<QAbstractButton*, int> byButton;
    const int def = MessageBoxDefaultAnswer(box.type);
    for (int answer : MessageBoxButtons(box.type)) {
        QMessageBox::StandardButton standard = QMessageBox::Ok;
        switch (answer) {
        case IDCANCEL: standard = QMessageBox::Cancel; break;
        case IDABORT: standard = QMessageBox::Abort; break;
        case IDRETRY: standard = QMessageBox::Retry; break;
        case IDIGNORE: standard = QMessageBox::Ignore; break;
        case IDYES: standard = QMessageBox::Yes; break;
        case IDNO: standard = QMessageBox::No; break;
        default: break;
        }
        QPushButton* button = dialog.addButton(standard);
        byButton[button] = answer;
        if (answer == def)
            dialog.setDefaultButton(button);
    }
    auto* check = new QCheckBox(checkText, &dialog);
    check->setChecked(checked);
    dialog.setCheckBox(check);
    dialog.exec();
    checked = check->isChecked();
    const auto it = byButton.find(dialog.clickedButton());
    return it != byButton.end() ? it->second : MessageBoxUnattendedAnswer(box.type);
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
