#include "acquisition/app/AppImageServices.h"

#include "acquisition/app/AppHome.h"
#include "acquisition/app/CabinetAccess.h"
#include "acquisition/app/LanguageList.h"
#include "acquisition/image/DibServices.h"
#include "acquisition/image/ImageMessages.h"
#include "acquisition/image/TiffFile.h"
#include "platform/services/Services.h"

#include <QApplication>
#include <QGuiApplication>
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

    // The boxes go through the message-box service (which answers a question
    // No when nobody can answer it); headless, the home also keeps them in its
    // list of shown messages. Boxes without a caption of their own take the
    // cabinet name, and boxes by number take the program's texts.
    oz::SetMessageBoxCaption([&home] { return home.GetCabinetName(); });
    oz::SetMessageBoxTextLoader([](UINT number) { return Text(int(number)); });
    SetImageMessageHandler([&home](int textId, int captionId) {
        const QString text = Text(textId), caption = Caption(home, captionId);
        if (!HasScreen())
            home.m_shownMessages.emplace_back(text, caption);
        oz::ShowMessageBox({text, caption, MB_OK, textId > 0 ? UINT(textId) : 0});
    });
    SetImageQuestionHandler([&home](int textId, int captionId) {
        const QString text = Text(textId), caption = Caption(home, captionId);
        if (!HasScreen())
            home.m_shownMessages.emplace_back(text, caption);
        return oz::ShowMessageBox({text, caption, MB_YESNO | MB_ICONQUESTION, textId > 0 ? UINT(textId) : 0}) == IDYES;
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
    oz::SetMessageBoxCaption(nullptr);
    oz::SetMessageBoxTextLoader(nullptr);
    SetTiffDpiInformation(1);
}
