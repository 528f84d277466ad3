#pragma once
// The 8-bit texts of our files: Windows-1252.
//
// Every byte converts to one character and back to the same byte, the five
// bytes that the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// included: they travel as the control characters U+0081 and so on.
// A character the code page cannot hold becomes '?' (a pair of surrogates is
// one character, so it gives one '?').
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

QByteArray ToAnsi(const QString& text);
QString FromAnsi(QByteArrayView bytes);
