#include "acquisition/processing/DlgPseudoColor.h"

#include "platform/settings/Folders.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>

namespace {
constexpr UINT kImageProcessCommand = WM_USER + 5;
constexpr WPARAM kPseudoColourRequest = 3;

struct Rgb { uint8_t r, g, b; };

// End colours of the wavelength entries 400, 410 ... 700 nm.
constexpr Rgb kWavelengths[31] = {
    {32, 0, 255},  {28, 0, 255},   {21, 0, 255},   {17, 0, 255},   {13, 0, 255},  {4, 0, 255},
    {0, 0, 255},   {0, 34, 255},   {0, 149, 255},  {0, 255, 140},  {0, 255, 47},  {0, 255, 0},
    {9, 255, 0},   {26, 255, 0},   {34, 255, 0},   {42, 255, 0},   {128, 255, 0}, {255, 255, 0},
    {255, 247, 0}, {255, 208, 0},  {255, 166, 0},  {255, 119, 0},  {255, 111, 0}, {255, 60, 0},
    {255, 36, 0},  {255, 32, 0},   {255, 20, 0},   {255, 16, 0},   {255, 12, 0},  {255, 4, 0},
    {255, 2, 0}};

void Ramp(CDlgPseudoColor::ColourTable& table, Rgb from, Rgb to)
{
    for (int i = 0; i < 256; ++i) {
        auto mix = [i](uint8_t a, uint8_t b) { return uint8_t((a * (255 - i) + b * i + 127) / 255); };
        table[size_t(i * 3)] = mix(from.b, to.b);
        table[size_t(i * 3 + 1)] = mix(from.g, to.g);
        table[size_t(i * 3 + 2)] = mix(from.r, to.r);
    }
}
} // namespace

IMPLEMENT_DYNAMIC(CDlgPseudoColor, CBDialog)

CDlgPseudoColor::CDlgPseudoColor(CWnd* pParent) : CBDialog(IDD, pParent, 220)
{
    BuildTable();
}

BOOL CDlgPseudoColor::CreateBar(CWnd* pView)
{
    m_pView = pView;
    m_pParentWnd = pView;
    if (!CDialog::Create(IDD, pView))
        return FALSE;
    m_designPath.clear();
    return TRUE;
}

BOOL CDlgPseudoColor::OnInitDialog()
{
    CBDialog::OnInitDialog();
    return TRUE;
}

void CDlgPseudoColor::PlaceInView(CWnd* pView)
{
    DockToBottom(pView);
}

void CDlgPseudoColor::SetImageKey(const QString& imageName, int index)
{
    m_imageName = imageName;
    m_imageIndex = index;
}

void CDlgPseudoColor::SelectColourCode(int code, bool quiet)
{
    ApplyColourCode(code, true, quiet);
}

void CDlgPseudoColor::SetImageAndCode(int code, const QString& path)
{
    if (code != 0) {
        ApplyColourCode(code, false, true);
        return;
    }
    m_wavelengthEntry = -1;
    m_presetKind = 0;
    m_designPath = QFile::exists(path) ? path : QString();
    BuildTable();
}

// Codes 400 + 10k choose wavelength entry k; 1 to 7 a preset (-1 as 1).
void CDlgPseudoColor::ApplyColourCode(int code, bool fromView, bool quiet)
{
    (void)fromView;
    if (code >= 400) {
        const int entry = (code - 400) / 10;
        if (entry > 30)
            return;
        m_wavelengthEntry = entry;
    } else {
        m_wavelengthEntry = -1;
        m_presetKind = code == -1 ? 1 : std::clamp(code, 0, 7);
    }
    BuildTable();
    if (!quiet && GetParent())
        GetParent()->SendMessage(kImageProcessCommand, kPseudoColourRequest, 0);
}

void CDlgPseudoColor::BuildTable()
{
    const Rgb black{0, 0, 0};
    if (m_wavelengthEntry >= 0) {
        Ramp(m_table, black, kWavelengths[m_wavelengthEntry]);
        return;
    }
    switch (m_presetKind) {
    case 6: Ramp(m_table, {255, 255, 255}, black); break;
    case 2: Ramp(m_table, black, {255, 0, 0}); break;
    case 3: Ramp(m_table, black, {0, 255, 0}); break;
    case 4: Ramp(m_table, {255, 255, 255}, {0, 0, 255}); break;
    case 7: Ramp(m_table, black, {0, 0, 255}); break;
    default: Ramp(m_table, black, {255, 255, 255}); break;
    }
}

void CDlgPseudoColor::GetColorTable(uint8_t* pTable) const
{
    if (pTable)
        std::copy(m_table.begin(), m_table.end(), pTable);
}

int CDlgPseudoColor::GetColourCode() const
{
    return m_wavelengthEntry >= 0 ? 400 + 10 * m_wavelengthEntry : m_presetKind;
}

void CDlgPseudoColor::DeleteWorkingCopies(const QString& imageName, int first, int last)
{
    const QString folder = m_workingFolder.isEmpty() ? GetFixedFolder(FixedFolder::Temporary) : m_workingFolder;
    for (int n = first; n <= last; ++n)
        QFile::remove(QDir(folder).filePath(QStringLiteral("PseudoColor_%1_%2.tmp").arg(imageName).arg(n)));
}

BOOL CDlgPseudoColor::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (int(LOWORD(wParam)) == IDC_CLOSE) {
        RequestClose();
        return TRUE;
    }
    return CBDialog::OnCommand(wParam, lParam);
}
