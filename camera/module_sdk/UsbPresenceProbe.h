// The USB presence probe: a walk over the host controllers (at most ten), their
// root hubs and any hubs behind them, depth first, answering whether a device
// with given vendor and product ids is connected. The hub's variant classifies
// each connected device by its family table instead.
#pragma once

#include <cstdint>

namespace oz::mdev { struct UsbHub; }

class CUsbPresenceProbe
{
public:
    CUsbPresenceProbe(uint16_t productId, uint16_t vendorId);
    virtual ~CUsbPresenceProbe() = default;
    // 1 once any connected device matched, else 0 (also when nothing could be read).
    int Run();

private:
    void EnumerateHub(const oz::mdev::UsbHub& hub);

    uint16_t m_productId;
    uint16_t m_vendorId;
    int m_found = 0;
    int m_lastMatch = 0;
};

// The hub's variant: the family of the first connected device its table knows
// (1 the second-generation module camera, 2 a kernel-library camera, 0 none)
// and whether its frames are smoothed.
class CUsbFamilyProbe
{
public:
    virtual ~CUsbFamilyProbe() = default;
    int Run();
    int Family() const { return m_family; }
    int Smoothing() const { return m_smoothing; }
    // The family table: family (0 when unknown) and smoothing flag of an id pair.
    static int Classify(uint16_t vendorId, uint16_t productId, int* smoothing = nullptr);

private:
    bool EnumerateHub(const oz::mdev::UsbHub& hub);

    int m_family = 0;
    int m_smoothing = 0;
};
