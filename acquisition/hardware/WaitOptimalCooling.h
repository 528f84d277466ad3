#pragma once
// The progress window "Waiting for optimal camera cooling..." shown after a
// camera of type 12 is started: it counts the application's cooling wait down
// once a second, ends early (5 s later) once the sensor is colder than the
// target, and then posts WM_COOLING_DONE to its owner.
#include "platform/ui/Dialog.h"

#include <cstdint>

class CWaitOptimalCooling : public CDialog
{
    DECLARE_DYNAMIC(CWaitOptimalCooling)

public:
    enum { IDD = 245 };
    enum : UINT { IDC_PROGRESS = 1223 };
    static constexpr UINT_PTR kTickTimer = 1115;
    static constexpr UINT kTickMs = 1000;

    explicit CWaitOptimalCooling(CWnd* pParent = nullptr);
    ~CWaitOptimalCooling() override;

    // Creates the window and starts the count-down; FALSE when that fails.
    BOOL CreateModeless(CWnd* pOwner);

    int GetSecondsLeft() const { return m_nSecondsLeft; }
    float GetTargetTemperature() const { return m_fTarget; }

protected:
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnDestroy() override;
    void Tick();

    int m_nSecondsLeft = 0;
    bool m_bEarlyFinish = false;
    float m_fTarget = 0.0f;
    UINT_PTR m_nTimer = 0;
    HWND m_hOwner = nullptr;
    int m_nWait = 0;
};
