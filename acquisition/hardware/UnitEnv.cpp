/*
 * Answers the unit panels' questions through hooks in one process-wide CUnitEnv, with a built-in
 * answer for a hook that is not set. Settings that no hook takes over live in a second static
 * object, so a save without a hook is seen by the next read. The two settings hooks are tested
 * separately, so they have to be installed together for reads and saves to meet. Texts come from
 * the string table or, failing that, from English texts here, whose "%s" and "%d" markers FillText
 * can replace.
 */
#include "acquisition/hardware/UnitEnv.h"

#include "acquisition/hardware/ControllerHost.h"

#include <QDir>

namespace oz::unit {

namespace {

// Built on the first call and kept until the program ends; the reference lets SaveSettings change
// it in place.
UnitSettings& Stored()
{
    static UnitSettings settings;
    return settings;
}

} // namespace

CUnitEnv& Env()
{
    static CUnitEnv env;
    return env;
}

void ResetEnv()
{
    // A fresh object drops the installed hooks and restores port 21. Stored() is separate and
    // needs its own reset, or a saved address would survive.
    Env() = CUnitEnv();
    Stored() = UnitSettings();
}

UnitSettings Settings()
{
    return Env().settings ? Env().settings() : Stored();
}

void SaveSettings(const QString& address, bool useDns, bool needLogin)
{
    if (Env().saveSettings) {
        Env().saveSettings(address, useDns, needLogin);
        return;
    }
    // The network name, user and password keep their values, since the panel edits just these
    // three.
    Stored().address = address;
    Stored().useDns = useDns;
    Stored().needLogin = needLogin;
}

bool CameraReady()
{
    return Env().cameraReady && Env().cameraReady();
}

QString ImageFolder()
{
    return Env().imageFolder ? Env().imageFolder() : QDir::currentPath();
}

// "%s (%d of %d)" with "a.tif", "10" and "20" gives "a.tif (10 of 20)". The arguments are already
// text, so both markers are treated alike. A marker without an argument left vanishes; surplus
// arguments are ignored.
QString FillText(const QString& format, std::initializer_list<QString> args)
{
    QString out;
    auto next = args.begin();
    for (qsizetype i = 0; i < format.size(); ++i) {
        // A "%" at the very end, or before another letter, fails these tests and is copied as it
        // stands.
        if (format[i] == QLatin1Char('%') && i + 1 < format.size()) {
            const QChar kind = format[i + 1];
            if (kind == QLatin1Char('s') || kind == QLatin1Char('d')) {
                if (next != args.end())
                    out += *next++;
                // Steps over the marker's letter. The inserted argument is not scanned again, so a
                // "%s" inside a file name stays as it is.
                ++i;
                continue;
            }
            if (kind == QLatin1Char('%')) {
                out += QLatin1Char('%');
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

QString UnitText(int id)
{
    const QString text = ControllerHost().LoadText(id);
    if (!text.isEmpty())
        return text;
    // An empty table text counts as missing. An id known to neither source gives an empty text.
    switch (id) {
    case 329: return QStringLiteral("The maximum number of opened images (%d) has been reached.\nCannot visualize the next image.\n\nPlease close some image views.");
    case 740: return QStringLiteral("Network name");
    case 741: return QStringLiteral("Security");
    case 742: return QStringLiteral("Signal strength");
    case 743: return QStringLiteral("Profile");
    case 744: return QStringLiteral("Connection");
    case 745: return QStringLiteral("Connected");
    case 746: return QStringLiteral("Not connected");
    case 747: return QStringLiteral("Defined");
    case 748: return QStringLiteral("Not defined");
    case 749: return QStringLiteral("No wireless network selected");
    case 751: return QStringLiteral("XML Files (*.XML)|*.XML||");
    case 752:
        return QStringLiteral("1 - Click on Manage Wireles network\r\n2- Double click on your wireles network\r\n"
                              "3- Click on \"Copy this network profile to a USB flash drive\"");
    case 753: return QStringLiteral("File name");
    case 754: return QStringLiteral("Creation date");
    case 755: return QStringLiteral("Connecting to %s");
    case 756: return QStringLiteral("Error: %s\n");
    case 757: return QStringLiteral("to:");
    case 758: return QStringLiteral("Unable to create file %s");
    case 759: return QStringLiteral("Opening %s");
    case 760: return QStringLiteral("Error: %s\n");
    case 761: return QStringLiteral("%s (%d of %d  bytes transferred)");
    case 762: return QStringLiteral("Closing connection to %s");
    case 763: return QStringLiteral("Receiving");
    case 764:
        return QStringLiteral("The image %s already exists in the target directory.\nClick on OK to copy the image with "
                              "%s name.\nClick on Cancel to abort this file transfert.");
    case 765:
        return QStringLiteral("Cannot define an alternative name for the image %s.\n\nPlease select another image "
                              "directory in the application protocol\nor delete image in the target dirctory.");
    case 848: return QStringLiteral("Do you confirm you want to definitely delete the selected image(s)?");
    default: return QString();
    }
}

} // namespace oz::unit
