#pragma once
// Where the programs' string and colour tables live: the folder "texts"
// beside the program, one file per program, language and kind:
//   <program>.<LANG>.texts    numbered texts   (ozmira.ENU.texts)
//   <program>.<LANG>.colours  skin colours     (ozmira.ENU.colours)
// LANG is the three-letter abbreviated language name (ENU for English, United
// States, the programs' own language).
#include <QString>

namespace oz {

// The folder of the tables: the one set by SetTextsFolder, else "texts"
// beside the running program.
QString TextsFolder();
// Make TextsFolder return this folder (tests, tools); an empty text returns
// to the default.
void SetTextsFolder(const QString& folder);

// Full path of a program's text table, e.g. TextTablePath("ozmira").
QString TextTablePath(const QString& program, const QString& language = QStringLiteral("ENU"));
// Full path of a program's colour table.
QString ColourTablePath(const QString& program, const QString& language = QStringLiteral("ENU"));

} // namespace oz
