#include "service_tool/WrenfieldApp.h"
#include "service_tool/WrenfieldDlg.h"
#include "service_tool/tests/WrenfieldTest.h"

#include <QTextStream>

#include <gtest/gtest.h>

using namespace wrenfield;
using namespace wrenfield::testing;
using simcabinet::CSimCabinet;

TEST(Wrenfield, LeadingIntegerReadsAsTheCLibraryDoes)
{
    const std::pair<const char*, int32_t> rows[] = {
        {"500", 500},   {"0", 0},       {"abc", 0},        {"", 0},          {"-300", -300},
        {"+42", 42},    {"  17ms", 17}, {"\t-8", -8},      {"12x34", 12},    {"- 5", 0},
        {"99999999999", 2147483647},    {"-99999999999", -2147483647 - 1},   {"007", 7},
    };
    for (const auto& [text, value] : rows)
        EXPECT_EQ(LeadingInteger(QString::fromLatin1(text)), value) << text;
}

TEST(Wrenfield, TheCommandLineSetsTheWaitAfterASwitchOnTheBridgeClock)
{
    struct Row {
        QStringList args; // after the program's path
        uint64_t waited;
    };
    const Row rows[] = {
        {{}, 1000},
        {{"/500"}, 500},
        {{"/0"}, 0},
        {{"-0"}, 0},
        {{"/abc"}, 0},
        {{"-x250"}, 0},
        {{"/250", "-750"}, 750},
        {{"/250", "750"}, 250},
        {{"750"}, 1000},
        {{"--300"}, 0}, // -300: no wait
        {{"/ 40"}, 40},
        {{"/-5", "/8"}, 8},
        {{"/8", "/-5"}, 0},
    };
    for (const Row& row : rows) {
        Rig rig;
        auto cabinet = rig.Add();
        cabinet->productString = "EA62";
        CWrenfieldApp app;
        // The program's own path begins with '/' here and is no argument.
        app.ParseCommandLine(QStringList{QStringLiteral("/opt/cabinet/wrenfield")} + row.args);
        CWrenfieldDlg dlg(app.m_nWaitAfterSwitch);
        const uint64_t start = rig.Now();
        EXPECT_EQ(dlg.SwitchBridge(), ESwitchResult::kSwitched) << row.args.join(' ').toStdString();
        EXPECT_EQ(rig.Now() - start, row.waited) << row.args.join(' ').toStdString();
        EXPECT_EQ(cabinet->productString, "EA61");
    }
}

TEST(Wrenfield, OnlyTheOneBridgeWithTheOldProductIdIsSwitched)
{
    struct Device {
        uint16_t vendor;
        const char* product;
        bool openFails = false;
    };
    struct Row {
        const char* name;
        std::vector<Device> devices;
        int count;
        ESwitchResult result;
        int written; // index of the device that must carry EA61 afterwards, -1 none
    };
    const Row rows[] = {
        {"none attached", {}, 0, ESwitchResult::kNothingToSwitch, -1},
        {"only the new id", {{0x10C4, "EA61"}}, 0, ESwitchResult::kNothingToSwitch, -1},
        {"one old bridge", {{0x10C4, "EA62"}}, 1, ESwitchResult::kSwitched, 0},
        {"lower-case id", {{0x10C4, "ea62"}}, 1, ESwitchResult::kSwitched, 0},
        {"another vendor first", {{0x1234, "EA62"}, {0x10C4, "EA62"}}, 1, ESwitchResult::kSwitched, 1},
        {"another vendor after", {{0x10C4, "EA62"}, {0x1234, "EA62"}}, 1, ESwitchResult::kSwitched, 0},
        {"new and old", {{0x10C4, "EA61"}, {0x10C4, "EA62"}}, 1, ESwitchResult::kSwitched, 1},
        {"two old bridges", {{0x10C4, "EA62"}, {0x10C4, "EA62"}}, 2, ESwitchResult::kNotSwitched, -1},
        {"first fails to open", {{0x10C4, "EA62", true}, {0x10C4, "EA62"}}, 0, ESwitchResult::kNotSwitched, -1},
        // Counting stops at the device that fails: the one found may not be the only one.
        {"later fails to open", {{0x10C4, "EA62"}, {0x10C4, "EA62", true}}, 1, ESwitchResult::kNotSwitched, -1},
    };
    for (const Row& row : rows) {
        Rig rig;
        std::vector<std::shared_ptr<CSimCabinet>> cabinets;
        for (const Device& d : row.devices) {
            auto c = rig.Add();
            c->vendorId = d.vendor;
            c->productString = d.product;
            c->identityOpenFails = d.openFails;
            cabinets.push_back(c);
        }
        CWrenfieldDlg dlg(700);
        EXPECT_EQ(dlg.CountBridges(QStringLiteral("EA62")), row.count) << row.name;
        const uint64_t start = rig.Now();
        EXPECT_EQ(dlg.SwitchBridge(), row.result) << row.name;
        EXPECT_EQ(rig.Now() - start, row.result == ESwitchResult::kSwitched ? 700u : 0u) << row.name;
        for (size_t i = 0; i < cabinets.size(); ++i) {
            const bool switched = static_cast<int>(i) == row.written;
            EXPECT_EQ(cabinets[i]->productIdWrites, switched ? 1 : 0) << row.name << " " << i;
            EXPECT_EQ(cabinets[i]->resets, switched ? 1 : 0) << row.name << " " << i;
            if (switched) {
                EXPECT_EQ(cabinets[i]->productString, "EA61") << row.name;
            }
        }
        EXPECT_EQ(dlg.GetBridgeHandle(), nullptr) << row.name;
        EXPECT_EQ(rig.bridge->OpenIdentityLinks(), 0u) << row.name;
    }
}

TEST(Wrenfield, AFailedWriteStillResetsAndClosesTheBridgeAndStillWaits)
{
    Rig rig;
    auto cabinet = rig.Add();
    cabinet->productString = "EA62";
    cabinet->productIdWriteFails = true;
    CWrenfieldDlg dlg(300);
    const uint64_t start = rig.Now();
    EXPECT_EQ(dlg.SwitchBridge(), ESwitchResult::kWriteFailed);
    EXPECT_EQ(rig.Now() - start, 300u);
    EXPECT_EQ(cabinet->productIdWrites, 1);
    EXPECT_EQ(cabinet->resets, 1);
    EXPECT_EQ(cabinet->productString, "EA62");
    EXPECT_EQ(rig.bridge->OpenIdentityLinks(), 0u);
    EXPECT_EQ(rig.services.waitCursor->begun, 1); // the hourglass while the bridge is written
    EXPECT_EQ(rig.services.waitCursor->Depth(), 0);
}

TEST(Wrenfield, AFailedCloseEndsTheCount)
{
    Rig rig;
    auto first = rig.Add();
    first->productString = "EA62";
    first->identityCloseFails = true;
    auto second = rig.Add();
    second->productString = "EA62";
    CWrenfieldDlg dlg(0);
    EXPECT_EQ(dlg.CountBridges(QStringLiteral("EA62")), 1);
    EXPECT_FALSE(dlg.IsCountComplete());
    EXPECT_FALSE(dlg.IsBridgeToSwitch());
    EXPECT_EQ(rig.bridge->identityOpens, 2); // the second bridge was never opened
}

TEST(Wrenfield, TheWholePassConnectsSwitchesWaitsAndDisconnectsInThisOrder)
{
    Rig rig;
    auto cabinet = rig.Add({5, 10, 'a'});
    cabinet->productString = "EA62";
    CWrenfieldApp app;
    const int code = app.InitInstance({QStringLiteral("wrenfield"), QStringLiteral("/500")});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(app.m_nWaitAfterSwitch, 500);
    EXPECT_EQ(cabinet->productString, "EA61");
    EXPECT_EQ(Rig::Frames(*cabinet), (std::vector<Frame>{{1, 11}, {1, 11}, {1, 12}, // search, count raised
                                                         {1, 1}, {1, 2}, {3, 3}, {1, 11}, {100, 2}, {100, 1},
                                                         {100, 1}})); // camera output off at the end
    EXPECT_EQ(rig.bridge->opens, rig.bridge->closes);
    EXPECT_TRUE(rig.Messages().isEmpty());
}

TEST(Wrenfield, TheExitCodeReportsTheResult)
{
    struct Row {
        std::vector<const char*> products;
        bool writeFails;
        int code;
    };
    const Row rows[] = {
        {{"EA62"}, false, 0}, {{"EA61"}, false, 0}, {{}, false, 0}, {{"EA62"}, true, 1}, {{"EA62", "EA62"}, false, 2},
    };
    for (const Row& row : rows) {
        Rig rig;
        for (const char* p : row.products) {
            auto c = rig.Add();
            c->productString = p;
            c->productIdWriteFails = row.writeFails;
        }
        CWrenfieldApp app;
        EXPECT_EQ(app.InitInstance({QStringLiteral("wrenfield"), QStringLiteral("/0")}), row.code)
            << row.products.size() << row.writeFails;
    }
}

TEST(Wrenfield, WithoutAnAnsweringControllerTheBridgeIsStillSwitchedAndNothingIsShown)
{
    Rig rig;
    auto cabinet = rig.Add();
    cabinet->mute = true;
    cabinet->productString = "EA62";
    CWrenfieldApp app;
    EXPECT_EQ(app.InitInstance({QStringLiteral("wrenfield")}), 0);
    EXPECT_EQ(cabinet->productString, "EA61");
    EXPECT_TRUE(rig.Messages().isEmpty());
}

TEST(Wrenfield, AnArgumentThatGivesNoWaitIsToldOnTheStandardErrorAfterThePass)
{
    struct Row {
        QStringList args; // after the program's path
        int32_t wait;
        bool understood;
    };
    const Row rows[] = {
        {{"/500"}, 500, true},   {{"--300"}, -300, true},  {{"-0"}, 0, true},       {{}, 1000, true},
        {{"--help"}, 0, false},  {{"/abc"}, 0, false},  {{"750"}, 1000, false}, {{"/250", "-x"}, 0, false},
    };
    for (const Row& row : rows) {
        Rig rig;
        auto cabinet = rig.Add();
        cabinet->productString = "EA62";
        QString text;
        QTextStream err(&text);
        CWrenfieldApp app;
        const int code = app.InitInstance(QStringList{QStringLiteral("wrenfield")} + row.args, &err);
        const std::string name = row.args.join(' ').toStdString();
        // The pass runs as the arguments read, understood or not.
        EXPECT_EQ(cabinet->productString, "EA61") << name;
        EXPECT_EQ(app.m_nWaitAfterSwitch, row.wait) << name;
        if (row.understood) {
            EXPECT_EQ(code, 0) << name;
            EXPECT_TRUE(text.isEmpty()) << name << text.toStdString();
        } else {
            EXPECT_NE(code, 0) << name;
            EXPECT_TRUE(text.contains(QStringLiteral("\"%1\"").arg(row.args.back()))) << name << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("usage: wrenfield [/MS | -MS]"))) << text.toStdString();
        }
        EXPECT_TRUE(rig.Messages().isEmpty());
    }
}
