/*
 * Runs a Python script as a child process, learns its port from the first line it prints, and
 * reads each later line as one JSON object describing a request. Construction blocks until the
 * port is known, so url() can be used straight afterwards. records() drains the child's output
 * into a list that only grows, and problems() reads through it, so both cover the whole life of
 * the child. The certificate class writes files to a temporary folder: the script gets the server
 * pair as arguments, and trust() adds the authority to this process's Qt defaults.
 */
#include "StandIn.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

namespace mv::test {

StandIn::StandIn(const std::string& script, const std::vector<std::string>& arguments) {
    QStringList list{QString::fromStdString(std::string(std::getenv("MV_SOURCE_DIR")) + "/tests/online/standins/" +
                                            script)};
    for (const auto& argument : arguments) {
        list << QString::fromStdString(argument);
        if (argument == "--cert") tls_ = true;
    }
    // Errors the script prints go straight to the test's own error output, which leaves standard
    // output to the PORT line and the records.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start("python3", list);
    if (!process_.waitForStarted(10000)) throw std::runtime_error("python3 did not start");
    // A partial line keeps the loop waiting, and each new piece of output starts another ten
    // seconds.
    while (!process_.canReadLine()) {
        if (!process_.waitForReadyRead(10000)) throw std::runtime_error("the stand-in " + script + " did not listen");
    }
    const QByteArray line = process_.readLine().trimmed();
    if (!line.startsWith("PORT ")) throw std::runtime_error("unexpected stand-in output: " + line.toStdString());
    port_ = line.mid(5).toInt();
}

StandIn::~StandIn() {
    // The child sees end of file on its standard input; if it still runs five seconds later it is
    // killed and waited for.
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

std::string StandIn::url(const std::string& path) const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

const std::vector<QJsonObject>& StandIn::records() {
    // Records are complete lines written before the reply, so whatever is buffered is whole.
    process_.waitForReadyRead(0);
    // Reading stops after 50 ms without new output. A line that is not a JSON object is dropped.
    while (process_.canReadLine() || process_.waitForReadyRead(50)) {
        if (!process_.canReadLine()) continue;
        const auto document = QJsonDocument::fromJson(process_.readLine());
        if (document.isObject()) records_.push_back(document.object());
    }
    return records_;
}

std::string StandIn::problems() {
    std::string all;
    for (const auto& record : records())
        for (const auto& problem : record["problems"].toArray()) all += problem.toString().toStdString() + "; ";
    return all;
}

TestCertificates::TestCertificates() {
    // mkdtemp writes the chosen name over the six X characters in place, so it needs a string it
    // can change.
    std::string pattern = (std::filesystem::temp_directory_path() / "mvcerts-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    const std::string f = folder_.string();
    const std::string commands =
        "cd '" + f + "' && "
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj '/CN=Test CA' "
        "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign && "
        "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj '/CN=127.0.0.1' && "
        "printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\nbasicConstraints=CA:FALSE\\n"
        "extendedKeyUsage=serverAuth\\n' > server.ext && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
        "-extfile server.ext";
    // The parentheses make the redirection cover the whole chain, and && passes on the failure of
    // any step.
    if (std::system(("(" + commands + ") >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("openssl could not make the test certificates");
}

TestCertificates::~TestCertificates() {
    // With an error code, remove_all reports a failed removal there and does not throw it out of
    // the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::vector<std::string> TestCertificates::standInArguments() const {
    return {"--cert", (folder_ / "server.pem").string(), "--key", (folder_ / "server.key").string()};
}

void TestCertificates::trust() const {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(QString::fromStdString((folder_ / "ca.pem").string()));
    QSslConfiguration::setDefaultConfiguration(configuration);
}

std::string recordHeader(const QJsonObject& record, const std::string& name) {
    for (const auto& pair : record["headers"].toArray()) {
        const auto field = pair.toArray();
        if (field[0].toString().compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0)
            return field[1].toString().toStdString();
    }
    return "";
}

}  // namespace mv::test
