#include "service_tool/WrenfieldApp.h"

#include "service_tool/WrenfieldDlg.h"

#include <limits>

namespace wrenfield {

int32_t LeadingInteger(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto isBlank = [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
    };
    while (i < n && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int64_t value = 0;
    constexpr int64_t kLimit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        value = value * 10 + (text[i].unicode() - u'0');
        if (value > kLimit)
            value = kLimit;
        ++i;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int32_t>::max())
        value = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

void CWrenfieldApp::ParseCommandLine(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (arg.startsWith(u'-') || arg.startsWith(u'/'))
            m_nWaitAfterSwitch = LeadingInteger(arg.mid(1));
    }
}

int CWrenfieldApp::InitInstance(const QStringList& arguments)
{
    m_nWaitAfterSwitch = kDefaultWaitMs;
    ParseCommandLine(arguments);
    CWrenfieldDlg dlg(m_nWaitAfterSwitch);
    return ExitCode(dlg.DoModal());
}

} // namespace wrenfield
