#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests of clients that talk to web servers: each
// request is answered by the test's handler, which may also leave it unanswered (a hung server).
#include <QByteArray>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace mv::test {

struct HttpRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::map<std::string, std::string> headers;  // names in lower case
    QByteArray body;
};

struct HttpReply {
    int status = 200;
    std::string contentType = "text/html; charset=utf-8";
    QByteArray body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool hang = false;  // no answer now (answer() may give one later)
};

class LoopbackHttpServer {
public:
    explicit LoopbackHttpServer(std::function<HttpReply(const HttpRequest&)> handler);
    ~LoopbackHttpServer();
    int port() const { return server_.serverPort(); }
    // "http://127.0.0.1:PORT" + path.
    std::string url(const std::string& path) const;
    const std::vector<HttpRequest>& requests() const { return requests_; }
    // Answers a request left hanging, by its place in requests(); a closed connection is skipped.
    void answer(size_t request, const HttpReply& reply);

private:
    void accept();

    QTcpServer server_;
    std::function<HttpReply(const HttpRequest&)> handler_;
    std::vector<HttpRequest> requests_;
    std::vector<QPointer<QTcpSocket>> sockets_;  // one per request, for late answers
};

}  // namespace mv::test
