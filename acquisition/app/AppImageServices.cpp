#include "acquisition/app/AppImageServices.h"

#include "acquisition/app/AppHome.h"
#include "acquisition/app/CabinetAccess.h"
#include "acquisition/app/LanguageList.h"
#include "acquisition/image/DibServices.h"
#include "acquisition/image/ImageMessages.h"
#include "acquisition/image/TiffFile.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QWidget>

#include <memory>

namespace {

// The number the image files give as caption when the cabinet title is meant.
constexpr int kCaptionCabinetTitle = 0;

// The camera facade's and the home's answers to the displayed image.
class CAppDibServices final : public CDibServices
{
public:
    explicit CAppDibServices(const CAppHome& home) : m_home(home) {}

    bool IsCameraType12() const override { return AppCabinet().IsCameraType12(); }
    bool IsLensGroupA() const override { return m_home.m_bLens38mm || AppCabinet().HasLensKind4(); }
    // The live-spot flag belongs to a camera board this system does not
    // have: the facade answers false.
    bool GetSpotLiveFlag() const override { return false; }

private:
    const CAppHome& m_home;
};

std::unique_ptr<CAppDibServices>& Services()
{
    static std::unique_ptr<CAppDibServices> services;
    return services;
}

// A screen to show boxes on: a widget application on a real platform (the
// offscreen and minimal platforms of tests and headless runs have none).
bool HasScreen()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

QWidget* MainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w))
            return w;
    return nullptr;
}

QString Text(int number) { return number > 0 ? AppLoadText(uint32_t(number)) : QString(); }

QString Caption(CAppHome& home, int captionId)
{
    return captionId == kCaptionCabinetTitle ? home.GetCabinetTitle() : Text(captionId);
}

} // namespace

void InstallImageServices(CAppHome& home)
{
    SetTiffDpiInformation(home.m_nDpiInformation);
    SetImageTextLoader([](int number) { return Text(number); });

    // Headless, the boxes are kept in the home's list of shown messages, as
    // the home keeps its own, and a question is answered No.
    SetImageMessageHandler([&home](int textId, int captionId) {
        const QString text = Text(textId), caption = Caption(home, captionId);
        if (!HasScreen()) {
            home.m_shownMessages.emplace_back(text, caption);
            return;
        }
        QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, MainWindow());
        box.exec();
    });
    SetImageQuestionHandler([&home](int textId, int captionId) {
        const QString text = Text(textId), caption = Caption(home, captionId);
        if (!HasScreen()) {
            home.m_shownMessages.emplace_back(text, caption);
            return false;
        }
        QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, MainWindow());
        return box.exec() == QMessageBox::Yes;
    });

    auto services = std::make_unique<CAppDibServices>(home);
    InstallDibServices(services.get());
    Services() = std::move(services);   // the previous one (if any) goes after the new one is in place
}

void RemoveImageServices()
{
    InstallDibServices(nullptr);
    Services().reset();
    SetImageMessageHandler(nullptr);
    SetImageQuestionHandler(nullptr);
    SetImageTextLoader(nullptr);
    SetTiffDpiInformation(1);
}
