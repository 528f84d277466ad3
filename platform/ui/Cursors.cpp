#include "platform/ui/Cursors.h"

#include <QCursor>

#include <map>
#include <memory>
#include <vector>

struct HCURSOR__
{
    QCursor cursor;
    int standard = 0;
};

namespace {

std::vector<std::unique_ptr<HCURSOR__>>& madeCursors()
{
    static auto* list = new std::vector<std::unique_ptr<HCURSOR__>>;
    return *list;
}

Qt::CursorShape ShapeOf(int idc)
{
    switch (idc) {
    case IDC_IBEAM: return Qt::IBeamCursor;
    case IDC_WAIT: return Qt::WaitCursor;
    case IDC_CROSS: return Qt::CrossCursor;
    case IDC_UPARROW: return Qt::UpArrowCursor;
    case IDC_SIZENWSE: return Qt::SizeFDiagCursor;
    case IDC_SIZENESW: return Qt::SizeBDiagCursor;
    case IDC_SIZEWE: return Qt::SizeHorCursor;
    case IDC_SIZENS: return Qt::SizeVerCursor;
    case IDC_SIZEALL: return Qt::SizeAllCursor;
    case IDC_NO: return Qt::ForbiddenCursor;
    case IDC_HAND: return Qt::PointingHandCursor;
    case IDC_APPSTARTING: return Qt::BusyCursor;
    case IDC_HELP: return Qt::WhatsThisCursor;
    default: return Qt::ArrowCursor;
    }
}

} // namespace

HCURSOR LoadStandardCursor(int idc)
{
    static auto* standard = new std::map<int, HCURSOR>;
    if (ShapeOf(idc) == Qt::ArrowCursor)
        idc = IDC_ARROW;
    auto it = standard->find(idc);
    if (it != standard->end())
        return it->second;
    auto made = std::make_unique<HCURSOR__>();
    made->cursor = QCursor(ShapeOf(idc));
    made->standard = idc;
    HCURSOR h = made.get();
    madeCursors().push_back(std::move(made));
    (*standard)[idc] = h;
    return h;
}

HCURSOR MakeCursor(const QCursor& cursor)
{
    auto made = std::make_unique<HCURSOR__>();
    made->cursor = cursor;
    HCURSOR h = made.get();
    madeCursors().push_back(std::move(made));
    return h;
}

QCursor CursorOf(HCURSOR cursor)
{
    return cursor ? cursor->cursor : QCursor(Qt::ArrowCursor);
}

int StandardCursorId(HCURSOR cursor)
{
    return cursor ? cursor->standard : 0;
}
