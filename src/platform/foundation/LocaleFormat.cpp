/*
 * Turns dates and text into strings through Qt's locale and Unicode support, and hands out one
 * shared C locale.
 */
#include "platform/foundation/LocaleFormat.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace mv {

std::string shortDateTimeString(const Date& date) {
    QDateTime moment = QDateTime::fromMSecsSinceEpoch(qint64(date.unixSeconds() * 1000.0));
    return QLocale::system().toString(moment.toLocalTime(), QLocale::ShortFormat).toStdString();
}

std::string uppercaseString(const std::string& text) { return QString::fromStdString(text).toUpper().toStdString(); }

locale_t cLocale() {
    // Made once, on the first call, and kept for the whole run.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

}  // namespace mv
