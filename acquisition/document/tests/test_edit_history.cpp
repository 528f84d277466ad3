// The lines of the Edit panel's "Reset" list: one per processing step of
// the current image, newest first, named by the step's kind.
#include "acquisition/document/CapturePanels.h"
#include "acquisition/document/ImageOpList.h"
#include "acquisition/ui/ToolkitEnv.h"

#include <gtest/gtest.h>

TEST(EditHistoryLines, EachKindNamesItsStepAndTheNewestComesFirst)
{
    oz::toolkit::Env().loadText = [](uint32_t n) { return QStringLiteral("#%1").arg(n); };
    struct Case
    {
        uint8_t kind;
        int32_t value;
        QString text;
        const char* expected;
    };
    const Case cases[] = {
        {kOpPseudoColor, 0, {}, "#348 #233"},
        {kOpPseudoColor, 5, {}, "#348 #260"},
        {kOpPseudoColor, 6, {}, "#348 #238"},
        {kOpPseudoColor, 7, {}, "#348 #614"},
        {kOpPseudoColor, 520, {}, "#348 520 nm"},
        {kOpInversion, 0, {}, "#349"},
        {kOpRotation, 1250, {}, "#350 (   12.50\u00B0)"},
        {kOpRotation, -4525, {}, "#350 (  -45.25\u00B0)"},
        {kOpRotate90, 0, {}, "#350 (90\u00B0)"},
        {kOpRotate90Back, 0, {}, "#350 (90\u00B0)"},
        {kOpMirrorHorizontal, 0, {}, "#351"},
        {kOpMirrorVertical, 0, {}, "#352"},
        {kOpBrightness, 120, {}, "#353 (120%)"},
        {kOpContrast, 80, {}, "#354 (80%)"},
        {kOpBackground, 215, {}, "#574 (215)"},
        {kOpArtefacts, 0, QStringLiteral("3 5 ") + QChar(1), "#643 (3 5 #639)"},
        {kOpArtefacts, 0, QStringLiteral("3 5 ") + QChar(0), "#643 (3 5 #640)"},
        {kOpFlatField, 0, QStringLiteral("7 ") + QChar(1), "#645 (7 #647)"},
        {kOpFlatField, 0, QStringLiteral("7 ") + QChar(2), "#645 (7 #646)"},
        {13, 0, {}, "(13)"},
    };
    for (const Case& c : cases) {
        CImageOpRecord record;
        record.m_kind = c.kind;
        record.m_value = c.value;
        record.m_text = c.text;
        EXPECT_EQ(CDlgEdit::HistoryLine(record), QString::fromUtf8(c.expected)) << int(c.kind) << " " << c.value;
    }

    // Crop, brightness 120, inversion: the list reads inversion, brightness, crop.
    CImageOpList steps;
    EXPECT_TRUE(CDlgEdit::HistoryLines(steps).isEmpty());
    steps.AddItemRect(kOpCrop, 10, 20, 300, 400);
    steps.AddItem(kOpBrightness, 120, nullptr);
    steps.AddItem(kOpInversion, 0, nullptr);
    EXPECT_EQ(CDlgEdit::HistoryLines(steps),
              (QStringList{QStringLiteral("#349"), QStringLiteral("#353 (120%)"), QStringLiteral("#359 (10,20,300,400)")}));
    oz::toolkit::ResetEnv();
}
