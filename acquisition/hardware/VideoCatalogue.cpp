#include "acquisition/hardware/VideoCatalogue.h"

#include <QFile>
#include <QFileInfo>

IMPLEMENT_DYNAMIC(CVideoCatalogue, CBDialog)

CVideoCatalogue::CVideoCatalogue(CWnd* pParent) : CBDialog(IDD, pParent, 220) {}

CVideoCatalogue::~CVideoCatalogue() = default;

BOOL CVideoCatalogue::CreateModeless(CWnd* pParent, bool clear)
{
    if (clear) {
        m_paths.clear();
        m_scroll = 0;
    }
    m_pParentWnd = pParent;
    return CDialog::Create(IDD, pParent);
}

void CVideoCatalogue::FitToParent(CWnd* pParent)
{
    DockToBottom(pParent);
}

void CVideoCatalogue::ClearSeries()
{
    m_paths.clear();
    m_scroll = 0;
    m_locked = true;
}

void CVideoCatalogue::SetSeriesPattern(const QString& imagePath)
{
    const QFileInfo info(imagePath);
    m_folder = info.absolutePath();
    m_pattern = imagePath;
}

void CVideoCatalogue::AddCapture(const QString& path, int displayLow, int displayHigh, int greyScale, int mode)
{
    (void)displayLow, (void)displayHigh, (void)greyScale, (void)mode;
    m_paths.append(path);
}

void CVideoCatalogue::Refresh()
{
    if (GetSafeHwnd())
        Invalidate();
}

void CVideoCatalogue::Reset()
{
    m_locked = false;
    if (m_pendingToggle) {
        m_pendingToggle = false;
        m_summed = !m_summed;
    }
    Refresh();
}

void CVideoCatalogue::LoadSeries(const CRect& area)
{
    (void)area;
    Refresh();
}

void CVideoCatalogue::OpenLastImage() {}

void CVideoCatalogue::OpenSelected() {}

void CVideoCatalogue::UpdateKineticsButton(bool fromCatalogue)
{
    (void)fromCatalogue;
}

BOOL CVideoCatalogue::RenameSeriesFile(const QString& from, const QString& to)
{
    if (!QFile::rename(from, to))
        return FALSE;
    const qsizetype i = m_paths.indexOf(from);
    if (i >= 0)
        m_paths[i] = to;
    return TRUE;
}

BOOL CVideoCatalogue::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (int(LOWORD(wParam))) {
    case IDC_SUMMED:
    case IDC_SUMMED_LABEL:
        if (m_locked)
            m_pendingToggle = !m_pendingToggle;
        else
            m_summed = !m_summed;
        return TRUE;
    case IDC_BACK:
        if (m_scroll > 0)
            --m_scroll;
        Refresh();
        return TRUE;
    case IDC_FORWARD:
        if (m_scroll + 4 < int(m_paths.size()))
            ++m_scroll;
        Refresh();
        return TRUE;
    default: break;
    }
    return CBDialog::OnCommand(wParam, lParam);
}
