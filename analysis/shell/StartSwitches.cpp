#include "analysis/shell/StartSwitches.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace lanix {

int32_t ReadIntLikeC(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    // strtol saturates where atoi is undefined; then the value is cut to 32 bits.
    const long long value = std::strtoll(bytes.constData(), nullptr, 10);
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

float ReadFloatLikeC(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    return std::strtof(bytes.constData(), nullptr);
}

std::optional<SStartSwitches> ParseStartSwitches(const QStringList& arguments)
{
    if (arguments.size() < kMinimumSwitchArguments)
        return std::nullopt;
    SStartSwitches s;
    const int count = std::min<int>(int(arguments.size()), 12);
    for (int position = 0; position < count; ++position) {
        const QString& argument = arguments[position];
        if (argument.isEmpty() || (argument[0] != u'-' && argument[0] != u'/'))
            continue;
        const QString value = argument.mid(1);
        switch (position) {
        case 0: s.productName = value; break;
        case 1: s.auditFolder = value; break;
        case 2: s.imagePath = value; break;
        case 3: s.analysisKind = ReadIntLikeC(value); break;
        case 4: s.unused4 = int16_t(ReadIntLikeC(value)); break;
        case 5: s.displayLow = ReadIntLikeC(value); break;
        case 6: s.displayHigh = ReadIntLikeC(value); break;
        case 7: s.displayFactor = ReadFloatLikeC(value); break;
        case 8: s.callerClass = value; break;
        case 9: s.paletteCode = ReadIntLikeC(value); break;
        case 10: s.imageReaderFlag = ReadIntLikeC(value) == 1; break;
        case 11: s.secondFlag = ReadIntLikeC(value) == 1; break;
        default: break;
        }
    }
    return s;
}

QString StartSwitchesUsage()
{
    return QStringLiteral(
        "lanix: started without its start switches; it ends without a window.\n"
        "The acquisition program starts it with at least seven positional switches, each\n"
        "'-' or '/' followed by its value (an argument without either keeps its place):\n"
        "  lanix -PRODUCT -AUDITFOLDER -IMAGE -KIND -0 -LOW -HIGH [-FACTOR -CALLER -PALETTE -READER -FLAG]\n"
        "  PRODUCT      the product name in titles and audit records\n"
        "  AUDITFOLDER  the audit folder; empty (\"-\"): the audit mode stays off\n"
        "  IMAGE        the image to open at start; empty (\"-\"): none\n"
        "  KIND         0 molecular weight, 1 optical density, 2 molecular weight (variant), 3 colonies\n"
        "  LOW, HIGH    the display range; FACTOR the display factor\n"
        "  CALLER       the window class brought forward when the program closes\n"
        "  PALETTE      the palette code (1 by default); READER, FLAG 1 or 0\n"
        "From the source tree, start it on an image with:\n"
        "  scripts/run lanix [image]\n");
}

int ModeForAnalysisKind(int32_t kind)
{
    switch (kind) {
    case 0: return 2;
    case 1: return 3;
    case 2: return 2;
    case 3: return 7;
    default: return -1;
    }
}

} // namespace lanix
