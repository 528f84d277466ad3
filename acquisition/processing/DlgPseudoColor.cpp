/*
 * Edits one colour gradient, m_design, from preset buttons, a wavelength list, draggable pegs and
 * design files, and has the view recolour its image. A command or notification changes the design,
 * redraws the bar and then sends the view a message; the table and colour code can be read back
 * through GetColorTable and GetColourCode. Preset kind 0 marks a design that is not a preset, and
 * m_wavelengthEntry, when not -1, overrides the kind in the reported code. Before a preset
 * replaces a kind 0 design, the design is written to a numbered working copy, so saving has to
 * come before pegs are deleted.
 */
#include "acquisition/processing/DlgPseudoColor.h"

#include "acquisition/processing/DesignFiles.h"
#include "acquisition/ui/ButtonST.h"
#include "acquisition/ui/ColorButton.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "platform/resources/Resources.h"

#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/core/SafeSave.h"
#include "platform/settings/Folders.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogDefs.h"

#include <QDir>
#include <QFile>

namespace {
// The message goes to the view with kPseudoColourRequest as wParam and one of the two apply values
// as lParam. Adding, removing and moving pegs send kApplyOnly; the other changes send
// kApplyAndRecord.
constexpr UINT kImageProcessCommand = WM_USER + 5;
constexpr WPARAM kPseudoColourRequest = 3;
constexpr LPARAM kApplyAndRecord = 0;
constexpr LPARAM kApplyOnly = 2;
// Pictures of the preset buttons (in the order of kPresetButtons) and of the default design button.
constexpr UINT kPresetPictures[6] = {398, 397, 396, 400, 399, 395};
constexpr UINT kDefaultPicture = 394;
constexpr COLORREF kPictureKey = RGB(255, 0, 255);
constexpr int kWavelengths = 31;

// End colours of the wavelength entries 400, 410 ... 700 nm (the start is black).
constexpr COLORREF kWavelengthColours[kWavelengths] = {
    RGB(32, 0, 255),  RGB(28, 0, 255),   RGB(21, 0, 255),   RGB(17, 0, 255),   RGB(13, 0, 255),  RGB(4, 0, 255),
    RGB(0, 0, 255),   RGB(0, 34, 255),   RGB(0, 149, 255),  RGB(0, 255, 140),  RGB(0, 255, 47),  RGB(0, 255, 0),
    RGB(9, 255, 0),   RGB(26, 255, 0),   RGB(34, 255, 0),   RGB(42, 255, 0),   RGB(128, 255, 0), RGB(255, 255, 0),
    RGB(255, 247, 0), RGB(255, 208, 0),  RGB(255, 166, 0),  RGB(255, 119, 0),  RGB(255, 111, 0), RGB(255, 60, 0),
    RGB(255, 36, 0),  RGB(255, 32, 0),   RGB(255, 20, 0),   RGB(255, 16, 0),   RGB(255, 12, 0),  RGB(255, 4, 0),
    RGB(255, 2, 0)};

// Entry 0 gives "400" and entry 30 gives "700". The same text fills the list and stands in for the
// design path of a wavelength design.
QString WavelengthText(int entry)
{
    return QStringLiteral("%1").arg(400 + 10 * entry, 3);
}
} // namespace

IMPLEMENT_DYNAMIC(CDlgPseudoColor, CBDialog)

CDlgPseudoColor::CDlgPseudoColor(CWnd* pParent) : CBDialog(IDD, pParent, 220)
{
    m_design.SetStartPegColour(RGB(0, 0, 0));
    m_design.SetEndPegColour(RGB(255, 255, 255));
    m_design.SetUseBackground(false);
    // The control gets the address of the member. Later code changes or assigns to m_design in
    // place, so that address stays valid for the life of the dialog.
    m_gradientCtrl.SetGradient(&m_design);
}

// Defined here because the header only forward-declares the button classes, and their unique_ptr
// members need the complete types to be destroyed.
CDlgPseudoColor::~CDlgPseudoColor() = default;

BOOL CDlgPseudoColor::CreateBar(CWnd* pView)
{
    // Set before the window is made, and left set if creation fails; Notify falls back on m_pView
    // when there is no parent window.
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
    PlaceButtons();
    m_design.SetStartPegColour(RGB(0, 0, 0));
    m_design.SetEndPegColour(RGB(255, 255, 255));
    m_design.SetUseBackground(false);
    if (SubclassDlgItem(IDC_GRADIENT, &m_gradientCtrl)) {
        m_gradientCtrl.SetRange(0, 255);
        m_gradientCtrl.ModifyStyle(0, WS_TABSTOP);
    }
    auto colour = std::make_unique<CColorButton>();
    // The button is kept only if it was attached to its control. Otherwise m_pointColour stays
    // null, and GetNewPointColour answers red.
    if (SubclassDlgItem(IDC_POINT_COLOUR, colour.get())) {
        colour->SetColor(RGB(255, 0, 0));
        m_pointColour = std::move(colour);
    }
    // Disabled until ShowSelection finds a selected peg.
    if (CWnd* remove = GetDlgItem(IDC_REMOVE_POINT))
        remove->EnableWindow(FALSE);
    // Strings are added in entry order so that a list index can serve as the wavelength entry. An
    // entry of -1 leaves the list without a selection.
    if (auto* list = dynamic_cast<CComboBox*>(GetDlgItem(IDC_WAVELENGTH))) {
        for (int k = 0; k < kWavelengths; ++k)
            list->AddString(WavelengthText(k));
        list->SetCurSel(m_wavelengthEntry);
    }
    return TRUE;
}

// The preset buttons in two rows of three from (30, 20), 10 pixels apart,
// the second row 5 pixels lower; the default design button one row lower.
void CDlgPseudoColor::PlaceButtons()
{
    // Attaches a button object to the control and sizes it to its picture plus 4 pixels each way;
    // without a picture it keeps its present size. With a 40 x 30 picture the size is 44 x 34, so
    // column 2 starts at 30 + 2 * 54 = 138 and row 1 at 20 + 39 = 59.
    auto place = [&](int id, UINT picture, int column, int row) {
        auto button = std::make_unique<CButtonST>();
        if (!SubclassDlgItem(UINT(id), button.get()))
            return;
        CRect r;
        button->GetWindowRect(&r);
        CSize size(r.Width(), r.Height());
        const QImage image = oz::res::LoadBitmapResource(picture);
        if (!image.isNull()) {
            button->SetBitmaps(picture, kPictureKey, picture, kPictureKey);
            size = CSize(image.width() + 4, image.height() + 4);
        }
        button->SetFlat(TRUE, FALSE);
        button->MoveWindow(30 + column * (size.cx + 10), 20 + row * (size.cy + 5), size.cx, size.cy, FALSE);
        // The window is now tied to this object, so the object has to outlive the lambda.
        m_pictureButtons.push_back(std::move(button));
    };
    for (int i = 0; i < 6; ++i)
        place(kPresetButtons[i][0], kPresetPictures[i], i % 3, i / 3);
    place(IDC_DEFAULT_DESIGN, kDefaultPicture, 0, 2);
}

void CDlgPseudoColor::PlaceInView(CWnd* pView, int bottom)
{
    DockToBottom(pView, bottom);
}

void CDlgPseudoColor::SetImageKey(const QString& imageName, int index)
{
    m_imageName = imageName;
    m_imageIndex = index;
}

QString CDlgPseudoColor::NumberedCopyPath(int n) const
{
    const QString folder = m_workingFolder.isEmpty() ? GetFixedFolder(FixedFolder::Temporary) : m_workingFolder;
    return QDir(folder).filePath(WorkingCopyName(m_imageName, n));
}

QString CDlgPseudoColor::PlainFileName(const QString& name)
{
    QString plain = name;
    // Replaces characters one for one, so the length stays the same: "Gel 1/2: red" becomes "Gel
    // 1_2_ red".
    for (QChar& c : plain)
        if (c.unicode() < 0x20 || QStringView(u"<>:\"/\\|?*").contains(c))
            c = u'_';
    return plain;
}

QString CDlgPseudoColor::WorkingCopyName(const QString& imageName, int n)
{
    return QStringLiteral("PseudoColor_%1_%2.tmp").arg(PlainFileName(imageName)).arg(n);
}

// One fixed name per folder, whatever the image, so each new backup replaces the one before.
QString CDlgPseudoColor::BackupPath() const
{
    const QString folder = m_workingFolder.isEmpty() ? GetFixedFolder(FixedFolder::Temporary) : m_workingFolder;
    return QDir(folder).filePath(QStringLiteral("PseudoColor.tmp"));
}

// Serializes a copy, which keeps m_design untouched, and takes over the path only after a
// successful save. Closing the archive inside the callback flushes its buffer while the file is
// still open.
void CDlgPseudoColor::WriteDesign(const QString& path)
{
    CGradient design = m_design;
    if (SaveFileSafely(path, [&](CFile& file) {
            CArchive ar(&file, CArchive::store);
            design.Serialize(ar);
            ar.Close();
        }))
        m_designPath = path;
}

// A file that cannot be read leaves the design as it was.
bool CDlgPseudoColor::ReadDesign(const QString& path)
{
    try {
        CFile file(path, CFile::modeRead);
        CArchive ar(&file, CArchive::load);
        // Loading goes into a copy, so an exception part way through never reaches the assignment
        // to m_design.
        CGradient design = m_design;
        design.Serialize(ar);
        // A design read from a file counts as the user's own, whatever kind was stored with it.
        design.SetPresetKind(0);
        m_design = design;
        m_designPath = path;
        return true;
    } catch (const CException&) {
        return false;
    }
}

// The index is raised first, so it then names the copy just written: from index 4 the design goes
// to copy 5, which ReadBackBackup uses as its fallback.
void CDlgPseudoColor::WriteNextNumberedCopy()
{
    ++m_imageIndex;
    WriteDesign(NumberedCopyPath(m_imageIndex));
}

// The backup back into the design; a damaged one gives the numbered copy
// when there is one, else the default design.
bool CDlgPseudoColor::ReadBackBackup()
{
    const QString backup = BackupPath();
    // No backup counts as success, and the design stays as it is.
    if (!QFile::exists(backup))
        return true;
    const bool read = ReadDesign(backup);
    // Removed whether or not it could be read, so a backup is used at most once. The result still
    // reports false when the fallback below supplied the design.
    QFile::remove(backup);
    if (!read && !ReadDesign(NumberedCopyPath(m_imageIndex)))
        BuildDefaultDesign();
    return read;
}

// Old pegs go first, or the two new ones would be added to them. Peg positions are fractions of
// the range, 76/255 being about 0.30 and 161/255 about 0.63. Preset kind and wavelength entry are
// not touched here; the callers in this class see to them.
void CDlgPseudoColor::BuildDefaultDesign()
{
    DeleteAllPegs();
    m_design.SetStartPegColour(RGB(0, 0, 0));
    m_design.InsertPeg(RGB(62, 168, 247), 76.0f / 255.0f);
    m_design.InsertPeg(RGB(179, 250, 48), 161.0f / 255.0f);
    m_design.SetEndPegColour(RGB(255, 19, 13));
    m_design.SetUseBackground(false);
    m_designPath.clear();
}

void CDlgPseudoColor::DeleteAllPegs()
{
    // Runs from the last peg down, so a deletion does not shift the indices still to be visited.
    for (int i = m_design.GetPegCount() - 1; i >= 0; --i)
        m_design.DeletePeg(i);
}

void CDlgPseudoColor::SetPresetColours(int kind)
{
    COLORREF start = 0, end = 0;
    if (m_design.ApplyPresetKind(kind, start, end)) {
        m_design.SetStartPegColour(start);
        m_design.SetEndPegColour(end);
    }
}

// SendMessage returns only after the view has handled the request, and the view may read the table
// meanwhile. The design must therefore be complete before this call. With neither a parent nor a
// stored view nothing is sent.
void CDlgPseudoColor::Notify(LPARAM request)
{
    if (CWnd* view = GetParent() ? GetParent() : m_pView)
        view->SendMessage(kImageProcessCommand, kPseudoColourRequest, request);
}

void CDlgPseudoColor::SelectColourCode(int code, bool quiet)
{
    ApplyColourCode(code, true, quiet);
}

void CDlgPseudoColor::SetImageAndCode(int code, const QString& path)
{
    if (code != 0) {
        ApplyColourCode(code, false, false);
        return;
    }
    // Code 0 only replaces the design, without a redraw or a message to the view.
    m_wavelengthEntry = -1;
    m_design.SetPresetKind(0);
    if (path.isEmpty() || !QFile::exists(path) || !ReadDesign(path))
        BuildDefaultDesign();
}

void CDlgPseudoColor::ChooseWavelength(int entry)
{
    // Also turns away the -1 a combo box returns when nothing is selected.
    if (entry < 0 || entry >= kWavelengths)
        return;
    m_wavelengthEntry = entry;
    m_design.SetPresetKind(0);
    DeleteAllPegs();
    m_design.SetStartPegColour(RGB(0, 0, 0));
    m_design.SetEndPegColour(kWavelengthColours[entry]);
    m_designPath = WavelengthText(entry);
    if (GetSafeHwnd())
        if (auto* list = dynamic_cast<CComboBox*>(GetDlgItem(IDC_WAVELENGTH)))
            list->SetCurSel(entry);
    Redraw();
    // ApplyColourCode clears the flag around its call, so a wavelength set by code sends no
    // message, while one picked from the list does.
    if (m_notifyOnWavelength)
        Notify(kApplyAndRecord);
    m_notifyOnWavelength = true;
}

void CDlgPseudoColor::ApplyColourCode(int code, bool fromView, bool quiet)
{
    if (code >= 400) {
        m_notifyOnWavelength = false;
        // Integer division drops the last digit: 437 gives entry 3, the 430 entry, and 710 gives
        // 31, which ChooseWavelength refuses.
        ChooseWavelength((code - 400) / 10);
        m_notifyOnWavelength = true;
        return;
    }
    m_wavelengthEntry = -1;
    // The kind being left decides what is saved or read back, so it is taken before SetPresetKind.
    // Leaving kind 0 for a preset writes a numbered copy; going from a preset to code 0 reads the
    // backup. Code 0 from the view while already at kind 0 also reads the backup, but sends no
    // message. All this precedes DeleteAllPegs, which would otherwise strip the pegs from the
    // saved copy.
    const int kind = m_design.GetPresetKind();
    bool tell = !quiet;
    if (fromView && kind == 0 && code == 0) {
        ReadBackBackup();
        tell = false;
    } else if (kind == 0 && code != 0) {
        WriteNextNumberedCopy();
    } else if (kind != 0 && code == 0) {
        ReadBackBackup();
    }
    if (code != 0)
        DeleteAllPegs();
    if (code == -1)
        code = 1;
    m_design.SetPresetKind(code);
    if (code >= 1 && code <= 7)
        SetPresetColours(code);
    Redraw();
    if (tell)
        Notify(kApplyAndRecord);
}

void CDlgPseudoColor::ChoosePreset(int kind)
{
    // Must come before DeleteAllPegs, or the copy would lack the pegs.
    if (m_design.GetPresetKind() == 0)
        WriteNextNumberedCopy();
    m_wavelengthEntry = -1;
    DeleteAllPegs();
    m_design.SetPresetKind(kind);
    SetPresetColours(kind);
    Redraw();
    Notify(kApplyAndRecord);
}

// Writes 256 three-byte entries, so the buffer must hold 768 bytes; a null pointer is ignored.
void CDlgPseudoColor::GetColorTable(uint8_t* pTable) const
{
    if (pTable)
        m_design.FillColourTable(pTable, 256);
}

int CDlgPseudoColor::GetColourCode() const
{
    // The wavelength is tested first because ChooseWavelength sets the preset kind to 0. Entry 3
    // gives 430, which ApplyColourCode turns back into entry 3.
    return m_wavelengthEntry >= 0 ? 400 + 10 * m_wavelengthEntry : m_design.GetPresetKind();
}

void CDlgPseudoColor::DeleteWorkingCopies(const QString& imageName, int first, int last)
{
    const QString folder = m_workingFolder.isEmpty() ? GetFixedFolder(FixedFolder::Temporary) : m_workingFolder;
    // Both ends are included. A missing file is passed over, and first greater than last deletes
    // nothing.
    for (int n = first; n <= last; ++n)
        QFile::remove(QDir(folder).filePath(WorkingCopyName(imageName, n)));
}

BOOL CDlgPseudoColor::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = int(LOWORD(wParam));
    const int code = int(HIWORD(wParam));
    if (id == IDC_WAVELENGTH) {
        if (code == CBN_SELCHANGE)
            if (auto* list = dynamic_cast<CComboBox*>(GetDlgItem(IDC_WAVELENGTH)))
                ChooseWavelength(list->GetCurSel());
        return TRUE;
    }
    for (const auto& preset : kPresetButtons)
        if (id == preset[0]) {
            ChoosePreset(preset[1]);
            return TRUE;
        }
    if (id == IDC_DEFAULT_DESIGN) {
        BuildDefaultDesign();
        m_design.SetPresetKind(0);
        m_wavelengthEntry = -1;
        if (auto* list = dynamic_cast<CComboBox*>(GetDlgItem(IDC_WAVELENGTH)))
            list->SetCurSel(-1);
        Redraw();
        Notify(kApplyAndRecord);
        return TRUE;
    }
    switch (id) {
    case IDC_ADD_POINT: AddPoint(); return TRUE;
    case IDC_REMOVE_POINT: RemovePoint(); return TRUE;
    case IDC_LOAD: LoadDesign(); return TRUE;
    case IDC_SAVE: SaveDesign(); return TRUE;
    default: break;
    }
    if (id == IDC_CLOSE) {
        // Kind 0 covers wavelength designs too. ReadBackBackup picks this file up when code 0 is
        // chosen again.
        if (m_design.GetPresetKind() == 0)
            WriteDesign(BackupPath());
        RequestClose();
        return TRUE;
    }
    return CBDialog::OnCommand(wParam, lParam);
}

COLORREF CDlgPseudoColor::GetNewPointColour() const
{
    return m_pointColour ? m_pointColour->GetColor() : RGB(255, 0, 0);
}

void CDlgPseudoColor::Redraw()
{
    if (m_gradientCtrl.GetSafeHwnd())
        m_gradientCtrl.Invalidate(FALSE);
    if (GetSafeHwnd())
        Invalidate();
}

void CDlgPseudoColor::AddPoint()
{
    m_design.SetPresetKind(0);
    // New pegs start in the middle of the range and become the selection, ready to be dragged.
    const int index = m_design.InsertPeg(GetNewPointColour(), 0.5f);
    m_gradientCtrl.SetSelIndex(index);
    ShowSelection();
    Redraw();
    Notify(kApplyOnly);
}

void CDlgPseudoColor::RemovePoint()
{
    if (m_gradientCtrl.DeleteSelected(false)) {
        ShowSelection();
        Redraw();
    }
    Notify(kApplyOnly);
}

// The chosen colour goes to the selected peg (the start and end pegs too),
// which keeps its place.
void CDlgPseudoColor::PointColourChosen(COLORREF colour)
{
    m_design.SetPresetKind(0);
    const int selected = m_gradientCtrl.GetSelIndex();
    // Negative indices other than kNoSelection stand for the start and end pegs, which can be
    // recoloured even when there are no pegs between them.
    if (selected != CGradientCtrl::kNoSelection && (m_design.GetPegCount() > 0 || selected < 0)) {
        const CPeg peg = m_gradientCtrl.GetSelPeg();
        const int now = m_design.ChangePeg(selected, colour, peg.position);
        // The change may give the peg another index, so the selection follows it; a negative
        // result leaves the selection alone.
        if (now >= 0)
            m_gradientCtrl.SetSelIndex(now);
    }
    Redraw();
    Notify(kApplyAndRecord);
}

void CDlgPseudoColor::ShowSelection()
{
    const int selected = m_gradientCtrl.GetSelIndex();
    if (CWnd* remove = GetDlgItem(IDC_REMOVE_POINT))
        remove->EnableWindow(selected != CGradientCtrl::kNoSelection);
    // The colour button takes the selected peg's colour, which is then also what AddPoint gives
    // the next peg.
    if (selected != CGradientCtrl::kNoSelection && m_pointColour)
        m_pointColour->SetColor(m_gradientCtrl.GetSelPeg().colour);
}

void CDlgPseudoColor::LoadDesign()
{
    QString path;
    if (oz::designfiles::AskDesignFile(true, GetFixedFolder(FixedFolder::Settings), path) &&
        oz::designfiles::LoadDesignFile(path, m_design))
        m_designPath = path;
    if (m_design.GetPresetKind() != 0)
        ReadBackBackup();
    m_design.SetPresetKind(0);
    // The old index referred to the pegs of the previous design.
    m_gradientCtrl.SetSelIndex(CGradientCtrl::kNoSelection);
    ShowSelection();
    Redraw();
    Notify(kApplyAndRecord);
}

void CDlgPseudoColor::SaveDesign()
{
    QString path;
    if (oz::designfiles::AskDesignFile(false, GetFixedFolder(FixedFolder::Settings), path))
        WriteDesign(path);
}

BOOL CDlgPseudoColor::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (int(wParam) != IDC_GRADIENT || !header)
        return CBDialog::OnNotify(wParam, lParam, pResult);
    // Used only for notifications from the gradient control, whose header is the start of this
    // larger structure.
    const auto* note = reinterpret_cast<const CGradientCtrl::SPegNotify*>(lParam);
    switch (header->code) {
    case CGradientCtrl::GC_SELCHANGE: ShowSelection(); break;
    // Sent while a peg is being dragged, so only the view is told; the working copy waits for
    // GC_PEGMOVED.
    case CGradientCtrl::GC_PEGMOVE: Notify(kApplyOnly); break;
    case CGradientCtrl::GC_PEGMOVED:
        if (m_design.GetPresetKind() == 0)
            WriteNextNumberedCopy();
        Notify(kApplyOnly);
        break;
    case CGradientCtrl::GC_PEGREMOVED: Redraw(); break;
    case CGradientCtrl::GC_CREATEPEG: {
        m_design.SetPresetKind(0);
        // The control only reports the wanted colour and position; the peg itself is inserted here
        // and then selected.
        m_gradientCtrl.SetSelIndex(m_design.InsertPeg(note->peg.colour, note->peg.position));
        ShowSelection();
        Redraw();
        Notify(kApplyAndRecord);
        break;
    }
    default: break;
    }
    if (pResult)
        *pResult = 0;
    return TRUE;
}

BOOL CDlgPseudoColor::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The colour button sends its colour in wParam and its control id in lParam, so it is caught
    // here and not in OnCommand.
    if (message == CColorButton::CPN_SELENDOK && int(lParam) == IDC_POINT_COLOUR) {
        PointColourChosen(COLORREF(wParam));
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    return CBDialog::OnWndMsg(message, wParam, lParam, pResult);
}
