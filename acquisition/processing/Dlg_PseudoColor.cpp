/*
 * A colour gradient is edited here and turned into a table of 256 colours for another window. The
 * gradient control works on m_design directly, and changes to the design end in Notify, which
 * sends kDesignChanged so that the receiver can fetch the table with GetColorTable. Preset kind 0
 * stands for the user's own design; ApplyPreset puts that design into a backup file when a preset
 * replaces it and reads it back on return. Working copies carry a design from one opening of the
 * dialog to the next: OnInitDialog loads one and OnOK writes one.
 */
#include "acquisition/processing/Dlg_PseudoColor.h"

#include "acquisition/processing/DesignFiles.h"
#include "acquisition/processing/DlgPseudoColor.h"
#include "acquisition/ui/ColorButton.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/core/SafeSave.h"
#include "platform/settings/Folders.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogDefs.h"

#include <QDir>
#include <QFile>

#include <algorithm>

IMPLEMENT_DYNAMIC(CDlg_PseudoColor, CBDialog)

namespace {
// A function-local static is built at first use and shared by all dialogs of this class, so one
// call of SetDefaultWorkingFolder serves those without a folder of their own.
QString& DefaultWorkingFolder()
{
    static QString folder;
    return folder;
}

// The preset list: texts by number, list index i is preset kind i.
constexpr UINT kPresetTexts[] = {233, 234, 235, 236, 237, 260};
} // namespace

void CDlg_PseudoColor::SetDefaultWorkingFolder(const QString& folder)
{
    DefaultWorkingFolder() = folder;
}

CDlg_PseudoColor::CDlg_PseudoColor(int minimum, int maximum, bool numberedCopies, CWnd* pParent)
    : CBDialog(IDD, pParent), m_minimum(minimum), m_maximum(maximum), m_numbered(numberedCopies)
{
    m_design.SetStartPegColour(RGB(0, 0, 0));
    m_design.SetEndPegColour(RGB(255, 255, 255));
    m_design.SetUseBackground(false);
    // The control is given the address of m_design, so a change to the design needs only a Redraw
    // to show.
    m_gradientCtrl.SetGradient(&m_design);
    m_gradientCtrl.SetVertical(true);
}

CDlg_PseudoColor::~CDlg_PseudoColor() = default;

// The dialog's own folder comes first, then the shared default, then the fixed temporary folder.
QString CDlg_PseudoColor::Folder() const
{
    if (!m_workingFolder.isEmpty())
        return m_workingFolder;
    return DefaultWorkingFolder().isEmpty() ? GetFixedFolder(FixedFolder::Temporary) : DefaultWorkingFolder();
}

// Three naming schemes, tested in this order: a numbered copy per image, one file per 3D view, and
// one common file. A view with the plain name scan uses 3DViewData/scan_PsdColor.tmp.
QString CDlg_PseudoColor::WorkingCopyPath() const
{
    const QDir folder(Folder());
    if (m_numbered)
        return folder.filePath(CDlgPseudoColor::WorkingCopyName(m_imageName, m_copyIndex));
    if (!m_viewName.isEmpty())
        return folder.filePath(QStringLiteral("3DViewData/%1_PsdColor.tmp").arg(CDlgPseudoColor::PlainFileName(m_viewName)));
    return folder.filePath(QStringLiteral("PsdColor.tmp"));
}

QString CDlg_PseudoColor::BackupPath() const
{
    // The name depends on the folder alone, not on the image or view, so dialogs that work in the
    // same folder share one backup.
    return QDir(Folder()).filePath(QStringLiteral("PseudoColor.tmp"));
}

// Returns false both for a missing file and for a read error, which lets callers simply turn to
// another design.
bool CDlg_PseudoColor::ReadDesign(const QString& path)
{
    if (!QFile::exists(path))
        return false;
    try {
        CFile file(path, CFile::modeRead);
        CArchive ar(&file, CArchive::load, 4096);
        m_design.Serialize(ar);
        return true;
    } catch (const CException&) {
        return false;
    }
}

void CDlg_PseudoColor::WriteDesign(const QString& path)
{
    // The path may lie in a subfolder such as 3DViewData that does not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    SaveFileSafely(path, [&](CFile& file) {
        CArchive ar(&file, CArchive::store, 4096);
        m_design.Serialize(ar);
        // Closing flushes the archive's buffer into the file before SaveFileSafely gets control
        // back.
        ar.Close();
    });
}

// Red, yellow-green at 94/255, light blue at 179/255, black.
void CDlg_PseudoColor::BuildDefaultDesign()
{
    // Deleting from the highest index down keeps the remaining indices valid.
    for (int i = m_design.GetPegCount() - 1; i >= 0; --i)
        m_design.DeletePeg(i);
    m_design.SetStartPegColour(RGB(255, 19, 13));
    m_design.InsertPeg(RGB(179, 250, 48), 94.0f / 255.0f);
    m_design.InsertPeg(RGB(62, 168, 247), 179.0f / 255.0f);
    m_design.SetEndPegColour(RGB(0, 0, 0));
    m_design.SetUseBackground(false);
    m_defaultShown = true;
}

// Loads the working copy or builds the default design, then redraws and notifies in either case.
// pegLevel matters only for a default built without numbered copies.
void CDlg_PseudoColor::LoadWorkingDesign(bool loadDefault, int pegLevel)
{
    const QString path = WorkingCopyPath();
    // With numbered copies a file that cannot be read leaves the present design in place, whereas
    // the other branch falls back to the default.
    if (m_numbered) {
        if (loadDefault)
            BuildDefaultDesign();
        else if (ReadDesign(path))
            m_defaultShown = false;
    } else if (!loadDefault && ReadDesign(path)) {
        m_defaultShown = false;
    } else {
        BuildDefaultDesign();
        const int count = m_design.GetPegCount();
        if (pegLevel >= 0 && count >= 2) {
            const CPeg last = m_design.ReadPeg(count - 1);
            m_design.DeletePeg(count - 1);
            // The last peg keeps its colour and moves: a pegLevel of 55 puts it at 200/255, about
            // 0.78, and 0 puts it at 1.0. A negative level leaves it where it was.
            m_design.InsertPeg(last.colour, float(255 - pegLevel) / 255.0f);
        }
    }
    Redraw();
    Notify();
}

// The table must have room for 768 bytes, three for each of 256 entries. Colours set by
// SetDesignColours take precedence over the design.
void CDlg_PseudoColor::GetColorTable(uint8_t* table, bool reverse) const
{
    std::array<uint8_t, 768> colours{};
    if (m_shownColours)
        colours = *m_shownColours;
    else
        m_design.FillColourTable(colours.data(), 256);
    for (int i = 0; i < 256; ++i) {
        // Reversed, entry 0 takes colour 255, which is bytes 765 to 767 of the source.
        const int from = reverse ? 255 - i : i;
        std::copy_n(&colours[size_t(3 * from)], 3, table + 3 * i);
    }
}

void CDlg_PseudoColor::SetDesignColours(const std::array<uint8_t, 768>& colours)
{
    m_defaultShown = false;
    if (m_pNotify && m_pNotify->GetSafeHwnd()) {
        m_shownColours = colours;
        // Sent directly and not through Notify, which would drop the colours just stored before
        // the receiver could fetch them.
        m_pNotify->SendMessage(kDesignChanged, 0, 0);
    }
}

void CDlg_PseudoColor::DeleteWorkingCopies(const QString& imageName, int first, int last)
{
    const QDir folder(Folder());
    // Both ends are included; a range with last below first removes nothing, and numbers without a
    // file are passed over.
    for (int n = first; n <= last; ++n)
        QFile::remove(folder.filePath(CDlgPseudoColor::WorkingCopyName(imageName, n)));
}

void CDlg_PseudoColor::Notify()
{
    // Must happen before the message: SendMessage returns only after the receiver has handled it,
    // and a GetColorTable call made meanwhile has to see the design itself.
    m_shownColours.reset();
    if (m_pNotify && m_pNotify->GetSafeHwnd())
        m_pNotify->SendMessage(kDesignChanged, 0, 0);
}

void CDlg_PseudoColor::Redraw()
{
    if (m_gradientCtrl.GetSafeHwnd())
        m_gradientCtrl.Invalidate(FALSE);
}

BOOL CDlg_PseudoColor::OnInitDialog()
{
    CBDialog::OnInitDialog();
    m_design.SetStartPegColour(RGB(0, 0, 0));
    m_design.SetEndPegColour(RGB(255, 255, 255));
    m_design.SetUseBackground(false);
    if (SubclassDlgItem(IDC_GRADIENT, &m_gradientCtrl)) {
        m_gradientCtrl.SetRange(m_minimum, m_maximum);
        m_gradientCtrl.ModifyStyle(0, WS_TABSTOP);
    }
    auto colourButton = [this](int id, std::unique_ptr<CColorButton>& member) {
        auto button = std::make_unique<CColorButton>();
        // If the control cannot be attached, the member stays empty; code that uses the colour
        // buttons tests for that.
        if (SubclassDlgItem(UINT(id), button.get()))
            member = std::move(button);
    };
    colourButton(IDC_NEW_COLOUR, m_newColour);
    colourButton(IDC_SELECTED_COLOUR, m_selectedColour);
    if (m_newColour)
        m_newColour->SetColor(RGB(255, 0, 0));

    if (auto* list = dynamic_cast<CComboBox*>(GetDlgItem(IDC_PRESETS))) {
        for (UINT text : kPresetTexts)
            list->AddString(oz::toolkit::LoadText(text));
        list->SetCurSel(0);
    }
    // A kind other than 0 is left over from an earlier opening that ended on a preset. The user's
    // own design is fetched from the backup first, so that the preset's pegs are not taken for it.
    if (m_design.GetPresetKind() != 0) {
        ReadDesign(BackupPath());
        QFile::remove(BackupPath());
        m_design.SetPresetKind(0);
        Redraw();
        Notify();
    }
    m_design.SetFlatEnd(m_flatEnd);
    ShowSelection();

    // The working design has to be in place before ApplyPreset below, which backs up the present
    // design when it goes from kind 0 to a preset.
    LoadWorkingDesign(m_loadDefault, m_pegLevel);
    if (m_centreX >= 0 && m_top >= 0) {
        CRect r;
        GetWindowRect(&r);
        // m_centreX is the middle of the dialog: with 500 and a width of 300 the left edge is 350.
        // A negative centre or top leaves the dialog where it is.
        MoveWindow(m_centreX - r.Width() / 2, m_top, r.Width(), r.Height(), FALSE);
    }
    // A stored index outside the list is limited to its ends, 0 and 5.
    const int index = std::clamp(m_presetIndex, 0, int(std::size(kPresetTexts)) - 1);
    if (auto* list = dynamic_cast<CComboBox*>(GetDlgItem(IDC_PRESETS)))
        list->SetCurSel(index);
    ApplyPreset(index);
    return TRUE;
}

void CDlg_PseudoColor::ApplyPreset(int index)
{
    // The backup follows the change of kind: 0 to a preset writes it, a preset to 0 reads and
    // removes it, and one preset to another leaves it alone, so it still holds the user's design.
    const int kind = m_design.GetPresetKind();
    if (kind == 0 && index != 0) {
        WriteDesign(BackupPath());
    } else if (kind != 0 && index == 0) {
        // If the backup cannot be read, the working copy is loaded instead.
        if (!ReadDesign(BackupPath()))
            LoadWorkingDesign(false, m_pegLevel);
        QFile::remove(BackupPath());
    }
    if (index != 0) {
        for (int i = m_design.GetPegCount() - 1; i >= 0; --i)
            m_design.DeletePeg(i);
        COLORREF start = 0, end = 0;
        if (m_design.ApplyPresetKind(index, start, end)) {
            if (m_swapEnds)
                std::swap(start, end);
            m_design.SetStartPegColour(start);
            m_design.SetEndPegColour(end);
        }
        m_design.SetPresetKind(index);
        m_defaultShown = false;
    } else {
        m_design.SetPresetKind(0);
    }
    // The pegs may have been replaced, so an old selection index could point at a different peg.
    m_gradientCtrl.SetSelIndex(CGradientCtrl::kNoSelection);
    ShowSelection();
    Redraw();
    Notify();
}

void CDlg_PseudoColor::ShowSelfMade()
{
    // Setting the selection from code raises no CBN_SELCHANGE, so this changes the list's text
    // without running ApplyPreset.
    if (auto* list = dynamic_cast<CComboBox*>(GetDlgItem(IDC_PRESETS)))
        list->SetCurSel(0);
}

void CDlg_PseudoColor::InsertPeg(COLORREF colour, float position)
{
    // A peg added to a preset makes it the user's own design from here on; the preset's pegs stay
    // and the backup is not read.
    m_design.SetPresetKind(0);
    // InsertPeg returns the new peg's index, so the new peg becomes the selected one, and
    // ShowSelection must come after this.
    m_gradientCtrl.SetSelIndex(m_design.InsertPeg(colour, position));
    ShowSelfMade();
    ShowSelection();
    Redraw();
    Notify();
}

void CDlg_PseudoColor::ShowSelection()
{
    if (!GetSafeHwnd())
        return;
    const bool any = m_gradientCtrl.GetSelIndex() != CGradientCtrl::kNoSelection;
    if (CWnd* remove = GetDlgItem(IDC_REMOVE_POINT))
        remove->EnableWindow(any);
    if (m_selectedColour) {
        m_selectedColour->EnableWindow(any);
        // With nothing selected the button is disabled but keeps the last colour.
        if (any)
            m_selectedColour->SetColor(m_gradientCtrl.GetSelPeg().colour);
    }
}

void CDlg_PseudoColor::LoadDesign()
{
    QString path;
    if (oz::designfiles::AskDesignFile(true, GetFixedFolder(FixedFolder::Images), path) &&
        oz::designfiles::LoadDesignFile(path, m_design))
        m_defaultShown = false;
    m_presetIndex = 0;
    ShowSelfMade();
    ApplyPreset(0);
}

void CDlg_PseudoColor::SaveDesign()
{
    QString path;
    // WriteDesign stores the same serialised form as the working copy and the backup.
    if (oz::designfiles::AskDesignFile(false, GetFixedFolder(FixedFolder::Images), path))
        WriteDesign(path);
}

BOOL CDlg_PseudoColor::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = int(LOWORD(wParam));
    switch (id) {
    case IDC_ADD_POINT:
        // The new peg goes in the middle of the gradient, in red if the colour button could not be
        // attached.
        InsertPeg(m_newColour ? m_newColour->GetColor() : RGB(255, 0, 0), 0.5f);
        return TRUE;
    case IDC_REMOVE_POINT:
        // The GC_PEGREMOVED case in OnNotify refreshes only the buttons, so the receiver is told
        // from here.
        if (m_gradientCtrl.DeleteSelected(true))
            Notify();
        return TRUE;
    case IDC_PRESETS:
        // The list sends other notices under the same id; only a changed selection counts, and an
        // index of -1 means that nothing is selected.
        if (HIWORD(wParam) == CBN_SELCHANGE)
            if (auto* list = dynamic_cast<CComboBox*>(GetDlgItem(IDC_PRESETS)); list && list->GetCurSel() >= 0) {
                m_presetIndex = list->GetCurSel();
                ApplyPreset(m_presetIndex);
            }
        return TRUE;
    case IDC_SAVE: SaveDesign(); return TRUE;
    case IDC_LOAD: LoadDesign(); return TRUE;
    case IDC_DEFAULT:
        LoadWorkingDesign(true, m_pegLevel);
        m_presetIndex = 0;
        ShowSelfMade();
        ApplyPreset(0);
        return TRUE;
    default: return CBDialog::OnCommand(wParam, lParam);
    }
}

BOOL CDlg_PseudoColor::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (int(wParam) != IDC_GRADIENT || !header)
        return CBDialog::OnNotify(wParam, lParam, pResult);
    const auto* note = reinterpret_cast<const CGradientCtrl::SPegNotify*>(lParam);
    switch (header->code) {
    case CGradientCtrl::GC_SELCHANGE: ShowSelection(); break;
    case CGradientCtrl::GC_PEGMOVED:
        m_defaultShown = false;
        Notify();
        break;
    case CGradientCtrl::GC_PEGREMOVED:
        m_defaultShown = false;
        ShowSelection();
        break;
    case CGradientCtrl::GC_CREATEPEG: InsertPeg(note->peg.colour, note->peg.position); break;
    default: break;
    }
    if (pResult)
        *pResult = 0;
    return TRUE;
}

BOOL CDlg_PseudoColor::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // wParam carries the chosen colour and lParam the button's id. The button for new pegs is left
    // to the base, since its colour is read only when a point is added.
    if (message == CColorButton::CPN_SELENDOK && int(lParam) == IDC_SELECTED_COLOUR) {
        ShowSelfMade();
        m_design.SetPresetKind(0);
        const int selected = m_gradientCtrl.GetSelIndex();
        if (selected != CGradientCtrl::kNoSelection) {
            // The peg keeps its position and changes only its colour; the selection follows the
            // index that comes back, unless it is negative.
            const int now = m_design.ChangePeg(selected, COLORREF(wParam), m_gradientCtrl.GetSelPeg().position);
            if (now >= 0)
                m_gradientCtrl.SetSelIndex(now);
        }
        Redraw();
        Notify();
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    return CBDialog::OnWndMsg(message, wParam, lParam, pResult);
}

void CDlg_PseudoColor::OnOK()
{
    // With a preset chosen no working copy is written and the copy number stays the same.
    if (m_presetIndex == 0) {
        // Raised before the path is built: if copy 3 was loaded, the design goes to copy 4 and
        // copy 3 remains on disk.
        if (m_numbered)
            ++m_copyIndex;
        WriteDesign(WorkingCopyPath());
    }
    CBDialog::OnOK();
}
