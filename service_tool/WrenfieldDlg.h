// The service tool's main dialog. It is never shown: its initialisation is the
// tool's whole pass (count the controller bridges that still carry the old
// product id, switch exactly one of them to the new id, wait, disconnect).
#pragma once

#include "platform/usbbridge/UsbBridge.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace wrenfield {

class CUSB_Controller;

inline constexpr uint16_t kBridgeVendorId = 0x10C4;
inline const char kOldProductId[] = "EA62";
inline const char kNewProductId[] = "EA61";

// What the pass did.
enum class ESwitchResult {
    kNothingToSwitch, // no bridge carries the old product id
    kSwitched,        // the one old bridge now carries the new product id
    kWriteFailed,     // the old bridge could not be found again, opened, or refused the new id
    kNotSwitched,     // several old bridges, or not every bridge could be examined: nothing written
};

// The program's exit code: 0 when the controller's bridge is left with the
// new product id or none needed switching, 1 when the write failed, 2 when
// nothing was written because the old bridge was not the only one.
int ExitCode(ESwitchResult result);

class CWrenfieldDlg {
public:
    // Creates the controller object and runs its connection sequence once.
    explicit CWrenfieldDlg(int32_t waitAfterSwitchMs);
    ~CWrenfieldDlg();
    CWrenfieldDlg(const CWrenfieldDlg&) = delete;
    CWrenfieldDlg& operator=(const CWrenfieldDlg&) = delete;

    // The dialog's initialisation without a window: switches the bridge,
    // deletes the controller object and closes. Answers what was done.
    ESwitchResult DoModal();

    // The bridge steps of the initialisation (count, switch, wait).
    ESwitchResult SwitchBridge();

    // Bridges with the chip maker's vendor id and this product id (hexadecimal
    // text, case ignored). Counting stops at the first bridge that cannot be
    // opened or closed (see IsCountComplete).
    int CountBridges(const QString& productIdHex);
    // False when the last count stopped early, so that bridges after the one
    // that failed were never looked at.
    bool IsCountComplete() const { return m_countComplete; }
    // True when exactly one bridge carries the old product id and every
    // bridge was examined.
    bool IsBridgeToSwitch();
    // Writes this product id (hexadecimal text) into the one bridge with the
    // old product id and resets that bridge. True when the bridge accepted it.
    bool SetBridgeProductId(const QString& productIdHex);

    CUSB_Controller* GetController() const { return m_pController.get(); }
    usbbridge::Handle GetBridgeHandle() const { return m_hBridge; }

private:
    bool IsOldBridge(usbbridge::Handle handle);

    std::shared_ptr<usbbridge::CUsbBridge> m_bridge;
    std::unique_ptr<CUSB_Controller> m_pController;
    usbbridge::Handle m_hBridge = nullptr; // the open bridge inside one operation, null otherwise
    uint8_t m_deviceNumber = 255;
    int32_t m_nWaitAfterSwitch;
    int m_lastCount = 0;
    bool m_countComplete = true;
};

} // namespace wrenfield
