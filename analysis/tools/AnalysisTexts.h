#pragma once
// Lanix's numbered texts. The program installs its string table once at
// start-up; until then the texts come from the program's own table beside it
// (empty when there is none).
#include <QString>

#include <cstdint>

namespace oz {
class CStringTable;
}

namespace lanix {

void SetTextTable(const oz::CStringTable* table);
QString LoadText(uint32_t number);

// Column letters of a 1-based number: A to Z, then AA, AB ...
QString ColumnLetters(int number);

// "%7.3f" of a value with its leading blanks removed.
QString Format73Trimmed(double value);
// "%7.3f" of a value as the tables show it (blanks kept).
QString Format73(double value);

} // namespace lanix

namespace lanix {
// A number text ("%7.3f" and the like) with the user's decimal and thousands
// separators; blanks are removed.
QString FormatDecimalLocale(const QString& number);
} // namespace lanix
