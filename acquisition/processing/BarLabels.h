#pragma once
// The titles and scale labels of the image view's bottom bars: skinned
// statics in the bars' text colour with an Arial font of a given height.
// The bars are created again at each opening; each opening takes its labels
// afresh.
#include <memory>
#include <vector>

class CDialog;
class CTransparentStatic;

class CBarLabels
{
public:
    CBarLabels();
    ~CBarLabels();
    CBarLabels(const CBarLabels&) = delete;
    CBarLabels& operator=(const CBarLabels&) = delete;

    // Drops the labels of an earlier opening.
    void Clear();
    // The bar's control `id` drawn in skin colour 153 with a bold Arial font
    // `pixelHeight` high; null when the bar has no such control.
    CTransparentStatic* Take(CDialog& bar, int id, int pixelHeight);

private:
    std::vector<std::unique_ptr<CTransparentStatic>> m_labels;
};
