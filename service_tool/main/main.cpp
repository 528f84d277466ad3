#include <QApplication>
#include <QDialog>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wrenfield"));
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Wrenfield"));
    dialog.show();
    if (qEnvironmentVariableIsSet("OZ_QUIT_AFTER_START"))
        QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}
