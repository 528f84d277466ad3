#include "service_tool/WrenfieldDlg.h"

#include "service_tool/USB_Controller.h"

#include "platform/services/Services.h"

using namespace usbbridge;

namespace wrenfield {

namespace {

// A 16-bit id written in hexadecimal equals the text (case ignored, no leading zeros).
bool SameId(uint16_t id, const QString& hex)
{
    return QString::number(id, 16).compare(hex, Qt::CaseInsensitive) == 0;
}

} // namespace

int ExitCode(ESwitchResult result)
{
    switch (result) {
    case ESwitchResult::kNothingToSwitch:
    case ESwitchResult::kSwitched: return 0;
    case ESwitchResult::kWriteFailed: return 1;
    case ESwitchResult::kNotSwitched: return 2;
    }
    return 1;
}

CWrenfieldDlg::CWrenfieldDlg(int32_t waitAfterSwitchMs) : m_bridge(CurrentBridge()), m_nWaitAfterSwitch(waitAfterSwitchMs)
{
    // No log file: the tool writes nothing on the machine.
    m_pController = std::make_unique<CUSB_Controller>(m_deviceNumber, QString());
    m_pController->Connect();
}

CWrenfieldDlg::~CWrenfieldDlg() = default;

ESwitchResult CWrenfieldDlg::DoModal()
{
    const ESwitchResult result = SwitchBridge();
    m_pController.reset(); // camera output off, device closed, unplug message
    return result;
}

ESwitchResult CWrenfieldDlg::SwitchBridge()
{
    if (!IsBridgeToSwitch())
        return m_lastCount == 0 && m_countComplete ? ESwitchResult::kNothingToSwitch : ESwitchResult::kNotSwitched;
    const bool written = SetBridgeProductId(QString::fromLatin1(kNewProductId));
    // The bridge leaves the bus and comes back; the wait lets it settle,
    // whether the write succeeded or not.
    if (m_nWaitAfterSwitch > 0)
        m_bridge->Clock().SleepMs(static_cast<uint32_t>(m_nWaitAfterSwitch));
    return written ? ESwitchResult::kSwitched : ESwitchResult::kWriteFailed;
}

bool CWrenfieldDlg::IsOldBridge(Handle handle)
{
    uint16_t vendor = 0, product = 0;
    const bool vendorMatches = m_bridge->GetVendorId(handle, &vendor) == kOk && vendor == kBridgeVendorId;
    const bool productMatches =
        m_bridge->GetProductId(handle, &product) == kOk && SameId(product, QString::fromLatin1(kOldProductId));
    return vendorMatches && productMatches;
}

int CWrenfieldDlg::CountBridges(const QString& productIdHex)
{
    int result = 0;
    uint32_t count = 0;
    Status status = m_bridge->GetIdentityCount(&count);
    if (status != kOk)
        count = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (status != kOk)
            continue;
        status = m_bridge->OpenIdentity(i, &m_hBridge);
        if (status != kOk) {
            m_hBridge = nullptr;
            continue;
        }
        uint16_t vendor = 0, product = 0;
        const bool vendorMatches = m_bridge->GetVendorId(m_hBridge, &vendor) == kOk &&
                                   SameId(vendor, QStringLiteral("10C4"));
        const bool productMatches = m_bridge->GetProductId(m_hBridge, &product) == kOk && SameId(product, productIdHex);
        if (vendorMatches && productMatches)
            ++result;
        status = m_bridge->CloseIdentity(m_hBridge);
        m_hBridge = nullptr;
    }
    m_countComplete = status == kOk;
    m_lastCount = result;
    return result;
}

bool CWrenfieldDlg::IsBridgeToSwitch()
{
    return CountBridges(QString::fromLatin1(kOldProductId)) == 1 && m_countComplete;
}

bool CWrenfieldDlg::SetBridgeProductId(const QString& productIdHex)
{
    oz::CWaitCursor busy;
    bool hexOk = false;
    const uint32_t value = productIdHex.toUInt(&hexOk, 16);
    if (!hexOk)
        return false;
    const auto productId = static_cast<uint16_t>(value & 0xFFFF);

    // Find the bridge with the old id again: the chip list need not start
    // with the controller's bridge, and only that one bridge is written.
    uint32_t count = 0;
    if (m_bridge->GetIdentityCount(&count) != kOk)
        return false;
    uint32_t found = 0, index = 0;
    for (uint32_t i = 0; i < count; ++i) {
        Handle h = nullptr;
        if (m_bridge->OpenIdentity(i, &h) != kOk)
            return false;
        const bool old = IsOldBridge(h);
        const bool closed = m_bridge->CloseIdentity(h) == kOk;
        if (!closed)
            return false;
        if (old) {
            ++found;
            index = i;
        }
    }
    if (found != 1)
        return false;

    if (m_bridge->OpenIdentity(index, &m_hBridge) != kOk) {
        m_hBridge = nullptr;
        return false;
    }
    bool result = false;
    if (IsOldBridge(m_hBridge)) { // still the same bridge at that place in the list
        result = m_bridge->SetProductId(m_hBridge, productId) == kOk;
        m_bridge->ResetDevice(m_hBridge); // reset whether the write succeeded or not
    }
    m_bridge->CloseIdentity(m_hBridge);
    m_hBridge = nullptr;
    return result;
}

} // namespace wrenfield
