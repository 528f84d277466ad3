// The file dialog of the common dialog service as the running program shows
// it: the filter the caller asks for is the one the dialog starts with, and
// the filter the user picks comes back as its 1-based index, also for the
// acquisition program's own filter texts with their double and trailing
// blanks.
#include "platform/services/CommonDialogs.h"
#include "platform/services/Services.h"
#include "platform/settings/Folders.h"
#include "platform/texts/StringTable.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QPointer>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

using namespace oz;

namespace {

// Runs `act` on the file dialog once it is up (a timer inside its modal
// loop); the timer lives as long as the answer.
std::unique_ptr<QTimer> WhenTheDialogIsUp(const std::function<void(QFileDialog&)>& act)
{
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(10);
    QTimer* self = timer.get();
    QObject::connect(self, &QTimer::timeout, [self, act] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        self->stop();
        act(*dialog);
    });
    timer->start();
    return timer;
}

QString ProgramText(uint32_t number)
{
    const char* source = std::getenv("OZ_SOURCE_DIR");
    CStringTable table;
    table.Load(QString::fromLocal8Bit(source ? source : ".") + QStringLiteral("/resources/texts/ozmira.ENU.texts"));
    return table.Text(number);
}

} // namespace

TEST(CommonDialogs, TheChosenFilterComesBackByIndexForTheProgramsFilterTexts)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Open, grey save, audit save and colour save filters of the acquisition program.
    for (const uint32_t text : {218u, 223u, 387u, 572u}) {
        const QString filter = ProgramText(text);
        ASSERT_FALSE(filter.isEmpty()) << text;
        const int count = int(ParseFileFilter(filter).size());
        for (int asked = 1; asked <= count; ++asked) {
            const int picked = count + 1 - asked;   // another one where there is a choice
            SCOPED_TRACE(QStringLiteral("text %1, filter %2 asked, %3 picked").arg(text).arg(asked).arg(picked).toStdString());
            CFileDialogRequest request;
            request.open = false;
            request.filter = filter;
            request.filterIndex = asked;
            request.initialFolder = folder.path();
            int shownFirst = -1;
            const auto answering = WhenTheDialogIsUp([&](QFileDialog& dialog) {
                auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
                auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                if (!types || !name) {
                    dialog.reject();
                    return;
                }
                shownFirst = types->currentIndex() + 1;
                types->setCurrentIndex(picked - 1);
                name->setText(QStringLiteral("picture"));
                QTest::keyClick(name, Qt::Key_Return);
            });
            CFileDialogAnswer answer;
            ASSERT_TRUE(CommonDialogService().File(request, answer));
            EXPECT_EQ(shownFirst, asked) << "the dialog starts with the asked filter";
            EXPECT_EQ(answer.filterIndex, picked);
            ASSERT_EQ(answer.paths.size(), 1);
            EXPECT_TRUE(answer.paths.front().startsWith(folder.path()));
        }
    }
}

// The program's filter texts name their patterns in their descriptions: the
// dialog's list shows each pattern once, in the case the filter matches with;
// a description whose patterns do not end it keeps them added.
TEST(CommonDialogs, TheFilterListNamesEachPatternOnce)
{
    struct SRow {
        uint32_t text;
        int entry;   // 0-based
        const char* shown;
    };
    const SRow rows[] = {
        {264, 0, "Application File (*.Prt)"},
        {661, 0, "Multi image application File (*.Mrt)"},
        {218, 0, "All image Files (*.TIF *.BMP *.JPG *.APX)"},
        {218, 1, "TIFF Files (*.Tif)"},
        {223, 2, "8 bit Bitmap Files (*.BMP)"},
        {223, 0, "Compatibility Plus 16 Bit Tagged Image File Format (*.TIF)- Scientific (*.Tif)"},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.shown);
        CFileDialogRequest request;
        request.open = true;
        request.filter = ProgramText(row.text);
        request.initialFolder = folder.path();
        QString shown;
        const auto answering = WhenTheDialogIsUp([&](QFileDialog& dialog) {
            if (auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
                shown = types->itemText(row.entry);
            dialog.reject();
        });
        CFileDialogAnswer answer;
        EXPECT_FALSE(CommonDialogService().File(request, answer));
        EXPECT_EQ(shown.toStdString(), row.shown);
    }
}

// A dialog asked to start at a stored folder of the desktop platform
// ("c:\KDImages\gels", or a proposed name with such a folder) starts at the
// folder that stands for it here; a folder not made yet gives way to its
// nearest existing parent.
TEST(CommonDialogs, StoredFoldersOfTheDesktopPlatformAreWhereTheDialogStarts)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    SetFoldersRoot(root.path());
    const QString images = GetFixedFolder(FixedFolder::Images);
    const QString conf = GetFixedFolder(FixedFolder::Configuration);
    ASSERT_TRUE(QDir().mkpath(images + "/gels"));
    ASSERT_TRUE(QDir().mkpath(conf));
    struct Case
    {
        QString folder, name, shownFolder, shownName;
    };
    const Case cases[] = {
        {"c:\\KDImages\\gels", "", images + "/gels", ""},
        {"C:\\kdimages\\not made\\yet", "", images, ""},
        {"", "c:\\KDConf\\Default.prt", conf, "Default.prt"},
        {"", "c:\\KdImages", images, ""},
        {images + "/gels", "lane.tif", images + "/gels", "lane.tif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.folder + " | " + c.name).toStdString());
        CFileDialogRequest request;
        request.open = false;
        request.filter = QStringLiteral("All (*.*)|*.*||");
        request.initialFolder = c.folder;
        request.fileName = c.name;
        QString shownFolder, shownName;
        const auto answering = WhenTheDialogIsUp([&](QFileDialog& dialog) {
            shownFolder = dialog.directory().absolutePath();
            if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                shownName = name->text();
            dialog.reject();
        });
        CFileDialogAnswer answer;
        EXPECT_FALSE(CommonDialogService().File(request, answer));
        EXPECT_EQ(shownFolder, c.shownFolder);
        EXPECT_EQ(shownName, c.shownName);
    }
    SetFoldersRoot(QString());
}

// When a box or a file dialog the user answered closes, the window it was
// opened over is active again: its next click does what it shows instead of
// only activating it (a menu that click opens would close at once), and
// typed keys reach it.
TEST(CommonDialogs, TheOwnerIsActiveAgainWhenTheDialogCloses)
{
    QWidget owner;
    owner.resize(400, 300);
    QLineEdit edit(&owner);
    owner.show();
    owner.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner, 2000));
    edit.setFocus();
    const std::function<void()> dialogs[] = {
        [] {
            CFileDialogRequest request;
            request.open = true;
            request.filter = QStringLiteral("All (*.*)|*.*||");
            request.initialFolder = QDir::tempPath();
            const auto answering = WhenTheDialogIsUp([](QFileDialog& dialog) {
                QTest::keyClick(&dialog, Qt::Key_Escape);
            });
            CFileDialogAnswer answer;
            EXPECT_FALSE(CommonDialogService().File(request, answer));
        },
        [] {
            QTimer answering;
            answering.setInterval(10);
            QObject::connect(&answering, &QTimer::timeout, [&answering] {
                QWidget* box = QApplication::activeModalWidget();
                if (!box || !box->isVisible())
                    return;
                answering.stop();
                QTest::keyClick(box, Qt::Key_Return);
            });
            answering.start();
            CMessageBoxRequest box;
            box.text = QStringLiteral("Done.");
            box.caption = QStringLiteral("Test");
            box.type = MB_OK;
            EXPECT_EQ(ShowMessageBoxOnScreen(box), IDOK);
        },
    };
    for (size_t i = 0; i < std::size(dialogs); ++i) {
        SCOPED_TRACE(i == 0 ? "file dialog" : "message box");
        dialogs[i]();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&owner, 1000));
        EXPECT_EQ(QApplication::activeWindow(), &owner);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &owner, Qt::Key_A);
        EXPECT_EQ(edit.text().right(1), QStringLiteral("a")) << "typed keys reach the owner";
    }
}

// A window closed while its dialog runs (another program's close, the end of
// the session) takes the dialog with it: the caller is answered "nothing
// chosen" (the box's unattended answer) and nothing is freed twice.
TEST(CommonDialogs, AnOwnerClosedUnderItsDialogEndsItWithNothingChosen)
{
    const std::function<void()> dialogs[] = {
        [] {
            CFileDialogRequest request;
            request.open = true;
            request.filter = QStringLiteral("All (*.*)|*.*||");
            request.initialFolder = QDir::tempPath();
            CFileDialogAnswer answer;
            EXPECT_FALSE(CommonDialogService().File(request, answer));
            EXPECT_TRUE(answer.paths.isEmpty());
        },
        [] {
            CMessageBoxRequest box;
            box.text = QStringLiteral("Save the changes?");
            box.caption = QStringLiteral("Test");
            box.type = MB_YESNOCANCEL;
            EXPECT_EQ(ShowMessageBoxOnScreen(box), IDCANCEL);
        },
    };
    for (size_t i = 0; i < std::size(dialogs); ++i) {
        SCOPED_TRACE(i == 0 ? "file dialog" : "message box");
        QPointer<QWidget> owner = new QWidget;
        owner->resize(400, 300);
        owner->show();
        owner->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(owner, 2000));
        bool ownedByTheWindow = false;
        QTimer closing;
        closing.setInterval(10);
        QObject::connect(&closing, &QTimer::timeout, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog || !dialog->isVisible())
                return;
            closing.stop();
            ownedByTheWindow = dialog->parentWidget() == owner;
            delete owner.data();
        });
        closing.start();
        dialogs[i]();
        EXPECT_TRUE(ownedByTheWindow) << "the dialog was the window's own";
        EXPECT_TRUE(owner.isNull());
    }
}
