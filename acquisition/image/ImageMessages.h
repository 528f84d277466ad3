#pragma once
// How the image-file code reaches the user: a message box of a translated
// text with a translated caption (the application installs the handler that
// loads the texts and shows the box; without one nothing is shown), and the
// wait cursor while a file is read.
#include <QString>

#include <functional>

// Text and caption are numbers of the string table.
using ImageMessageHandler = std::function<void(int textId, int captionId)>;
void SetImageMessageHandler(ImageMessageHandler handler);
void ShowImageMessage(int textId, int captionId);

// A question box with Yes and No: the handler answers; without one the
// answer is No.
using ImageQuestionHandler = std::function<bool(int textId, int captionId)>;
void SetImageQuestionHandler(ImageQuestionHandler handler);
bool AskImageQuestion(int textId, int captionId);

// Translated texts by number: the application installs the loader; without
// one (or for an unknown number) the fallback is used.
using ImageTextLoader = std::function<QString(int textId)>;
void SetImageTextLoader(ImageTextLoader loader);
QString ImageText(int textId, const QString& fallback);

// Shows the wait cursor for its lifetime (when a GUI application runs).
class CImageWaitCursor
{
public:
    CImageWaitCursor();
    ~CImageWaitCursor();
    CImageWaitCursor(const CImageWaitCursor&) = delete;
    CImageWaitCursor& operator=(const CImageWaitCursor&) = delete;

private:
    bool m_bShown = false;
};
