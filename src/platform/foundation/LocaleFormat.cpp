#include "platform/foundation/LocaleFormat.h"

#include "platform/foundation/StringFormat.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <clocale>
#include <locale.h>

namespace mv {

std::string stringWithFormatInCLocale(const char* format, ...) {
    // uselocale changes this thread's locale only, so other threads keep formatting as before.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    locale_t previous = uselocale(cLocale);
    va_list args;
    va_start(args, format);
    std::string text = stringWithFormatV(format, args);
    va_end(args);
    uselocale(previous);
    return text;
}

std::string shortDateTimeString(const Date& date) {
    QDateTime moment = QDateTime::fromMSecsSinceEpoch(qint64(date.unixSeconds() * 1000.0));
    return QLocale::system().toString(moment.toLocalTime(), QLocale::ShortFormat).toStdString();
}

std::string uppercaseString(const std::string& text) { return QString::fromStdString(text).toUpper().toStdString(); }

}  // namespace mv
