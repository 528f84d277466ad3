// The display, print and general pages of the protocol editor.
#include "acquisition/app/AcqProtocol.h"
#include "acquisition/app/AppHome.h"
#include "acquisition/hardware/CabinetAccess.h"
#include "acquisition/protocols/MetaProtocol.h"
#include "acquisition/protocols/editor/ApplicationCells.h"
#include "acquisition/protocols/editor/DlgEditProtocol.h"
#include "acquisition/protocols/editor/PageRules.h"
#include "acquisition/protocols/editor/ProtocolHome.h"
#include "acquisition/protocols/editor/ProtocolPages.h"
#include "acquisition/ui/IconCombo.h"
#include "acquisition/processing/Dlg_PseudoColor.h"
#include "platform/services/CommonDialogs.h"
#include "platform/ui/Controls.h"

#include <QComboBox>

using oz::protocols::ProtocolCabinet;

// Moves settings between a protocol and the controls of three editor pages. Where a page has
// lists, FillControls loads them, and RefreshControls then selects entries by position, so the
// lists must be filled first. OnCommand writes user changes into the protocol as they are made,
// with no separate apply step; gamma is the exception and waits for a timer. Some changes also ask
// the editor's simplified page to update itself. With no protocol attached, the display and print
// pages leave their settings alone, while the general page works on a meta-protocol instead.
IMPLEMENT_DYNAMIC(CConfig_Display, CProtocolPage)
IMPLEMENT_DYNAMIC(CConfig_Print, CProtocolPage)
IMPLEMENT_DYNAMIC(CConfig_General, CProtocolPage)

namespace {
// These numbers must match the control ids of the dialog layout. The later unnamed namespaces in
// this file are the same namespace as this one, so an enumerator name can't be used again for
// another page.
enum : int {
    IDC_DISPLAY_MODE = 1264, IDC_GAMMA = 1171, IDC_SATURATION = 1174, IDC_SATURATION_LABEL = 1182,
    IDC_INVERSE = 1172, IDC_INVERSE_LABEL = 1180, IDC_PALETTE = 1176, IDC_AUTOFIT = 1177, IDC_CLARITY = 1181,
    IDC_VIGNETTING = 1178, IDC_VIGNETTING_LABEL = 1527, IDC_VIGNETTING_APERTURE_LABEL = 1528,
    IDC_VIGNETTING_APERTURE = 1179,
};
} // namespace

// ---------------------------------------------------------------- display page

void CConfig_Display::FillControls()
{
    if (auto* modes = Item<CComboBox>(IDC_DISPLAY_MODE)) {
        modes->ResetContent();
        // The order is the meaning: the list position is stored as the display mode option. Text
        // 326 becomes option 0 and text 673 becomes option 3, so reordering the texts would change
        // what saved protocols select.
        for (uint32_t text : std::initializer_list<uint32_t>{326u, 325u, 324u, 673u})
            modes->AddString(T(text));
    }
    CAppHome* home = Home();
    if (auto* palette = Item<CComboBox>(IDC_PALETTE); palette && home)
        FillComboFrom(*palette, [home](QComboBox& c) { home->FillPaletteCombo(c); });
    CCabinetAccess& cab = ProtocolCabinet();
    // The controller is tried only for camera type 12, because && stops at the first false. The
    // four vignetting controls are shown only when that attempt returns false.
    const bool vignetting = cab.IsCameraType12() && !cab.ConnectController();
    ShowIds({IDC_VIGNETTING_LABEL, IDC_VIGNETTING, IDC_VIGNETTING_APERTURE_LABEL, IDC_VIGNETTING_APERTURE}, vignetting);
    if (auto* apertures = Item<CComboBox>(IDC_VIGNETTING_APERTURE); apertures && home)
        FillComboFrom(*apertures, [home](QComboBox& c) { home->FillApertureCombo(c); });
}

// Copies the protocol into the controls. It does nothing until both the protocol and the window
// exist, so it can be called early.
void CConfig_Display::RefreshControls()
{
    if (!m_pProtocol || !GetSafeHwnd())
        return;
    CAcqProtocol& p = *m_pProtocol;
    // Only 0 to 3 have an entry in the list. Any other stored option leaves the current selection
    // alone instead of clearing it.
    if (auto* modes = Item<CComboBox>(IDC_DISPLAY_MODE); modes && p.GetDisplayModeOption() >= 0 && p.GetDisplayModeOption() <= 3)
        modes->SetCurSel(p.GetDisplayModeOption());
    SetText(IDC_GAMMA, oz::protocols::FormatGamma(p.GetGamma()));
    SetCheck(IDC_SATURATION, p.GetShowSaturation());
    SetCheck(IDC_INVERSE, p.GetInverse());
    // The protocol stores a palette kind, not a list position, so the kind is translated first. A
    // negative position means the kind has no entry, and the selection then stays as it was.
    if (auto* palette = Item<CComboBox>(IDC_PALETTE))
        if (const int position = oz::protocols::PalettePositionOfKind(p.GetPaletteKind()); position >= 0)
            palette->SetCurSel(position);
    SetCheck(IDC_AUTOFIT, p.GetAutofit() > 0);
    SetCheck(IDC_CLARITY, p.GetClarity());
    SetCheck(IDC_VIGNETTING, p.GetVignettingCorrection());
    if (auto* apertures = Item<CComboBox>(IDC_VIGNETTING_APERTURE)) {
        apertures->SetCurSel(p.GetVignettingAperture());
        // The aperture can be chosen only while the correction is on. The click handler for the
        // correction box keeps the same rule.
        apertures->EnableWindow(p.GetVignettingCorrection());
    }
}

void CConfig_Display::Refresh()
{
    if (GetSafeHwnd())
        RefreshControls();
}

// Handles the page's notifications and returns TRUE for those it has dealt with; the rest go to
// the base class. Without a protocol everything goes to the base class, so the code below can use
// p freely.
BOOL CConfig_Display::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (!m_pProtocol)
        return CProtocolPage::OnCommand(wParam, lParam);
    CAcqProtocol& p = *m_pProtocol;
    // The editor may be absent, in which case the change is still stored and only the update of
    // the simplified page is skipped.
    auto updateSimplified = [this] {
        if (CDlgEditProtocol* editor = Editor())
            editor->Simplified().UpdateLightingControls();
    };
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_SATURATION:
        case IDC_SATURATION_LABEL:
            // The stored value is flipped and the box is then set from it, rather than the box
            // being read. That lets a click on the label work exactly like a click on the box, and
            // keeps the two from drifting apart.
            p.SetShowSaturation(!p.GetShowSaturation());
            SetCheck(IDC_SATURATION, p.GetShowSaturation());
            updateSimplified();
            return TRUE;
        case IDC_INVERSE:
        case IDC_INVERSE_LABEL:
            p.SetInverse(!p.GetInverse());
            SetCheck(IDC_INVERSE, p.GetInverse());
            updateSimplified();
            return TRUE;
        case IDC_AUTOFIT:
            // Autofit is a number, not a flag. Any value other than 0 is switched to 0, and 0 is
            // switched to 1, so a stored 3 becomes 0 on the first click and 1 on the second.
            p.SetAutofit(p.GetAutofit() == 0 ? 1 : 0);
            SetCheck(IDC_AUTOFIT, p.GetAutofit() > 0);
            return TRUE;
        case IDC_CLARITY:
            p.SetClarity(!p.GetClarity());
            SetCheck(IDC_CLARITY, p.GetClarity());
            return TRUE;
        case IDC_VIGNETTING:
            p.SetVignettingCorrection(!p.GetVignettingCorrection());
            SetCheck(IDC_VIGNETTING, p.GetVignettingCorrection());
            if (auto* apertures = Item<CComboBox>(IDC_VIGNETTING_APERTURE)) {
                apertures->EnableWindow(p.GetVignettingCorrection());
                // An aperture of -1 means none has been chosen yet. Switching the correction on
                // then picks a default, position 0 for acquisition kind 1 and position 4
                // otherwise; an aperture chosen earlier is kept.
                if (p.GetVignettingCorrection() && p.GetVignettingAperture() == -1) {
                    apertures->SetCurSel(p.GetAcquisitionKind() == 1 ? 0 : 4);
                    // Stores what the combo reports after the selection, not the number asked for,
                    // so the protocol agrees with what the control shows.
                    p.SetVignettingAperture(apertures->GetCurSel());
                }
            }
            return TRUE;
        default: break;
        }
    } else if (code == CBN_SELCHANGE) {
        if (id == IDC_VIGNETTING_APERTURE) {
            if (auto* apertures = Item<CComboBox>(id))
                p.SetVignettingAperture(apertures->GetCurSel());
            return TRUE;
        }
        if (id == IDC_DISPLAY_MODE) {
            // The range check keeps a combo without a selection, which reports -1, from being
            // written to the protocol.
            if (auto* modes = Item<CComboBox>(id); modes && modes->GetCurSel() >= 0 && modes->GetCurSel() <= 3)
                p.SetDisplayModeOption(modes->GetCurSel());
            return TRUE;
        }
        if (id == IDC_PALETTE) {
            OnPaletteChosen();
            return TRUE;
        }
    } else if (code == EN_CHANGE && id == IDC_GAMMA) {
        // Each edit restarts the 600 ms wait, so the text is parsed only after a pause in typing.
        // With keys at 0, 300 and 500 ms it is read at about 1100 ms, and half-typed numbers are
        // not rewritten under the user's hands.
        if (m_gammaTimer)
            KillTimer(m_gammaTimer);
        m_gammaTimer = SetTimer(kGammaTimer, 600);
        return TRUE;
    }
    return CProtocolPage::OnCommand(wParam, lParam);
}

void CConfig_Display::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kGammaTimer) {
        CProtocolPage::OnTimer(nIDEvent);
        return;
    }
    // A window timer repeats until it is killed, so this makes it fire once per pause. The handle
    // is cleared before the text is handled, so that a later edit starts from a clean state.
    KillTimer(kGammaTimer);
    m_gammaTimer = 0;
    OnGammaTimer();
}

// Parses the gamma text after the pause. The parser gets the current gamma along with the text and
// answers two separate questions: whether to store a value, and whether the text must be replaced.
void CConfig_Display::OnGammaTimer()
{
    auto* edit = Item<CEdit>(IDC_GAMMA);
    if (!edit || !m_pProtocol)
        return;
    int start = 0, end = 0;
    // The selection is remembered here because replacing the text below would lose it; it is put
    // back at the end so the user can go on typing at the same place.
    edit->GetSel(start, end);
    const auto result = oz::protocols::ParseGammaText(edit->GetWindowText(), m_pProtocol->GetGamma());
    if (result.store)
        m_pProtocol->SetGamma(result.value);
    if (result.rewrite) {
        // The text is rebuilt from the protocol, not from the parse result, so when nothing was
        // stored the field goes back to the gamma still in force.
        edit->SetWindowText(oz::protocols::FormatGamma(m_pProtocol->GetGamma()));
        // This has to follow SetWindowText: the rewrite raises EN_CHANGE, and OnCommand answers
        // that by starting the timer again.
        KillTimer(kGammaTimer); // our own rewrite needs no second look
        m_gammaTimer = 0;
    }
    edit->SetSel(start, end);
}

// Stores the chosen kind and then fills the protocol's colour table. Preset kinds are built from
// their number, while kind 5 takes its colours from a dialog. A position with no kind changes
// nothing.
void CConfig_Display::OnPaletteChosen()
{
    auto* palette = Item<CComboBox>(IDC_PALETTE);
    if (!palette || !m_pProtocol)
        return;
    const int kind = oz::protocols::PaletteKindAtPosition(palette->GetCurSel());
    if (kind < 0)
        return;
    m_pProtocol->SetPaletteKindValue(kind);
    // Kind 5 is never remembered here, so this always names a real preset to fall back on once one
    // has been chosen on this page.
    if (kind != 5)
        m_lastPresetKind = kind;
    if (kind == 5) {
        // The self-made palette is designed in the palette dialog; its colours
        // are kept from the dark end up (entry 255 - k is the design's k).
        CDlg_PseudoColor designer(0, 255, false, nullptr);
        // The dialog works on the full range of 0 to 255, one entry for each of the 256 colours
        // copied below.
        designer.SetAlphaTarget(255);
        if (designer.DoModal() == IDOK) {
            std::array<uint8_t, 768> table{};
            designer.GetColorTable(table.data(), true);
            auto& palette = *m_pProtocol->GetPalette();
            // The dialog's table holds three bytes per entry in the order blue, green, red, which
            // makes 768 bytes for 256 entries. Entry 2, for example, is read from bytes 6, 7 and
            // 8.
            for (size_t i = 0; i < palette.size(); ++i) {
                palette[i].blue = table[3 * i];
                palette[i].green = table[3 * i + 1];
                palette[i].red = table[3 * i + 2];
            }
            // Leaving here keeps the designed colours; going on would overwrite them with the last
            // preset.
            return;
        }
    }
    // A cancelled design keeps the last preset's ramp.
    if (m_lastPresetKind >= 0)
        oz::protocols::BuildPresetPalette(m_lastPresetKind, *m_pProtocol->GetPalette());
}

// The timer is stopped before the base class handles the destruction, so no tick is left to arrive
// for a window that is going away.
void CConfig_Display::OnDestroy()
{
    if (m_gammaTimer)
        KillTimer(m_gammaTimer);
    m_gammaTimer = 0;
    CProtocolPage::OnDestroy();
}

// ---------------------------------------------------------------- print page

namespace {
enum : int {
    IDC_PRINT_NAME = 1211, IDC_PRINT_NAME_LABEL = 1197, IDC_PRINT_DATE = 1212, IDC_PRINT_DATE_LABEL = 1198,
    IDC_PRINT_COLOUR = 1213, IDC_PRINT_TEXT = 1210,
};
} // namespace

void CConfig_Print::RefreshControls()
{
    if (!m_pProtocol || !GetSafeHwnd())
        return;
    SetCheck(IDC_PRINT_NAME, m_pProtocol->GetPrintImageName());
    SetCheck(IDC_PRINT_DATE, m_pProtocol->GetPrintDateTime());
    SetText(IDC_PRINT_TEXT, m_pProtocol->GetPrintText());
}

// Name and date toggle from the stored value, as on the display page, so box and label behave
// alike. Text is stored on every edit.
BOOL CConfig_Print::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (m_pProtocol && code == BN_CLICKED) {
        if (id == IDC_PRINT_NAME || id == IDC_PRINT_NAME_LABEL) {
            m_pProtocol->SetPrintImageName(!m_pProtocol->GetPrintImageName());
            SetCheck(IDC_PRINT_NAME, m_pProtocol->GetPrintImageName());
            return TRUE;
        }
        if (id == IDC_PRINT_DATE || id == IDC_PRINT_DATE_LABEL) {
            m_pProtocol->SetPrintDateTime(!m_pProtocol->GetPrintDateTime());
            SetCheck(IDC_PRINT_DATE, m_pProtocol->GetPrintDateTime());
            return TRUE;
        }
        if (id == IDC_PRINT_COLOUR) {
            // The dialog works on a copy of the stored colour, so cancelling it leaves the
            // protocol as it was.
            COLORREF colour = *m_pProtocol->GetPrintTextColour();
            // The colour is not stored here but sent to this window, where WindowProc stores it.
            // SendMessage returns only after that has happened, so the protocol is up to date when
            // this handler ends.
            if (oz::ChooseColour(colour))
                SendMessage(WM_USER + 1004, WPARAM(colour), IDC_PRINT_COLOUR);
            return TRUE;
        }
    }
    if (m_pProtocol && code == EN_CHANGE && id == IDC_PRINT_TEXT) {
        m_pProtocol->SetPrintText(Text(IDC_PRINT_TEXT));
        return TRUE;
    }
    return CProtocolPage::OnCommand(wParam, lParam);
}

LRESULT CConfig_Print::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Takes the colour from wParam and ignores the control id in lParam, so any sender of this
    // message sets the print text colour. Without a protocol the message goes to the base class.
    if (message == WM_USER + 1004 && m_pProtocol) {
        m_pProtocol->SetPrintTextColour(uint32_t(wParam));
        return 0;
    }
    return CProtocolPage::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------- general page

namespace {
enum : int {
    IDC_USER = 1189, IDC_AVATAR = 1203, IDC_BITDEPTH_LABEL = 1200, IDC_BITDEPTH = 1214, IDC_SINGLE_VIEW = 1265,
    IDC_SINGLE_VIEW_LABEL = 1266, IDC_FILENAME_LABEL = 1191, IDC_FILENAME = 1204, IDC_PREFIX_LABEL = 1209,
    IDC_PREFIX = 1201, IDC_FORMAT_LABEL = 1193, IDC_FORMAT = 1208, IDC_IMAGE_FOLDER_LABEL = 1192,
    IDC_IMAGE_FOLDER = 1205, IDC_IMAGE_BROWSE = 1057, IDC_SETTINGS_FOLDER = 1206, IDC_SETTINGS_BROWSE = 1058,
    IDC_OPEN_LAST = 1451,
};
} // namespace

// Keeps the meta-protocol before the window is created, so code that runs during creation can
// already reach it. The base class gets null in its place, as the page then has no single protocol
// to edit.
BOOL CConfig_General::CreatePage(int left, int top, int right, int bottom, CMetaProtocol* meta, CWnd* parent)
{
    m_pMeta = meta;
    return CProtocolPage::CreatePage(left, top, right, bottom, nullptr, parent);
}

// Returns one shared set of icons, built on first use and kept for the life of the program, so the
// reference stays valid for callers. It is rebuilt only when the number of avatars differs from
// the number held; with no application home that number is 0 and the set is emptied.
CIconComboItems& CConfig_General::AvatarIcons()
{
    // One drawer for every avatar combo: the application's avatar pictures in table order.
    static CIconComboItems icons;
    const CAppHome* home = oz::protocols::ProtocolHome();
    const size_t count = home ? home->m_avatarIcons.size() : 0;
    if (icons.Count() != count) {
        std::vector<QImage> pictures;
        // The picture's index is the avatar number that gets stored, so the order must not change.
        for (size_t i = 0; i < count; ++i)
            pictures.push_back(oz::protocols::AvatarPicture(int32_t(i)));
        icons.SetIcons(pictures);
    }
    return icons;
}

void CConfig_General::FillAvatarCombo(CComboBox& combo)
{
    AvatarIcons().Fill(combo);
}

// Without a protocol only the user, avatar and settings folder controls stay, since the others
// belong to a single protocol or are not edited for a meta-protocol here. Bit depth and single
// view also need a camera that is ready.
void CConfig_General::ApplyVisibility()
{
    if (!m_pProtocol)
        ShowIds({IDC_BITDEPTH_LABEL, IDC_SINGLE_VIEW_LABEL, IDC_FILENAME_LABEL, IDC_PREFIX_LABEL, IDC_PREFIX,
                 IDC_FORMAT_LABEL, IDC_FORMAT, IDC_BITDEPTH, IDC_SINGLE_VIEW, IDC_FILENAME, IDC_OPEN_LAST,
                 IDC_IMAGE_FOLDER_LABEL, IDC_IMAGE_FOLDER, IDC_IMAGE_BROWSE},
                false);
    if (!ProtocolCabinet().IsCameraReady())
        ShowIds({IDC_SINGLE_VIEW, IDC_SINGLE_VIEW_LABEL, IDC_BITDEPTH_LABEL, IDC_BITDEPTH}, false);
}

void CConfig_General::FillControls()
{
    ApplyVisibility();
    if (auto* avatar = Item<CComboBox>(IDC_AVATAR))
        FillAvatarCombo(*avatar);
    CAppHome* home = Home();
    // These lists serve settings that only a single protocol has, so they are left unfilled for a
    // meta-protocol, where their controls are hidden.
    if (m_pProtocol) {
        if (auto* depth = Item<CComboBox>(IDC_BITDEPTH); depth && home)
            FillComboFrom(*depth, [home](QComboBox& c) { home->FillBitDepthCombo(c); });
        if (auto* names = Item<CComboBox>(IDC_FILENAME)) {
            names->ResetContent();
            // Positions 0 and 1 are stored directly as the file name mode, so these two texts must
            // keep their order.
            names->AddString(T(262));
            names->AddString(T(263));
        }
        if (auto* formats = Item<CComboBox>(IDC_FORMAT)) {
            formats->ResetContent();
            // The text is a file dialog filter, with names and patterns taking turns between bars.
            // Only the names are listed: "A|*.a|B|*.b" gives A and B. The bound i + 1 drops a last
            // piece that has no partner, such as the empty one after a closing bar.
            const QStringList parts = T(223).split(QLatin1Char('|'));
            for (int i = 0; i + 1 < parts.size(); i += 2)
                if (!parts[i].isEmpty())
                    formats->AddString(parts[i]);
        }
    }
    // This comes last and applies whether or not a protocol is attached, so the format choice
    // stays hidden while the flag is set.
    if (home && home->m_bCfr21Active)
        ShowIds({IDC_FORMAT, IDC_FORMAT_LABEL}, false);
}

void CConfig_General::RefreshControls()
{
    if (!GetSafeHwnd())
        return;
    if (m_pProtocol) {
        CAcqProtocol& p = *m_pProtocol;
        SetText(IDC_USER, p.GetUserName());
        if (auto* avatar = Item<CComboBox>(IDC_AVATAR))
            avatar->SetCurSel(p.GetAvatar());
        // The position of a bit depth depends on the camera type, so the same type has to be used
        // here and when a selection is translated back in OnCommand. A code the camera has no
        // entry for leaves the selection alone.
        if (auto* depth = Item<CComboBox>(IDC_BITDEPTH))
            if (const int pos = oz::protocols::BitDepthPosition(p.GetBitDepthCode(), ProtocolCabinet().GetCameraType()); pos >= 0)
                depth->SetCurSel(pos);
        SetCheck(IDC_SINGLE_VIEW, p.GetSingleView());
        if (auto* names = Item<CComboBox>(IDC_FILENAME))
            names->SetCurSel(p.GetFileNameMode());
        SetText(IDC_PREFIX, p.GetImagePrefix());
        if (auto* formats = Item<CComboBox>(IDC_FORMAT))
            if (const int pos = oz::protocols::FileFormatPosition(p.GetFileFormat()); pos >= 0)
                formats->SetCurSel(pos);
        SetText(IDC_IMAGE_FOLDER, oz::protocols::ShownFolder(p.GetImageFolder()));
        SetText(IDC_SETTINGS_FOLDER, oz::protocols::ShownFolder(p.GetSettingsFolder()));
        SetCheck(IDC_OPEN_LAST, p.GetOpenLastFolder());
    } else if (m_pMeta) {
        SetText(IDC_USER, m_pMeta->GetUserName());
        if (auto* avatar = Item<CComboBox>(IDC_AVATAR))
            avatar->SetCurSel(m_pMeta->GetAvatar());
        SetText(IDC_SETTINGS_FOLDER, oz::protocols::ShownFolder(m_pMeta->GetSettingsFolder()));
        SetText(IDC_IMAGE_FOLDER, oz::protocols::ShownFolder(m_pMeta->GetImageFolder()));
    }
}

// Runs visibility again before the values, because what is shown depends on the attached protocol
// and the camera. The lists are not refilled.
void CConfig_General::Refresh()
{
    if (!GetSafeHwnd())
        return;
    ApplyVisibility();
    RefreshControls();
}

void CConfig_General::UpdateSimplified()
{
    if (CDlgEditProtocol* editor = Editor())
        editor->Simplified().UpdateLightingControls();
}

void CConfig_General::OnBrowseFolder()
{
    if (!m_pProtocol && !m_pMeta)
        return;
    // The folder in force is where the dialog starts, taken from the protocol if there is one and
    // from the meta-protocol otherwise. The choice is written back to the same object.
    const QString start = m_pProtocol ? m_pProtocol->GetImageFolder() : m_pMeta->GetImageFolder();
    QString chosen;
    if (oz::ChooseFolder(QString(), start, chosen)) {
        if (m_pProtocol)
            m_pProtocol->SetImageFolder(chosen);
        else
            m_pMeta->SetImageFolder(chosen);
        SetText(IDC_IMAGE_FOLDER, oz::protocols::ShownFolder(chosen));
    }
    if (m_pProtocol)
        UpdateSimplified();
}

BOOL CConfig_General::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // From here on at least one of the two objects exists, so wherever p is null, m_pMeta can be
    // used without another test. Keep this check ahead of everything below.
    if (!m_pProtocol && !m_pMeta)
        return CProtocolPage::OnCommand(wParam, lParam);
    CAcqProtocol* p = m_pProtocol;
    if (code == EN_CHANGE && id == IDC_USER) {
        const QString text = Text(IDC_USER);
        // The comparison avoids updating the simplified page when the field merely reports the
        // name already stored.
        if (p && text != p->GetUserName()) {
            p->SetUserName(text);
            UpdateSimplified();
        } else if (m_pMeta) {
            m_pMeta->SetUserName(text);
        }
        return TRUE;
    }
    if (code == EN_CHANGE && id == IDC_PREFIX && p) {
        const QString text = Text(IDC_PREFIX);
        const QString clean = oz::protocols::CleanImagePrefix(text);
        // The prefix is stored only when cleaning changes nothing. Otherwise the cleaned text goes
        // into the field, and the edit notification this raises brings it back here to be stored.
        if (clean == text)
            p->SetImagePrefix(text);
        else
            SetText(IDC_PREFIX, clean);
        return TRUE;
    }
    if (code == CBN_SELCHANGE) {
        auto* combo = Item<CComboBox>(id);
        // A control that isn't there gives -1, the same as a combo with no selection, so the cases
        // below need only one kind of check.
        const int sel = combo ? combo->GetCurSel() : -1;
        switch (id) {
        case IDC_AVATAR:
            if (p) {
                p->SetAvatar(sel);
                UpdateSimplified();
            } else {
                m_pMeta->SetAvatar(sel);
            }
            return TRUE;
        case IDC_BITDEPTH:
            if (p)
                if (const int bitCode = oz::protocols::BitDepthAtPosition(sel, ProtocolCabinet().GetCameraType()); bitCode >= 0)
                    p->SetBitDepthCode(bitCode);
            return TRUE;
        case IDC_FILENAME:
            if (p && (sel == 0 || sel == 1))
                p->SetFileNameMode(sel);
            return TRUE;
        case IDC_FORMAT:
            if (p)
                if (const int format = oz::protocols::FileFormatAtPosition(sel); format >= 0)
                    p->SetFileFormat(format);
            return TRUE;
        default: break;
        }
    }
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_SINGLE_VIEW:
        case IDC_SINGLE_VIEW_LABEL:
            if (p) {
                p->SetSingleView(!p->GetSingleView());
                SetCheck(IDC_SINGLE_VIEW, p->GetSingleView());
            }
            return TRUE;
        case IDC_OPEN_LAST:
            if (p) {
                // Unlike single view, this setting is read from the box, which has already changed
                // by the time the click is reported.
                p->SetOpenLastFolder(IsChecked(IDC_OPEN_LAST));
                UpdateSimplified();
            }
            return TRUE;
        case IDC_IMAGE_BROWSE: OnBrowseFolder(); return TRUE;
        case IDC_SETTINGS_BROWSE: {
            // Works like OnBrowseFolder but for the settings folder, and cancelling changes
            // neither the stored folder nor the text shown.
            const QString start = p ? p->GetSettingsFolder() : m_pMeta->GetSettingsFolder();
            QString chosen;
            if (oz::ChooseFolder(QString(), start, chosen)) {
                if (p)
                    p->SetSettingsFolder(chosen);
                else
                    m_pMeta->SetSettingsFolder(chosen);
                SetText(IDC_SETTINGS_FOLDER, oz::protocols::ShownFolder(chosen));
            }
            return TRUE;
        }
        default: break;
        }
    }
    return CProtocolPage::OnCommand(wParam, lParam);
}
