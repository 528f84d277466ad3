#pragma once
// What the tests of the analysis window inside the running program share:
// the source folder, captures where OZ_SCREENSHOTS points, and a fixture
// that gives the program a folder of its own (folders, window registry,
// resources and texts) and ends the program after each test.
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/MainFrame.h"
#include "analysis/tools/AnalyseAuditTrace.h"
#include "platform/resources/Resources.h"
#include "platform/settings/Folders.h"
#include "platform/testing/WindowDriver.h"
#include "platform/texts/TableFiles.h"
#include "platform/ui/WindowRegistry.h"

#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

namespace lanix::test {

inline QString SourceDir()
{
    const char* dir = std::getenv("OZ_SOURCE_DIR");
    return dir ? QString::fromLocal8Bit(dir) : QStringLiteral(".");
}

inline void Shot(CWnd* wnd, const char* name)
{
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        oz::test::CWindowDriver::SaveCapture(wnd, QString::fromLocal8Bit(out) + "/" + QLatin1String(name));
}

class CAnalysisProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetFoldersRoot(m_dir.path());
        oz::CWindowRegistry::SetRegistryFolder(m_dir.path() + "/registry");
        oz::res::SetResourcesFolder(SourceDir() + "/resources");
        oz::res::SetResourceProgram(QStringLiteral("lanix"));
        oz::SetTextsFolder(SourceDir() + "/resources/texts");
    }
    void TearDown() override
    {
        if (app) {
            if (frame && CWnd::FromHandle(frame->m_hWnd) == frame)
                frame->DestroyWindow();
            app->ExitInstance();
            app.reset();
        }
        lanix::ResetAnalyseAuditEnv();
        oz::CWindowRegistry::SetRegistryFolder(QString());
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QString());
        oz::SetTextsFolder(QString());
        SetFoldersRoot(QString());
    }

    QTemporaryDir m_dir;
    std::unique_ptr<lanix::CGelmoraApp> app;
    lanix::CMainFrame* frame = nullptr;
};

} // namespace lanix::test
