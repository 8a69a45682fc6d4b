#pragma once
// A loopback stand-in of an online service (tests/online/standins/*.py) run as a child process,
// and the throw-away certificate authority that the TLS stand-ins use.

#include <QJsonObject>
#include <QProcess>

#include <filesystem>
#include <string>
#include <vector>

namespace mv::test {

class StandIn {
public:
    // Starts the script with the arguments and waits until it listens.
    StandIn(const std::string& script, const std::vector<std::string>& arguments = {});
    ~StandIn();
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT" (https with a certificate) followed by the path.
    std::string url(const std::string& path = "") const;
    // Every request the stand-in has reported so far, oldest first (the run loop is not needed:
    // a stand-in reports a request before it answers it).
    const std::vector<QJsonObject>& records();
    // The problems the stand-in's own checks found in every request, joined for a test message.
    std::string problems();

private:
    QProcess process_;
    int port_ = 0;
    bool tls_ = false;
    std::vector<QJsonObject> records_;
};

// A certificate authority and a server certificate for 127.0.0.1 made with openssl in a
// temporary folder; trust() makes the process's default TLS configuration accept it, which only
// tests do.
class TestCertificates {
public:
    TestCertificates();
    ~TestCertificates();
    std::vector<std::string> standInArguments() const;  // --cert FILE --key FILE
    void trust() const;

private:
    std::filesystem::path folder_;
};

// The value of a header field of a record, compared without regard to case; "" when absent.
std::string recordHeader(const QJsonObject& record, const std::string& name);

}  // namespace mv::test
