#pragma once
// Runs this test program again as a child process: one test chosen by its
// name, with a role passed through the environment (RECORDS_CHILD_ROLE).
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <memory>

namespace rectest {

inline std::unique_ptr<QProcess> StartChild(const QString& test, const QString& role)
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RECORDS_CHILD_ROLE"), role);
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QCoreApplication::applicationFilePath(),
             {QStringLiteral("--gtest_filter=") + test, QStringLiteral("--gtest_also_run_disabled_tests")});
    return p;
}

inline QString ChildRole() { return qEnvironmentVariable("RECORDS_CHILD_ROLE"); }

} // namespace rectest
