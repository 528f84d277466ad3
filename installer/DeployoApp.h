// The installer launcher: copies the set-up program into a folder under the
// user's documents folder, runs the copy with a progress dialog shown, waits
// for it and removes the copy.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace setuvia {

class CProcessRunner;

class CDeployoApp {
public:
    // The set-up program, a setting of the launcher (section "General", entry
    // "Setup Program"): a file name or path; a relative one lies in the
    // launcher's folder.
    static constexpr const char* kDefaultSetupProgram = "Setup.exe";
    static QString SetupProgramSetting();

    // Fills the four paths from the arguments (without the program's path).
    void PreparePaths(const QStringList& arguments);

    // The whole run: paths, then the progress dialog with the worker. Returns
    // when the dialog has closed; when it was closed before the worker ended,
    // m_onEarlyClose runs first (the program ends its process there, so a
    // set-up program already started runs on). The launcher takes no switch:
    // an argument that begins with '-' is told in a box, and nothing is made
    // or run. A set-up program that is missing is told in a box after the run.
    // Answers the exit status: 0 the set-up program ran, 1 it is missing,
    // 2 a switch was given.
    int InitInstance(const QStringList& arguments, CProcessRunner& runner);
    static constexpr int kExitSetupMissing = 1;
    static constexpr int kExitWrongArgument = 2;

    QString m_strFolder1;
    QString m_strFolder2;
    QString m_strSource;
    QString m_strTarget;
    std::function<void()> m_onEarlyClose;
};

} // namespace setuvia
