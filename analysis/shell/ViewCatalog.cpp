#include "analysis/shell/ViewCatalog.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "platform/gdi/Dc.h"
#include "platform/ui/Controls.h"
#include "platform/ui/WindowDC.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

namespace lanix {

void CKDisteString::Sort()
{
    std::sort(m_items.begin(), m_items.end(), [](const auto& a, const auto& b) {
        return a->m_str.toLatin1() < b->m_str.toLatin1();
    });
}

int CKDisteString::Find(const QString& text) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->m_str == text)
            return int(i) + 1;
    return 0;
}

namespace {

const char* const kExtensions[] = {"TIF", "BMP", "KD", "TGA", "PCX", "WPG", "MAC", "PIC", "JPG", "GIF"};

} // namespace

CViewCatalog::CViewCatalog(const QString& path, const QString& extension, CWnd* parent)
    : CDialog(IDD, parent),
      m_strExtension(extension.toUpper()),
      m_strCurrent(path.toUpper()),
      m_strFolder(QFileInfo(path).absolutePath())
{
    // Thumbnails only where the folder can be written (removable and
    // read-only media are left as they are).
    const QStorageInfo storage(m_strFolder);
    m_bWriteThumbnails = storage.isValid() && !storage.isReadOnly();
    ListFolder();
}

CViewCatalog::~CViewCatalog() = default;

void CViewCatalog::ListFolder()
{
    m_files.Clear();
    // Names are compared in upper case but kept as written: folder and file
    // names are case-sensitive here.
    for (const QFileInfo& entry : QDir(m_strFolder).entryInfoList(QDir::Files))
        if (entry.suffix().toUpper() == m_strExtension)
            m_files.Add(entry.absoluteFilePath());
    if (m_files.GetCount() >= 2)
        m_files.Sort();
}

int CViewCatalog::PageOfCurrentFile() const
{
    for (int i = 0; i < m_files.GetCount(); ++i)
        if (m_files.GetAt(i).toUpper() == m_strCurrent)
            return i / kSlots;
    return 0;
}

QString CViewCatalog::ThumbnailPath(const QString& imagePath)
{
    QString thumbnail = imagePath;
    if (!thumbnail.isEmpty())
        thumbnail[thumbnail.size() - 1] = QLatin1Char('Z');
    return thumbnail;
}

std::unique_ptr<CDib> CViewCatalog::LoadSlot(const QString& path) const
{
    auto image = std::make_unique<CDib>();
    QString companion = path;
    if (image->LoadCompanionKdi(companion))
        return image;
    image = std::make_unique<CDib>();
    if (!image->LoadImageFile(QFileInfo(path).suffix(), path, false))
        return nullptr;
    const QString thumbnail = ThumbnailPath(path);
    // Never written over: a file of that name (a thumbnail that could not be
    // read, or another file, the image itself included) stays as it is.
    if (m_bWriteThumbnails && thumbnail != path && !QFileInfo::exists(thumbnail))
        if (CBaseDib* buffer = image->GetImage())
            buffer->SaveThumbnail(path, 0, 0, buffer->GetWidth(), buffer->GetHeight());
    return image;
}

void CViewCatalog::FreeSlots()
{
    for (auto& slot : m_slots)
        slot.reset();
    m_nFirstShown = -1;
}

void CViewCatalog::LoadPage(int page)
{
    FreeSlots();
    m_nPage = std::clamp(page, 0, PageCount() - 1);
    for (int k = 0; k < kSlots; ++k) {
        const int index = m_nPage * kSlots + k;
        if (index >= m_files.GetCount())
            break;
        m_slots[size_t(k)] = LoadSlot(m_files.GetAt(index));
        if (m_slots[size_t(k)] && m_nFirstShown < 0)
            m_nFirstShown = int8_t(k);
    }
    ShowPage();
}

void CViewCatalog::ShowPage()
{
    if (!GetSafeHwnd())
        return;
    for (int k = 0; k < kSlots; ++k) {
        CWnd* button = GetDlgItem(int(IDC_FIRST_NAME) + k);
        if (!button)
            continue;
        const int index = m_nPage * kSlots + k;
        if (index >= m_files.GetCount()) {
            button->ShowWindow(SW_HIDE);
            continue;
        }
        CRect r;
        button->GetClientRect(&r);
        CClientDC dc(button);
        const QString name = ShortenName(QFileInfo(m_files.GetAt(index)).completeBaseName(), [&](const QString& n) {
            return dc.GetTextExtent(n).cx <= r.Width() - 4;
        });
        button->SetWindowText(name);
        button->ShowWindow(SW_SHOW);
        button->EnableWindow(m_slots[size_t(k)] != nullptr);
    }
    Invalidate(TRUE);
}

bool CViewCatalog::Choose(int k)
{
    const int index = m_nPage * kSlots + k;
    if (k < 0 || k >= kSlots || index >= m_files.GetCount())
        return false;
    m_strChosen = m_files.GetAt(index);
    m_files.Clear();
    FreeSlots();
    return true;
}

void CViewCatalog::SetExtension(const QString& extension)
{
    m_strExtension = extension.toUpper();
    m_nPage = 0;
    FreeSlots();
    ListFolder();
}

BOOL CViewCatalog::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(IDC_TYPE))) {
        for (const char* e : kExtensions)
            combo->AddString(QStringLiteral("*.") + QLatin1String(e));
        for (int i = 0; i < 10; ++i)
            if (m_strExtension == QLatin1String(kExtensions[i]))
                combo->SetCurSel(i);
    }
    if (auto* bar = dynamic_cast<CScrollBar*>(GetDlgItem(IDC_PAGES))) {
        bar->SetScrollRange(0, PageCount() - 1);
        bar->ShowWindow(m_files.GetCount() > kSlots ? SW_SHOW : SW_HIDE);
        bar->SetScrollPos(PageOfCurrentFile());
    }
    SetWindowText(GetWindowText() + QStringLiteral(" [") + m_strFolder + QLatin1Char(']'));
    LoadPage(PageOfCurrentFile());
    return TRUE;
}

BOOL CViewCatalog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (id >= IDC_FIRST_NAME && id < IDC_FIRST_NAME + kSlots) {
        if (Choose(int(id - IDC_FIRST_NAME)))
            EndDialog(IDOK);
        return TRUE;
    }
    if (id == IDCANCEL) {
        m_files.Clear();
        FreeSlots();
        m_strChosen.clear();
        EndDialog(IDCANCEL);
        return TRUE;
    }
    if (id == IDC_TYPE && HIWORD(wParam) == CBN_SELCHANGE) {
        if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(IDC_TYPE)); combo && combo->GetCurSel() >= 0)
            SetExtension(QLatin1String(kExtensions[std::min(combo->GetCurSel(), 9)]));
        if (auto* bar = dynamic_cast<CScrollBar*>(GetDlgItem(IDC_PAGES))) {
            bar->SetScrollRange(0, PageCount() - 1);
            bar->ShowWindow(m_files.GetCount() > kSlots ? SW_SHOW : SW_HIDE);
            bar->SetScrollPos(0);
        }
        LoadPage(0);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

LRESULT CViewCatalog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_VSCROLL) {
        const UINT code = LOWORD(wParam);
        int page = m_nPage;
        if ((code == SB_LINEUP || code == SB_PAGEUP) && page > 0)
            --page;
        else if ((code == SB_LINEDOWN || code == SB_PAGEDOWN) && page < PageCount() - 1)
            ++page;
        if (page != m_nPage) {
            if (auto* bar = dynamic_cast<CScrollBar*>(GetDlgItem(IDC_PAGES)))
                bar->SetScrollPos(page);
            LoadPage(page);
            UpdateWindow();
        }
        return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

void CViewCatalog::OnPaint()
{
    CPaintDC dc(this);
    for (int k = 0; k < kSlots; ++k) {
        CDib* image = m_slots[size_t(k)].get();
        CWnd* frame = GetDlgItem(int(IDC_FIRST_FRAME) + k);
        if (!image || !frame)
            continue;
        CRect place;
        frame->GetWindowRect(&place);
        ScreenToClient(&place);
        const int w = std::min(std::max(image->GetWidth() - 2, 1), place.Width());
        const int h = std::min(std::max(image->GetHeight() - 2, 1), place.Height());
        image->Paint(&dc, QRect(place.left, place.top, w, h), false);
    }
}

} // namespace lanix
