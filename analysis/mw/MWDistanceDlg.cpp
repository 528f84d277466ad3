#include "analysis/mw/MWDistanceDlg.h"

#include "acquisition/ui/ToolkitEnv.h"
#include "analysis/mw/MwPageControls.h"
#include "analysis/workspace/StepPageControls.h"

namespace lanix {

IMPLEMENT_DYNAMIC(CMWDistanceDlg, CFunctionDialog)

namespace {

const SStepPageControls kControls{{1117, 1121, 1123, 1157, 1143}, {0, 0, 0, 1, 1}, true, true};
const SPageActionButtons kButtons{{{}, {}, {}, {}, {SPageActionButton::Save, 255}}};

constexpr uint32_t kLabelColour = 545;   // IDR_TEXTSTATIC
constexpr int kLimit = 10000;            // 100.00
constexpr int kStepSize = 100;           // a spin step is one unit

float ReadValue(const CWnd* page, UINT id)
{
    return PageControlText(page, id, QString()).trimmed().toFloat();
}

} // namespace

CMWDistanceDlg::CMWDistanceDlg(uint8_t page, CWnd* pParent) : CFunctionDialog(IDD, page, pParent) {}

void CMWDistanceDlg::DoDataExchange(CDataExchange* pDX)
{
    CFunctionDialog::DoDataExchange(pDX);
    ExchangeStepControls(*this, pDX, kControls);
    if (GetDlgItem(1076))
        DDX_Control(pDX, 1076, m_labels[0]);
    if (GetDlgItem(1077))
        DDX_Control(pDX, 1077, m_labels[1]);
}

BOOL CMWDistanceDlg::OnInitDialog()
{
    CFunctionDialog::OnInitDialog();
    for (auto& label : m_labels)
        if (label.GetSafeHwnd())
            label.SetTextColor(oz::toolkit::SkinColour(kLabelColour));
    InitStepControls(*this, kControls);
    HideUncaptionedActions(*this, kControls);
    for (UINT spin : {UINT(IDC_ORIGIN_SPIN), UINT(IDC_FRONT_SPIN)})
        if (auto* s = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(int(spin)))) {
            s->SetBuddy(GetDlgItem(int(spin == IDC_ORIGIN_SPIN ? IDC_ORIGIN : IDC_FRONT)));
            s->SetRange32(0, kLimit);
        }
    return TRUE;
}

void CMWDistanceDlg::Normalise(UINT edit, int step)
{
    if (auto* e = dynamic_cast<CEdit*>(GetDlgItem(int(edit))))
        NormaliseDecimalEdit(*e, step, kStepSize, kLimit, "%4.2f");
}

BOOL CMWDistanceDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if ((id == IDC_ORIGIN || id == IDC_FRONT) && HIWORD(wParam) == EN_CHANGE) {
        const LPARAM word = id == IDC_ORIGIN ? 0x130001 : 0x140001;
        if (!m_bSpin) {
            // A rewrite by the normalising comes back as a change of its own,
            // which sends the word; the typed text only sends when it stands.
            const QString typed = PageControlText(this, id, QString());
            m_bSpin = 1;
            Normalise(id, 0);
            m_bSpin = 0;
            if (PageControlText(this, id, QString()) != typed)
                return TRUE;
        }
        SendPageAction(*this, word, 1);
        return TRUE;
    }
    if (HIWORD(wParam) == BN_CLICKED
        && (HandleActionButton(*this, id, kControls.actions, kButtons) || HandleStepCommand(*this, id, kControls)))
        return TRUE;
    return CFunctionDialog::OnCommand(wParam, lParam);
}

BOOL CMWDistanceDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && hdr->code == UDN_DELTAPOS && (hdr->idFrom == IDC_ORIGIN_SPIN || hdr->idFrom == IDC_FRONT_SPIN)) {
        m_nLastStep = reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta;
        m_bSpin = 1;
        Normalise(hdr->idFrom == IDC_ORIGIN_SPIN ? IDC_ORIGIN : IDC_FRONT, m_nLastStep);
        m_bSpin = 0;
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    return CFunctionDialog::OnNotify(wParam, lParam, pResult);
}

float CMWDistanceDlg::GetOriginValue() const { return ReadValue(this, IDC_ORIGIN); }
float CMWDistanceDlg::GetFrontValue() const { return ReadValue(this, IDC_FRONT); }
void CMWDistanceDlg::SetOriginValue(float value)
{
    SetPageControlText(this, IDC_ORIGIN, QString::asprintf("%4.2f", double(value)));
}
void CMWDistanceDlg::SetFrontValue(float value)
{
    SetPageControlText(this, IDC_FRONT, QString::asprintf("%4.2f", double(value)));
}

} // namespace lanix
