#pragma once
// The twelve positional switches with which the acquisition program starts
// the analysis program. Position n is the program argument n + 1; an argument
// counts only when it starts with '-' or '/', the rest being its value; any
// other argument is skipped but still uses up its position. Arguments beyond
// position 11 are ignored.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace lanix {

struct SStartSwitches
{
    QString productName;       // 0: title, captions, audit records
    QString auditFolder;       // 1: non-empty turns the audit mode on
    QString imagePath;         // 2: image to open at start
    int32_t analysisKind = 0;  // 3: 0 molecular weight, 1 optical density, 2 molecular weight (variant), 3 colonies
    int16_t unused4 = 0;       // 4
    int32_t displayLow = 0;    // 5
    int32_t displayHigh = 0;   // 6
    float displayFactor = 0;   // 7
    QString callerClass;       // 8: window class brought forward when the program closes
    int32_t paletteCode = 1;   // 9
    bool imageReaderFlag = false; // 10: value 1
    bool secondFlag = false;      // 11: value 1

    bool AuditMode() const { return !auditFolder.isEmpty(); }
    // The variant flag of the molecular-weight panel (kind 2).
    bool MwVariant() const { return analysisKind == 2; }
};

// The minimum count of switch arguments after the program name.
constexpr int kMinimumSwitchArguments = 7;

// arguments: the program arguments after the program name. Nothing when there
// are fewer than seven of them (the program then ends without a window; its
// start tells StartSwitchesUsage on the standard error and ends with status 2).
std::optional<SStartSwitches> ParseStartSwitches(const QStringList& arguments);

// What the program tells on the standard error when it is started with too
// few switches (as from a shell or a menu): the switches it takes and how to
// start it on an image.
QString StartSwitchesUsage();

// The analysis modes of the main frame's mode message for switch 3, or -1 for
// a kind outside 0 to 3.
int ModeForAnalysisKind(int32_t kind);

// The numbers as the C library reads them: leading blanks, a sign, digits; 0
// when none; the float likewise with a fraction and an exponent.
int32_t ReadIntLikeC(const QString& text);
float ReadFloatLikeC(const QString& text);

} // namespace lanix
