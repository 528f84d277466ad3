#pragma once
// Formatting of translated texts. A text keeps its printf-style placeholders
// ("%d", "%02d", "%s", "%%"); these helpers fill them without handing the
// text to printf, so a translated text whose placeholders do not match the
// values cannot read past them.

#include <QString>

#include <initializer_list>

// Fills the integer placeholders (%d, %i, %u with flags and width) in order;
// "%%" gives "%"; a placeholder without a value and any other conversion
// stay as written.
QString FormatIntegers(const QString& text, std::initializer_list<long long> values);
// Fills the "%s" placeholders in order, the same way.
QString FormatTexts(const QString& text, std::initializer_list<QString> values);

// Every "&" becomes "&&" (so that a button or menu shows it).
void EscapeAmpersands(QString& text);
// The smaller of (int)(value * factor) and maximum.
int ScaleAndClamp(double value, double factor, int maximum);
// (int)(value / divisor), truncated.
int DivideToInt(double value, double divisor);
