#include "service_tool/WrenfieldApp.h"

#include "service_tool/WrenfieldDlg.h"

#include <QRegularExpression>
#include <QTextStream>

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

QString CWrenfieldApp::ArgumentProblem(const QStringList& arguments)
{
    static const QRegularExpression number(QStringLiteral("^[ \\t\\n\\v\\f\\r]*[+-]?[0-9]"));
    QString text;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (!arg.startsWith(u'-') && !arg.startsWith(u'/'))
            text += QStringLiteral("wrenfield: the argument \"%1\" is no switch and was ignored\n").arg(arg);
        else if (!number.match(arg.mid(1)).hasMatch())
            text += QStringLiteral("wrenfield: the argument \"%1\" gives no wait in milliseconds and was read as no wait\n")
                        .arg(arg);
    }
    if (!text.isEmpty())
        text += QStringLiteral("usage: wrenfield [/MS | -MS]\n"
                               "Switches the cabinet controller's USB bridge from product id EA62 to EA61 when\n"
                               "exactly one such bridge is attached, then waits MS milliseconds (default 1000).\n"
                               "Exit status: 0 switched or nothing to switch, 1 the write failed, 2 not switched\n"
                               "(more than one old bridge), 3 an argument was not understood.\n");
    return text;
}

int CWrenfieldApp::InitInstance(const QStringList& arguments, QTextStream* err)
{
    m_nWaitAfterSwitch = kDefaultWaitMs;
    ParseCommandLine(arguments);
    int code = 0;
    {
        CWrenfieldDlg dlg(m_nWaitAfterSwitch);
        code = ExitCode(dlg.DoModal());
    }
    const QString problem = ArgumentProblem(arguments);
    if (problem.isEmpty())
        return code;
    if (err) {
        *err << problem;
        err->flush();
    }
    return code != 0 ? code : kExitWrongArgument;
}

} // namespace wrenfield
