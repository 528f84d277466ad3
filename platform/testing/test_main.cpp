#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Every test program has a window registry of its own (the programs it
    // starts inherit it), so no test meets a program that runs beside it.
    // A test program started by another one keeps the registry it is given;
    // a helper run that stands for a user's program asks for the default one.
    std::optional<QTemporaryDir> registry;
    if (!qEnvironmentVariableIsEmpty("OZ_TEST_DEFAULT_REGISTRY")) {
        qunsetenv("OZ_WINDOW_REGISTRY");
    } else if (qEnvironmentVariableIsEmpty("OZ_TEST_STARTED_BY_TEST") && registry.emplace().isValid()) {
        qputenv("OZ_WINDOW_REGISTRY", registry->path().toLocal8Bit());
        qputenv("OZ_TEST_STARTED_BY_TEST", "1");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
