// What the installer launcher does, without its window: where the copy of the
// set-up program goes, the copy itself, starting the program and waiting for
// it, and removing the copy it made.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace setuvia {

// The two folder names of the first argument "A_B": cut at the first
// underscore (A before it, the rest after it); without an underscore the
// whole argument is the second name; without an argument both are empty.
// Further arguments are ignored. `arguments` holds the arguments only, not
// the program's path.
struct SFolderNames {
    QString folder1;
    QString folder2;
};
SFolderNames SplitFolderArgument(const QStringList& arguments);

// True for a name that stays one folder below its parent: empty (no folder)
// or a name without a separator that is neither "." nor "..".
bool IsPlainFolderName(const QString& name);

// The folder that receives the copy: documents/folder1/folder2 (empty names
// name no folder), made when missing. Ends with '/'. Empty when there is no
// documents folder, a name is not a plain folder name or the folders cannot
// be made. Something that already stands there counts as the folder.
QString TargetFolder(const QString& documents, const QString& folder1, const QString& folder2);

// Starts a program without arguments and waits until it has ended.
class CProcessRunner {
public:
    virtual ~CProcessRunner() = default;
    virtual void RunAndWait(const QString& program) = 0;
};

// Starts the program as a process of its own (path and an empty argument list,
// no shell, so spaces in folder names cannot select another program) in the
// launcher's folder and environment, and looks every second whether it has
// ended. A program that cannot be started costs one second and nothing else.
class CSystemProcessRunner final : public CProcessRunner {
public:
    using SleepFn = std::function<void(uint32_t ms)>;
    explicit CSystemProcessRunner(SleepFn sleep = {});
    void RunAndWait(const QString& program) override;

private:
    SleepFn m_sleep;
};

struct SInstallRun {
    bool copied = false;  // the copy was made by this run
    QString ran;          // the program started
    bool removed = false; // the copy was removed again
};

// The worker's job: copy the set-up program to the target, run the copy and
// remove it afterwards; when no copy could be made, run the set-up program
// where it lies. A file already at the target is left as it is (the copy is
// then not made), so no file that this run did not make is ever removed or
// replaced.
SInstallRun RunInstallation(const QString& source, const QString& target, CProcessRunner& runner);

} // namespace setuvia
