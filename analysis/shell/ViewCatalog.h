#pragma once
// The image catalogue: the image files of one folder as thumbnails, fifteen
// to a page, from which the user picks one. A small thumbnail file is kept
// beside each image read (the image's path with its last character made
// 'Z'); a file already at that place is never written over, whatever it is.
// The file names are held in a list of string objects.
#include "platform/ui/Dialog.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CDib;

namespace lanix {

class CKDString
{
public:
    explicit CKDString(const QString& text = QString()) : m_str(text) {}
    QString m_str;
};

class CKDisteString
{
public:
    ~CKDisteString() { Clear(); }
    void Add(const QString& text) { m_items.push_back(std::make_unique<CKDString>(text)); }
    void Clear() { m_items.clear(); }
    int GetCount() const { return int(m_items.size()); }
    const QString& GetAt(int index) const { return m_items[size_t(index)]->m_str; }
    // Ascending by byte-wise comparison.
    void Sort();
    // 1-based place of the first equal text, 0 when none.
    int Find(const QString& text) const;

private:
    std::vector<std::unique_ptr<CKDString>> m_items;
};

class CViewCatalog : public CDialog
{
public:
    enum { IDD = 145 };
    static constexpr int kSlots = 15;
    static constexpr UINT IDC_FIRST_NAME = 1000, IDC_FIRST_FRAME = 1015, IDC_TYPE = 1030, IDC_PAGES = 1032;

    // path: the file given by the caller; extension: its type without dot.
    CViewCatalog(const QString& path, const QString& extension, CWnd* parent);
    ~CViewCatalog() override;

    QString GetChosenFile() const { return m_strChosen; }

    // ---- the catalogue's working, also without a window
    void ListFolder();
    const CKDisteString& Files() const { return m_files; }
    int PageCount() const { return m_files.GetCount() == 0 ? 1 : (m_files.GetCount() - 1) / kSlots + 1; }
    // The page holding the given file, 0 when it is not listed.
    int PageOfCurrentFile() const;
    int GetPage() const { return m_nPage; }
    void LoadPage(int page);
    CDib* Slot(int k) const { return m_slots[size_t(k)].get(); }
    int FirstShownSlot() const { return m_nFirstShown; }
    // Where the thumbnail of an image lives.
    static QString ThumbnailPath(const QString& imagePath);
    // Chooses slot k of the page (false when it holds no file).
    bool Choose(int k);
    void SetExtension(const QString& extension);
    // The name shortened with ".." until fits() accepts it.
    template <typename F> static QString ShortenName(QString name, F fits)
    {
        while (!fits(name) && name.size() > 2) {
            name.chop(name.endsWith(QLatin1String("..")) ? 3 : 1);
            name += QLatin1String("..");
        }
        return name;
    }
    bool MayWriteThumbnails() const { return m_bWriteThumbnails; }
    void SetMayWriteThumbnails(bool on) { m_bWriteThumbnails = on; }

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    void OnPaint() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    std::unique_ptr<CDib> LoadSlot(const QString& path) const;
    void ShowPage();
    void FreeSlots();

    QString m_strChosen;
    CKDisteString m_files;
    QString m_strExtension;
    QString m_strCurrent;
    QString m_strFolder;
    bool m_bWriteThumbnails = true;
    int8_t m_nFirstShown = -1;
    int32_t m_nPage = 0;
    std::array<std::unique_ptr<CDib>, kSlots> m_slots;
};

} // namespace lanix
