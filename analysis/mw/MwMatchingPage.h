#pragma once
// What the dendrogram and similarity matrix pages share: the clustering
// method list, the tolerance edit (whole hundredths from 0.00 to 10.00, sent
// once it has settled for 600 ms), the tolerance target and coefficient
// radios with their clickable labels, and the lane selection and save
// buttons. Each page gives its control ids and action codes.
#include "analysis/mw/MwPageControls.h"
#include "analysis/workspace/FunctionDialog.h"
#include "analysis/workspace/StepPageControls.h"

#include <array>
#include <cstdint>
#include <vector>

namespace lanix {

class CMwMatchingPage : public CFunctionDialog
{
    DECLARE_DYNAMIC(CMwMatchingPage)

public:
    enum : UINT {
        IDC_METHOD = 1140,
        IDC_TOLERANCE = 1051,
        IDC_TOLERANCE_SPIN = 1144,
        IDC_MASTER = 1146,
        IDC_MASTER_LANE = 1147,
        IDC_DICE = 1148,
        IDC_JACCARD = 1149,
    };
    static constexpr UINT_PTR kSettleTimer = 1010;
    static constexpr UINT kSettleMs = 600;

    // The page's own ids and codes.
    struct SLayout
    {
        SStepPageControls controls;
        std::vector<UINT> labels;          // every label, coloured
        UINT masterLabel, masterLaneLabel, diceLabel, jaccardLabel;
        int methodAction, toleranceAction, targetAction, coefficientAction, lanesAction;
    };

    CMwMatchingPage(UINT nIDTemplate, uint8_t page, CWnd* pParent, const SLayout& layout);

    uint8_t GetMethod() const;
    void SetMethod(uint8_t value);
    void AddMethodName(const QString& name);
    double GetTolerance() const;
    void SetTolerance(double value);
    // 0 master, 1 master + lane, 255 neither radio on.
    uint8_t GetToleranceTarget() const;
    void SetToleranceTarget(uint8_t value);
    // 0 Dice, 1 Jaccard, 255 neither.
    uint8_t GetCoefficient() const;
    void SetCoefficient(uint8_t value);
    bool IsSettling() const { return m_nTimer != 0; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnDestroy() override;

    void Notify(int action, int sender);
    // ":: Select the lanes" (action button 0); the matrix page keeps it shut
    // while its master is being edited.
    virtual void OnSelectLanes();

    const SLayout& m_layout;

private:
    void StopTimer();
    void StartTimer();

    std::vector<std::unique_ptr<CClickLabel>> m_labels;
    UINT_PTR m_nTimer = 0;
    uint8_t m_bSpin = 0;
    uint8_t m_bRewriting = 0;
};

} // namespace lanix
