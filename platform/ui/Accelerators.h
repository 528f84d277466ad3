#pragma once
// Accelerator tables: key combinations that become commands (WM_COMMAND with
// 1 in the high word of wParam and no control), translated before the key
// message is dispatched (CWnd::PreTranslateMessage).
#include "platform/ui/WinMessages.h"

#include <vector>

constexpr BYTE FVIRTKEY = 0x01, FNOINVERT = 0x02, FSHIFT = 0x04, FCONTROL = 0x08, FALT = 0x10;

struct ACCEL
{
    BYTE fVirt = 0;   // FVIRTKEY: key is a VK_ code with the FSHIFT/FCONTROL/FALT state; else a character
    WORD key = 0;
    WORD cmd = 0;
};

class CWnd;

class CAcceleratorTable
{
public:
    CAcceleratorTable() = default;
    explicit CAcceleratorTable(std::vector<ACCEL> entries) : m_entries(std::move(entries)) {}
    const std::vector<ACCEL>& Entries() const { return m_entries; }

private:
    std::vector<ACCEL> m_entries;
};

// When the key message matches an entry, sends its command to target and
// answers nonzero (the key message is then not dispatched).
int TranslateAccelerator(CWnd* target, const CAcceleratorTable& table, const MSG* msg);
