// The choice of the kernels' instruction-set path.
#include "platform/cpu/CpuPath.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

using oz::cpu::Path;

TEST(CpuPath, NamesAndTheForcedPath)
{
    for (int p = 0; p < oz::cpu::kPathCount; ++p) {
        Path parsed = Path::Baseline;
        ASSERT_TRUE(oz::cpu::ParseName(oz::cpu::Name(Path(p)), parsed));
        EXPECT_EQ(parsed, Path(p));
    }
    // Starts at a value other than the default, so the check after the loop shows that a failed
    // parse leaves the output alone.
    Path untouched = Path::Avx2;
    for (const char* bad : {"", "AVX2", "avx", "sse", "avx2 "})
        EXPECT_FALSE(oz::cpu::ParseName(bad, untouched)) << bad;
    EXPECT_EQ(untouched, Path::Avx2);

    EXPECT_TRUE(oz::cpu::CanRun(Path::Baseline));
    const Path before = oz::cpu::Active();
    EXPECT_TRUE(oz::cpu::CanRun(before));
    for (int p = 0; p < oz::cpu::kPathCount; ++p) {
        // The object dies at the end of each round, so the path in before is active again when the
        // next one is forced.
        oz::cpu::ForcedPath forced{Path(p)};
        EXPECT_EQ(forced.ok(), oz::cpu::CanRun(Path(p)));
        EXPECT_EQ(oz::cpu::Active(), forced.ok() ? Path(p) : before);
    }
    EXPECT_EQ(oz::cpu::Active(), before);
}

// The environment variable, seen by a fresh process: this test program run
// again on one test that prints the path it got.
TEST(CpuPath, PrintActive)
{
    // In an ordinary run the variable is not set and this test passes without printing.
    if (qEnvironmentVariableIsSet("OZ_CPU_PATH_PRINT"))
        std::printf("active=%s\n", oz::cpu::Name(oz::cpu::Active()));
}

TEST(CpuPath, TheEnvironmentChoosesARunnablePath)
{
    // Keeps a child process from starting children of its own.
    if (qEnvironmentVariableIsSet("OZ_CPU_PATH_PRINT"))
        return;
    auto activeWith = [](const QString& value) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("OZ_CPU_PATH_PRINT", "1");
        env.insert("OZ_CPU_PATH", value);
        p.setProcessEnvironment(env);
        // A new process is needed because Active reads the environment only once per process.
        p.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=CpuPath.PrintActive"});
        p.waitForFinished(60000);
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        const qsizetype at = out.indexOf("active=");
        // The marker is 7 characters long, so "active=avx2" gives "avx2". Without the marker the
        // result is a null string, which equals no path name and fails the comparison.
        return at < 0 ? QString() : out.mid(at + 7).section('\n', 0, 0);
    };
    // Without any wish (or a wrong one) the best path the processor runs.
    Path best = Path::Baseline;
    for (int p = 0; p < oz::cpu::kPathCount; ++p)
        if (oz::cpu::CanRun(Path(p)))
            best = Path(p);
    // An empty value counts as unset, and an unknown name falls back in the same way.
    EXPECT_EQ(activeWith(""), oz::cpu::Name(best));
    EXPECT_EQ(activeWith("neon"), oz::cpu::Name(best));
    for (int p = 0; p < oz::cpu::kPathCount; ++p)
        EXPECT_EQ(activeWith(oz::cpu::Name(Path(p))), oz::cpu::Name(oz::cpu::CanRun(Path(p)) ? Path(p) : best));
}
