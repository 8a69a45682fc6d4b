/*
 * Appends each opened address to a list, in call order.
 */
#include "UrlRecorder.h"

namespace mv::test {

void UrlRecorder::open(const QUrl& url) { urls.push_back(url.toString(format_).toStdString()); }

}  // namespace mv::test
