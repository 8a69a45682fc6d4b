#pragma once
// Stands in for the desktop's URL opener in tests: registered with
// QDesktopServices::setUrlHandler(scheme, &recorder, "open"), it keeps the addresses handed to
// the desktop as text, in Qt's readable form unless another form is asked for.
#include <QObject>
#include <QUrl>

#include <string>
#include <vector>

namespace mv::test {

class UrlRecorder : public QObject {
    Q_OBJECT

public:
    explicit UrlRecorder(QUrl::FormattingOptions format = QUrl::PrettyDecoded) : format_(format) {}

    std::vector<std::string> urls;

public slots:
    void open(const QUrl& url);

private:
    QUrl::FormattingOptions format_;
};

}  // namespace mv::test
