#include "installer/Installation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <chrono>
#include <thread>

namespace setuvia {

SFolderNames SplitFolderArgument(const QStringList& arguments)
{
    SFolderNames names;
    if (arguments.isEmpty())
        return names;
    const QString& arg = arguments.front();
    const qsizetype cut = arg.indexOf(u'_');
    if (cut < 0) {
        names.folder2 = arg;
    } else {
        names.folder1 = arg.left(cut);
        names.folder2 = arg.mid(cut + 1);
    }
    return names;
}

bool IsPlainFolderName(const QString& name)
{
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0));
}

QString TargetFolder(const QString& documents, const QString& folder1, const QString& folder2)
{
    if (documents.isEmpty() || !IsPlainFolderName(folder1) || !IsPlainFolderName(folder2))
        return {};
    const QString path = QDir::cleanPath(documents + u'/' + folder1 + u'/' + folder2);
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink())
        return path + u'/';
    if (QDir().mkpath(path))
        return path + u'/';
    return {};
}

CSystemProcessRunner::CSystemProcessRunner(SleepFn sleep) : m_sleep(std::move(sleep))
{
    if (!m_sleep)
        m_sleep = [](uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

void CSystemProcessRunner::RunAndWait(const QString& program)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments({});
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.start();
    if (!process.waitForStarted(-1)) {
        m_sleep(1000);
        return;
    }
    while (process.state() != QProcess::NotRunning)
        process.waitForFinished(1000);
}

SInstallRun RunInstallation(const QString& source, const QString& target, CProcessRunner& runner)
{
    SInstallRun run;
    // QFile::copy never replaces an existing file: it fails instead, and it
    // removes its own partial copy when the copy breaks off.
    if (!target.isEmpty() && !QFileInfo(target).exists() && !QFileInfo(target).isSymLink())
        run.copied = QFile::copy(source, target);
    run.ran = run.copied ? target : source;
    runner.RunAndWait(run.ran);
    if (run.copied)
        run.removed = QFile::remove(target);
    return run;
}

} // namespace setuvia
