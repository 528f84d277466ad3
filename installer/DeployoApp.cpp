#include "installer/DeployoApp.h"

#include "installer/Installation.h"
#include "installer/MessageDialog.h"
#include "platform/services/Services.h"
#include "platform/settings/Folders.h"
#include "platform/settings/SettingsStore.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace setuvia {

QString CDeployoApp::SetupProgramSetting()
{
    CSettingsStore store(QStringLiteral("Kestrane Dornak"), QStringLiteral("Setuvia"));
    const QString value =
        store.GetProfileString(QStringLiteral("General"), QStringLiteral("Setup Program"), QString()).trimmed();
    return value.isEmpty() ? QString::fromLatin1(kDefaultSetupProgram) : value;
}

void CDeployoApp::PreparePaths(const QStringList& arguments)
{
    const SFolderNames names = SplitFolderArgument(arguments);
    m_strFolder1 = names.folder1;
    m_strFolder2 = names.folder2;
    const QString setup = SetupProgramSetting();
    m_strSource = QDir::cleanPath(QDir(GetFixedFolder(FixedFolder::Program)).absoluteFilePath(setup));
    const QString folder = TargetFolder(GetFixedFolder(FixedFolder::Documents), m_strFolder1, m_strFolder2);
    m_strTarget = folder.isEmpty() ? QString() : folder + QFileInfo(m_strSource).fileName();
}

int CDeployoApp::InitInstance(const QStringList& arguments, CProcessRunner& runner)
{
    for (const QString& argument : arguments) {
        if (argument.startsWith(u'-')) {
            AfxMessageBox(QStringLiteral("The installer takes no switch such as \"%1\".\n\n"
                                         "Usage: setuvia [A_B]\n"
                                         "Copies the set-up program %2 from the installer's folder into the folder B "
                                         "under the folder A of your documents folder, runs the copy and removes it "
                                         "afterwards.")
                              .arg(argument, SetupProgramSetting()),
                          MB_ICONSTOP);
            return kExitWrongArgument;
        }
    }
    CMessageDialog dialog([this, &runner] { RunInstallation(m_strSource, m_strTarget, runner); });
    std::optional<oz::CWaitCursor> busy(std::in_place); // for the whole run
    // The paths are set before the worker starts and never change after.
    PreparePaths(arguments);
    const bool setupThere = QFileInfo(m_strSource).isFile();
    if (dialog.DoModal() == -1)
        RunInstallation(m_strSource, m_strTarget, runner); // no dialog (its template is missing): the job still runs
    busy.reset();
    if (dialog.IsWorkerRunning()) {
        if (m_onEarlyClose)
            m_onEarlyClose();
        return 0;
    }
    if (!setupThere) {
        AfxMessageBox(QStringLiteral("The set-up program %1 is missing: nothing was installed.")
                          .arg(QDir::toNativeSeparators(m_strSource)),
                      MB_ICONSTOP);
        return kExitSetupMissing;
    }
    return 0;
}

} // namespace setuvia
