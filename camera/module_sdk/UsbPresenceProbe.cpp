#include "camera/module_sdk/UsbPresenceProbe.h"

#include "platform/moduledevice/ModuleDevice.h"

namespace {
constexpr size_t kMaxControllers = 10;
constexpr int kMaxDepth = 8;   // USB has at most seven tiers; a deeper tree is not followed
}

CUsbPresenceProbe::CUsbPresenceProbe(uint16_t productId, uint16_t vendorId)
    : m_productId(productId), m_vendorId(vendorId)
{
}

int CUsbPresenceProbe::Run()
{
    m_found = 0;
    m_lastMatch = 0;
    const auto controllers = oz::mdev::EnumerateUsbControllers();
    for (size_t i = 0; i < controllers.size() && i < kMaxControllers; ++i) {
        EnumerateHub(controllers[i].rootHub);
        if (m_lastMatch == 1)
            break;
    }
    return m_found;
}

void CUsbPresenceProbe::EnumerateHub(const oz::mdev::UsbHub& hub)
{
    struct Walker {
        CUsbPresenceProbe& probe;
        void Walk(const oz::mdev::UsbHub& h, int depth)
        {
            for (const auto& port : h.ports) {
                if (!port.connected)
                    continue;
                if (port.vendorId == probe.m_vendorId && port.productId == probe.m_productId) {
                    probe.m_found = 1;
                    probe.m_lastMatch = 1;
                } else {
                    probe.m_lastMatch = 0;
                }
                if (port.hub && depth < kMaxDepth)
                    Walk(*port.hub, depth + 1);
            }
        }
    };
    Walker{*this}.Walk(hub, 0);
}

int CUsbFamilyProbe::Classify(uint16_t vendorId, uint16_t productId, int* smoothing)
{
    int family = 0, smooth = 0;
    if (vendorId == 0x0547) {
        switch (productId) {
        case 0x30A3: family = 1; break;
        case 0xA004:
        case 0xE004:
        case 0xE00C: family = 2; break;
        case 0xA006: family = 2; smooth = 1; break;
        default: break;
        }
    }
    if (smoothing)
        *smoothing = smooth;
    return family;
}

int CUsbFamilyProbe::Run()
{
    m_family = 0;
    m_smoothing = 0;
    const auto controllers = oz::mdev::EnumerateUsbControllers();
    for (size_t i = 0; i < controllers.size() && i < kMaxControllers; ++i)
        if (EnumerateHub(controllers[i].rootHub))
            break;
    return m_family;
}

bool CUsbFamilyProbe::EnumerateHub(const oz::mdev::UsbHub& hub)
{
    struct Walker {
        CUsbFamilyProbe& probe;
        bool Walk(const oz::mdev::UsbHub& h, int depth)
        {
            for (const auto& port : h.ports) {
                if (!port.connected)
                    continue;
                int smoothing = 0;
                if (const int family = Classify(port.vendorId, port.productId, &smoothing)) {
                    probe.m_family = family;
                    probe.m_smoothing = smoothing;
                    return true;
                }
                if (port.hub && depth < kMaxDepth && Walk(*port.hub, depth + 1))
                    return true;
            }
            return false;
        }
    };
    return Walker{*this}.Walk(hub, 0);
}
