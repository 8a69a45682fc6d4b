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

}  // namespace mv
