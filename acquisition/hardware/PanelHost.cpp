#include "acquisition/hardware/PanelHost.h"

CPanelHost* g_panelHost = nullptr;

CPanelHost& PanelHost()
{
    static CPanelHost defaultHost;
    return g_panelHost ? *g_panelHost : defaultHost;
}

void SetPanelHost(CPanelHost* host)
{
    g_panelHost = host;
}

bool CPanelHost::IsWhiteLightAllowed() { return true; }
void CPanelHost::FillApertureCombo(CComboBox&) {}
void CPanelHost::FillGainCombo(CComboBox&) {}
QString CPanelHost::GetApertureText(int) { return QString(); }

namespace oz::panel {
void SplitExposureTime(int32_t, int& minutes, int& seconds, int& tenths) { minutes = seconds = 0, tenths = 1; }
void SplitExposureTimeMs(int32_t, int& minutes, int& seconds, int& milliseconds) { minutes = seconds = 0, milliseconds = 40; }
QString FormatNumbers(const QString& text, std::initializer_list<long long>) { return text; }
QString FormatMinutesSeconds(const QString& text, int, int, int, int) { return text; }
QString FormatRemaining(int) { return QString(); }
} // namespace oz::panel
