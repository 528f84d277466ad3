#include "acquisition/image/ImageMessages.h"

#include <QCursor>
#include <QGuiApplication>

#include <utility>

namespace {
ImageMessageHandler& Handler()
{
    static ImageMessageHandler handler;
    return handler;
}
ImageQuestionHandler& Question()
{
    static ImageQuestionHandler handler;
    return handler;
}

ImageTextLoader& Loader()
{
    static ImageTextLoader loader;
    return loader;
}
} // namespace

void SetImageQuestionHandler(ImageQuestionHandler handler) { Question() = std::move(handler); }

bool AskImageQuestion(int textId, int captionId) { return Question() ? Question()(textId, captionId) : false; }

void SetImageTextLoader(ImageTextLoader loader) { Loader() = std::move(loader); }

QString ImageText(int textId, const QString& fallback)
{
    if (Loader()) {
        const QString text = Loader()(textId);
        if (!text.isEmpty())
            return text;
    }
    return fallback;
}

void SetImageMessageHandler(ImageMessageHandler handler) { Handler() = std::move(handler); }

void ShowImageMessage(int textId, int captionId)
{
    if (Handler())
        Handler()(textId, captionId);
}

CImageWaitCursor::CImageWaitCursor()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        m_bShown = true;
    }
}

CImageWaitCursor::~CImageWaitCursor()
{
    if (m_bShown)
        QGuiApplication::restoreOverrideCursor();
}
