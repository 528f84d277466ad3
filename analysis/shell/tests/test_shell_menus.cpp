// The analysis program's menus and their shortcuts: every command a window
// offers is in its menu, and every shortcut a menu item shows is a key of the
// accelerator table of the same number (the frames load both by number).
#include "analysis/shell/MainFrame.h"
#include "platform/resources/ResourceScript.h"
#include "platform/testing/SourceResources.h"

#include <set>

#include <gtest/gtest.h>

namespace {

void CollectMenuItems(const std::vector<oz::res::MenuItem>& items, std::vector<const oz::res::MenuItem*>& out)
{
    for (const auto& item : items) {
        if (item.popup)
            CollectMenuItems(item.children, out);
        else if (!item.separator)
            out.push_back(&item);
    }
}

} // namespace

TEST(LanixMenus, EachWindowsMenuOffersItsCommandsAndEveryShownShortcutWorks)
{
    const oz::test::CSourceResources resources(QStringLiteral("lanix"));
    // The main frame alone, then the plain, molecular-weight, enhancement,
    // optical-density and colony windows.
    const std::set<uint32_t> common = {57600, 57601, 57606, 57665, 32771, lanix::ID_USER_LOGIN, lanix::ID_USER_LOGOUT,
                                       lanix::ID_AUDIT_MODE_SELECTION, lanix::ID_LANGUAGE_MENU, 32787, 57664};
    std::set<uint32_t> image = common;
    image.insert({57602, 57603, 57604, 57607, lanix::ID_EDIT_COPY_IMAGE, lanix::ID_REVIEW_IMAGE,
                  lanix::ID_APPROVE_IMAGE, lanix::ID_AUDIT_TRAIL});
    const std::pair<unsigned, std::set<uint32_t>> windows[] = {{128, common}, {129, image}, {164, image},
                                                               {322, image}, {388, image}, {389, image}};
    for (const auto& [id, commands] : windows) {
        SCOPED_TRACE(id);
        oz::res::MenuTemplate menu;
        oz::res::AcceleratorTable keys;
        ASSERT_TRUE(oz::res::LoadMenuTemplate(id, menu));
        ASSERT_TRUE(oz::res::LoadAcceleratorTable(id, keys)) << "the shortcuts of the menu";
        std::vector<const oz::res::MenuItem*> items;
        CollectMenuItems(menu.items, items);
        std::set<uint32_t> offered;
        for (const auto* item : items) {
            offered.insert(item->id);
            const int tab = item->text.indexOf(QStringLiteral("\tCtrl+"));
            if (tab < 0)
                continue;
            const QChar key = item->text.at(tab + 6);
            bool found = false;
            for (const auto& entry : keys.entries)
                found = found || (entry.key == key.unicode() && (entry.flags & oz::res::kAccelControl) &&
                                  entry.command == item->id);
            EXPECT_TRUE(found) << item->text.toStdString();
        }
        for (uint32_t command : commands)
            EXPECT_TRUE(offered.count(command)) << "command " << command;
    }
}
