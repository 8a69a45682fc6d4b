/*
 * Listens on a loopback port and gathers each connection's bytes until they hold a whole request,
 * which is recorded and passed to the test's handler. The reply is written at once, or later
 * through answer() if the handler asked to hang. Everything runs from Qt signals, so the thread
 * that owns the server must run an event loop.
 */
#include "LoopbackHttpServer.h"

#include <QTcpSocket>

namespace mv::test {

namespace {

const char* reasonPhrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 404: return "Not Found";
        default: return "Status";
    }
}

// A whole request in the buffer: the head, then as many body bytes as Content-Length says.
bool parseRequest(const QByteArray& buffer, HttpRequest& request) {
    int end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return false;
    QList<QByteArray> lines = buffer.left(end).split('\n');
    // value() gives an empty array for a missing word, so a malformed first line leaves fields
    // empty; trimmed() drops the '\r' that splitting at '\n' leaves.
    QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0).toStdString();
    request.target = first.value(1).toStdString();
    for (int i = 1; i < lines.size(); ++i) {
        int colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers[lines[i].left(colon).trimmed().toLower().toStdString()] =
                lines[i].mid(colon + 1).trimmed().toStdString();
    }
    qsizetype length = 0;
    if (auto it = request.headers.find("content-length"); it != request.headers.end()) length = std::stoll(it->second);
    // With the blank line at 34 and a length of 5, the body starts at 38 and 43 bytes are needed.
    if (buffer.size() < end + 4 + length) return false;
    request.body = buffer.mid(end + 4, length);
    return true;
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(std::function<HttpReply(const HttpRequest&)> handler)
    : handler_(std::move(handler)) {
    // No port is given, so the system picks a free one.
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] { accept(); });
}

LoopbackHttpServer::~LoopbackHttpServer() { server_.close(); }

std::string LoopbackHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port()) + path;
}

void LoopbackHttpServer::accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(&server_);
        // Shared with the lambda, so a request split over several reads accumulates.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            HttpRequest request;
            if (!parseRequest(*buffer, request)) return;
            buffer->clear();
            requests_.push_back(request);
            // Grows in step with requests_, before the handler runs, so one index finds both.
            sockets_.emplace_back(socket);
            HttpReply reply = handler_(request);
            if (!reply.hang) answer(requests_.size() - 1, reply);
        });
    }
}

void LoopbackHttpServer::answer(size_t request, const HttpReply& reply) {
    // The QPointer turns null once a disconnected socket is deleted.
    QTcpSocket* socket = request < sockets_.size() ? sockets_[request].data() : nullptr;
    if (!socket) return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " " + reasonPhrase(reply.status) + "\r\n";
    head += "Content-Type: " + QByteArray::fromStdString(reply.contentType) + "\r\n";
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "Connection: close\r\n";
    for (auto& [name, value] : reply.headers)
        head += QByteArray::fromStdString(name) + ": " + QByteArray::fromStdString(value) + "\r\n";
    socket->write(head + "\r\n" + reply.body);
    // Closes only after the pending bytes are written.
    socket->disconnectFromHost();
}

}  // namespace mv::test
