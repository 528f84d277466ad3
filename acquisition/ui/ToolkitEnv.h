#pragma once
// What the dialog toolkit asks of the program around it: numbered texts,
// skin colours, the "96 dpi dialog" setting and the active image view. The
// acquisition program answers from its own tables by default; the analysis
// program (and tests) install their own answers.
#include "platform/gdi/GdiObjects.h"

#include <QString>

#include <cstdint>
#include <functional>

class CWnd;

namespace oz::toolkit {

struct CToolkitEnv
{
    std::function<QString(uint32_t)> loadText;        // a text by number ("" when missing)
    // A text of the toolkit's own table, for the labels its dialogs draw
    // themselves: a program whose table numbers other texts the same way
    // replaces loadText, never this.
    std::function<QString(uint32_t)> ownText;
    std::function<COLORREF(uint32_t)> skinColour;     // a skin colour by number
    std::function<bool()> dialogScaling;              // the "96 dpi dialog" setting
    std::function<CWnd*()> activeImageView;           // null when none
    // Gives the current text annotation a font (the font dialog's Apply, OK and "Default font").
    std::function<void(const LOGFONT&)> setAnnotationFont;
};

// The installed answers (the acquisition program's tables, scaling off, no view by default).
CToolkitEnv& Env();
// Puts the defaults back.
void ResetEnv();

QString LoadText(uint32_t number);
QString OwnText(uint32_t number);
COLORREF SkinColour(uint32_t number);
bool DialogScaling();
CWnd* ActiveImageView();

} // namespace oz::toolkit
