#pragma once
// Templates written in resource-script notation, one template a file:
//   resources/dialogs/<program>/<number>.dlg         a DIALOGEX (or DIALOG) template
//   resources/menus/<program>/<number>.menu          a MENU
//   resources/accelerators/<program>/<number>.acc    an ACCELERATORS table
//   resources/toolbars/<program>/<number>.toolbar    a TOOLBAR (its picture is bitmap <number>)
// Numbers are decimal or hexadecimal (0x...); styles are expressions of the
// platform's style names and numbers joined by "|" ("NOT name" removes one);
// texts are in double quotes ("" is a quote, \n \t \\ \" escapes). Lines
// starting with "//" or "#" are comments. The parsers check everything and
// report the first fault with its line; nothing is half-made.
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <vector>

namespace oz::res {

// One control of a dialog template, positions in dialog units.
struct DialogControl
{
    QString text;        // the text, or for an icon control the icon's number as text
    int32_t id = 0;
    QString className;   // "Button", "Edit", "Static", "ComboBox", "ListBox", "ScrollBar", or a registered class
    uint32_t style = 0;  // WS_CHILD | WS_VISIBLE are included
    uint32_t exStyle = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint32_t helpId = 0;
};

struct DialogTemplate
{
    uint32_t id = 0;
    bool extended = true;   // DIALOGEX
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    QString caption;
    QString menu;        // number or name; empty for none
    QString className;   // empty: the dialog class
    int16_t pointSize = 0;   // with DS_SETFONT
    int16_t weight = 0;
    bool italic = false;
    uint8_t charSet = 1;
    QString faceName;
    std::vector<DialogControl> controls;   // in template (tab) order
};

struct MenuItem
{
    QString text;
    uint32_t id = 0;
    bool separator = false;
    bool popup = false;
    uint32_t flags = 0;   // kMenuGrayed, kMenuChecked ...
    std::vector<MenuItem> children;
};
constexpr uint32_t kMenuGrayed = 0x1, kMenuInactive = 0x2, kMenuChecked = 0x8, kMenuBarBreak = 0x20,
                   kMenuBreak = 0x40, kMenuHelp = 0x4000;

struct MenuTemplate
{
    uint32_t id = 0;
    std::vector<MenuItem> items;
};

// One accelerator: flags as the platform's FVIRTKEY (1), FNOINVERT (2),
// FSHIFT (4), FCONTROL (8), FALT (16); key a virtual-key code or a character.
struct Accelerator
{
    uint8_t flags = 0;
    uint16_t key = 0;
    uint32_t command = 0;
};
constexpr uint8_t kAccelVirtKey = 1, kAccelNoInvert = 2, kAccelShift = 4, kAccelControl = 8, kAccelAlt = 16;

struct AcceleratorTable
{
    uint32_t id = 0;
    std::vector<Accelerator> entries;
};

struct ToolbarTemplate
{
    uint32_t id = 0;
    int width = 16, height = 15;     // one button's picture
    std::vector<uint32_t> commands;  // 0 for a separator
};

// Parsers of one template's text (UTF-8). False with a message naming the
// line on a fault; out is then unchanged.
bool ParseDialogTemplate(QByteArrayView text, DialogTemplate& out, QString* error = nullptr);
bool ParseMenuTemplate(QByteArrayView text, MenuTemplate& out, QString* error = nullptr);
bool ParseAcceleratorTable(QByteArrayView text, AcceleratorTable& out, QString* error = nullptr);
bool ParseToolbarTemplate(QByteArrayView text, ToolbarTemplate& out, QString* error = nullptr);

// The value of a style or constant name ("WS_CHILD", "IDOK", "VK_F1"); false when unknown.
bool ResourceConstant(const QString& name, int64_t& value);

// Loaders by number from the current program's resources (Resources.h).
bool LoadDialogTemplate(unsigned id, DialogTemplate& out, QString* error = nullptr);
bool LoadMenuTemplate(unsigned id, MenuTemplate& out, QString* error = nullptr);
bool LoadAcceleratorTable(unsigned id, AcceleratorTable& out, QString* error = nullptr);
bool LoadToolbarTemplate(unsigned id, ToolbarTemplate& out, QString* error = nullptr);

} // namespace oz::res
