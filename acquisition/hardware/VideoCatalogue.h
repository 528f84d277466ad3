#pragma once
// The image series catalogue docked along the bottom of the image view:
// thumbnails of the images of a series, scrolled by one image, with the
// summed-images switch and the kinetics chart.
#include "acquisition/ui/BaseDialog.h"

#include <QStringList>

class CVideoCatalogue : public CBDialog
{
    DECLARE_DYNAMIC(CVideoCatalogue)

public:
    static constexpr UINT IDD = 426;
    static constexpr int IDC_OPEN = 1107, IDC_BACK = 1244, IDC_FORWARD = 1245, IDC_SUMMED = 1470,
                         IDC_SUMMED_LABEL = 1578, IDC_KINETICS = 1579, IDC_PROGRESS = 1591;

    explicit CVideoCatalogue(CWnd* pParent = nullptr);
    ~CVideoCatalogue() override;

    // Creates the panel as a child of the parent; clear empties the lists.
    BOOL CreateModeless(CWnd* pParent, bool clear);
    // Docks the panel along the bottom of the parent's client area.
    void FitToParent(CWnd* pParent);
    // Empties both lists and locks the catalogue (a series acquisition starts).
    void ClearSeries();
    void SetSeriesPattern(const QString& imagePath);
    void AddCapture(const QString& path, int displayLow, int displayHigh, int greyScale, int mode);
    void Refresh();
    // The series acquisition ended.
    void Reset();
    void LoadSeries(const CRect& area);
    void OpenLastImage();
    void OpenSelected();
    void UpdateKineticsButton(bool fromCatalogue);
    QString GetSeriesName() const { return m_pattern; }
    BOOL RenameSeriesFile(const QString& from, const QString& to);

    bool IsLocked() const { return m_locked; }
    bool IsSummed() const { return m_summed; }
    int GetCount() const { return int(m_paths.size()); }
    QStringList GetPaths() const { return m_paths; }
    QString GetSeriesFolder() const { return m_folder; }

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    QStringList m_paths;
    bool m_locked = false;
    int m_scroll = 0;
    QString m_pattern;
    QString m_folder;
    bool m_pendingToggle = false;
    bool m_summed = true;
    bool m_openedFromFile = false;
};
