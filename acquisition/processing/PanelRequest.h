#pragma once
// What a bottom bar of the image view asks of the view when it ends: the
// view installs the request (closing the bar, applying its result) on each
// bar it opens. A bar without a request closes nothing.
#include <functional>

class CPanelRequest
{
public:
    void SetCloseRequest(std::function<void()> request) { m_closeRequest = std::move(request); }
    bool HasCloseRequest() const { return bool(m_closeRequest); }

protected:
    void RequestClose() const
    {
        if (m_closeRequest)
            m_closeRequest();
    }
    std::function<void()> m_closeRequest;
};
