#include "analysis/shell/KDFormView.h"

namespace lanix {

// The run-time class by hand: its base has the same name in the global scope.
using CSharedKDFormView = ::CKDFormView;
CObject* CKDFormView::CreateObject() { return new CKDFormView; }
const CRuntimeClass CKDFormView::classCKDFormView = {"CKDFormView", int(sizeof(CKDFormView)), 0xFFFF,
                                                     &CKDFormView::CreateObject,
                                                     &CSharedKDFormView::classCKDFormView};
const CRuntimeClass* CKDFormView::GetRuntimeClass() const { return &classCKDFormView; }
namespace {
const bool registered = (CRuntimeClass::Register(&CKDFormView::classCKDFormView), true);
} // namespace

CKDFormView::CKDFormView() : ::CKDFormView(kDefaultTemplate) {}

CKDFormView::CKDFormView(UINT nIDTemplate) : ::CKDFormView(nIDTemplate) {}

void CKDFormView::SetGradient(COLORREF first, COLORREF second, int flag)
{
    ::CKDFormView::SetGradient(first, second, flag != 0);
}

void CKDFormView::SetBitmapMode(int mode)
{
    if (mode < 0 || mode > 3)
        return;
    m_nBitmapMode = mode;
    // The shared painting draws mode 0 as one unstretched copy and mode 3 as
    // copies down the left edge.
    SetBackgroundMode(mode == 3 ? 3 : 0);
}

bool CKDFormView::SetBackgroundBitmap(UINT id)
{
    return ::CKDFormView::SetBackgroundBitmap(id) == 0;
}

} // namespace lanix
