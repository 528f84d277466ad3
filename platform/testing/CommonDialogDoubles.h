// A double of the common dialogs (platform/services/CommonDialogs.h): it
// answers as scripted ("choose this path, filter 2", "this colour", "cancel")
// and records every request. For tests only.
#pragma once

#include "platform/services/Services.h"
#include "platform/services/CommonDialogs.h"

#include <deque>
#include <optional>

namespace oz::test {

class CScriptedCommonDialogs : public ICommonDialogService
{
public:
    // Answers, used in order; an empty queue cancels.
    std::deque<std::optional<CFileDialogAnswer>> files;
    std::deque<std::optional<QString>> folders;
    std::deque<std::optional<LOGFONT>> fonts;
    std::deque<std::optional<COLORREF>> colours;
    std::deque<std::optional<CPrintSetup>> printSetups;

    std::vector<CFileDialogRequest> fileRequests;
    int folderRequests = 0, fontRequests = 0, colourRequests = 0, printRequests = 0;

    CScriptedCommonDialogs& ChooseFile(const QString& path, int filterIndex = 1)
    {
        CFileDialogAnswer a;
        a.paths << path;
        a.filterIndex = filterIndex;
        files.emplace_back(a);
        return *this;
    }

    bool File(const CFileDialogRequest& request, CFileDialogAnswer& answer) override
    {
        fileRequests.push_back(request);
        return Take(files, answer);
    }
    bool Folder(const QString&, const QString&, QString& chosen) override
    {
        ++folderRequests;
        return Take(folders, chosen);
    }
    bool Font(LOGFONT& font, COLORREF&, uint32_t) override
    {
        ++fontRequests;
        return Take(fonts, font);
    }
    bool Colour(COLORREF& colour) override
    {
        ++colourRequests;
        return Take(colours, colour);
    }
    bool PrintSetup(CPrintSetup& setup) override
    {
        ++printRequests;
        return Take(printSetups, setup);
    }

private:
    template <class Q, class T>
    static bool Take(Q& queue, T& out)
    {
        if (queue.empty())
            return false;
        const bool answered = queue.front().has_value();
        if (answered)
            out = *queue.front();
        queue.pop_front();
        return answered;
    }
};

} // namespace oz::test
