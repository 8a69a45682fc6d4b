/*
 * Sends a file chooser request to the desktop portal over D-Bus and turns its answer into one
 * outcome and a path. A request has two replies: the method call returns the path of a request
 * object, and that object later emits Response with the user's choice. PortalRequest listens for
 * the signal before it makes the call, and every end, error or answer, goes through finish. The
 * DesktopFileChooser owns the request, so releasing it before the completion has started drops the
 * completion.
 */
#include "platform/ui/files/DesktopFileChooser.h"

#include "platform/foundation/DispatchQueue.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QUrl>
#include <QVariantMap>

#include <atomic>

namespace mv::portal {

// The portal's file filters, a(sa(us)): a name and its rules, each a glob (0) or a MIME type (1).
struct FilterRule {
    // The initial 0 makes a rule a glob unless it is set otherwise; pictureFilters sets 1 for its
    // MIME types.
    uint32_t type = 0;
    QString pattern;
};
struct Filter {
    QString name;
    QList<FilterRule> rules;
};

// The order of the fields is the wire format: the number, then the string, inside one structure.
// The reader below must take them in the same order.
QDBusArgument& operator<<(QDBusArgument& out, const FilterRule& rule) {
    out.beginStructure();
    out << rule.type << rule.pattern;
    out.endStructure();
    return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, FilterRule& rule) {
    in.beginStructure();
    in >> rule.type >> rule.pattern;
    in.endStructure();
    return in;
}
// The nested list is written by Qt's own list operator, which calls the FilterRule operator above
// for each element.
QDBusArgument& operator<<(QDBusArgument& out, const Filter& filter) {
    out.beginStructure();
    out << filter.name << filter.rules;
    out.endStructure();
    return out;
}
const QDBusArgument& operator>>(const QDBusArgument& in, Filter& filter) {
    in.beginStructure();
    in >> filter.name >> filter.rules;
    in.endStructure();
    return in;
}

}  // namespace mv::portal

// Lets QVariant hold these types. It stands outside the namespaces, as the macro requires, and
// ahead of the code that wraps the filters in a variant.
Q_DECLARE_METATYPE(mv::portal::FilterRule)
Q_DECLARE_METATYPE(mv::portal::Filter)

namespace mv {

namespace {

const char* const kService = "org.freedesktop.portal.Desktop";
const char* const kPath = "/org/freedesktop/portal/desktop";
const char* const kFileChooser = "org.freedesktop.portal.FileChooser";
const char* const kRequest = "org.freedesktop.portal.Request";

// The pictures the program reads, by MIME type.
QList<portal::Filter> pictureFilters() {
    portal::Filter pictures{"Pictures", {}};
    // All the types go into one filter as separate rules, so the user sees a single "Pictures"
    // entry that matches any of them.
    for (const char* type : {"image/jpeg", "image/png", "image/gif", "image/bmp", "image/webp"}) pictures.rules.append({1, type});
    return {pictures};
}

}  // namespace

// One request: the call, then the Response signal of the request object it names.
class PortalRequest : public QObject {
    Q_OBJECT

public:
    explicit PortalRequest(DesktopFileChooser::Completion completion)
        : completion_(std::make_shared<DesktopFileChooser::Completion>(std::move(completion))) {}

    // `method` is "OpenFile" or "SaveFile"; `options` are the method's own, the token is added.
    void start(const char* method, const QString& title, QVariantMap options) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Even this early failure goes through finish, which reports from the main queue, so the
        // caller has its chooser back before the completion runs.
        if (!bus.isConnected()) return finish(DesktopFileChooserOutcome::Unavailable, {});
        // Tells Qt D-Bus which operators write these types. The filters travel inside the options
        // map as a variant, and without the registration they could not be marshalled.
        qDBusRegisterMetaType<portal::FilterRule>();
        qDBusRegisterMetaType<QList<portal::FilterRule>>();
        qDBusRegisterMetaType<portal::Filter>();
        qDBusRegisterMetaType<QList<portal::Filter>>();
        // The request object's path follows from our bus name and the token; listening before
        // the call leaves no gap for an early answer.
        static std::atomic<unsigned> requests{0};
        // The counter is shared by all requests of the process, so two choosers open at once get
        // different tokens and do not hear each other's answers.
        const QString token = QString("myveltora%1").arg(++requests);
        // A bus name such as ":1.42" becomes "1_42": the colon goes and dots turn into
        // underscores, the form the portal uses in request paths.
        const QString sender = bus.baseService().mid(1).replace('.', '_');
        listen(QString("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token));

        options.insert("handle_token", token);
        options.insert("modal", true);
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kFileChooser, method);
        call << QString() << title << options;
        // The watcher is a child of this request, and the lambda is tied to it too, so neither
        // outlives it.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
            // Deleted later, because the watcher is still emitting its signal here.
            done->deleteLater();
            QDBusPendingReply<QDBusObjectPath> reply = *done;
            // No portal on the bus, or none with a file chooser.
            if (reply.isError()) return finish(DesktopFileChooserOutcome::Unavailable, {});
            // The returned path has the last word: if it differs from the predicted one, listening
            // moves there.
            if (reply.value().path() != handle_) listen(reply.value().path());
        });
    }

public slots:
    void response(uint code, const QVariantMap& results) {
        // 0: chosen; 1: the user cancelled; 2: the portal could not show its chooser.
        if (code == 1) return finish(DesktopFileChooserOutcome::Cancelled, {});
        if (code != 0) return finish(DesktopFileChooserOutcome::Unavailable, {});
        const QStringList uris = results.value("uris").toStringList();
        const QUrl url = uris.isEmpty() ? QUrl() : QUrl(uris.front());
        // An answer without an address, or with one that is not a local file, counts as cancelled,
        // so Chosen comes with a local path.
        if (!url.isLocalFile()) return finish(DesktopFileChooserOutcome::Cancelled, {});
        finish(DesktopFileChooserOutcome::Chosen, url.toLocalFile().toStdString());
    }

private:
    void listen(const QString& handle) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // One handle is listened to at a time; the old connection is dropped before handle_ is
        // overwritten, since its path is needed to undo it.
        if (!handle_.isEmpty()) bus.disconnect(kService, handle_, kRequest, "Response", this, SLOT(response(uint, QVariantMap)));
        handle_ = handle;
        // The slot's parameter types must match the signal's arguments, a number and a map of
        // variants, and the signature written in SLOT is looked up as text at run time.
        bus.connect(kService, handle_, kRequest, "Response", this, SLOT(response(uint, QVariantMap)));
    }

    void finish(DesktopFileChooserOutcome outcome, std::filesystem::path path) {
        // A failed call and a Response could both arrive; the first one decides and later ones are
        // ignored.
        if (finished_) return;
        finished_ = true;
        QDBusConnection::sessionBus().disconnect(kService, handle_, kRequest, "Response", this, SLOT(response(uint, QVariantMap)));
        // The queued block holds the completion weakly, so a chooser released in the meantime
        // calls nobody. While the call runs, the locked pointer keeps the function alive even if
        // the completion lets go of the chooser.
        std::weak_ptr<DesktopFileChooser::Completion> completion = completion_;
        DispatchQueue::main()->async([completion, outcome, path] {
            if (auto call = completion.lock(); call && *call) (*call)(outcome, path);
        });
    }

    // Shared only so that finish can hand out a weak reference; the request is the lasting owner.
    std::shared_ptr<DesktopFileChooser::Completion> completion_;
    QString handle_;
    bool finished_ = false;
};

std::shared_ptr<DesktopFileChooser> DesktopFileChooser::choosePicture(const std::string& title, Completion completion) {
    // Uses new because the constructor is private, out of reach of make_shared.
    std::shared_ptr<DesktopFileChooser> chooser(new DesktopFileChooser);
    chooser->request_ = std::make_unique<PortalRequest>(std::move(completion));
    chooser->request_->start("OpenFile", QString::fromStdString(title),
                             {{"multiple", false},
                              {"accept_label", QString("Choose")},
                              {"filters", QVariant::fromValue(pictureFilters())}});
    return chooser;
}

std::shared_ptr<DesktopFileChooser> DesktopFileChooser::chooseSaveLocation(const std::string& title,
                                                                           const std::filesystem::path& folder,
                                                                           const std::string& name, Completion completion) {
    std::shared_ptr<DesktopFileChooser> chooser(new DesktopFileChooser);
    chooser->request_ = std::make_unique<PortalRequest>(std::move(completion));
    // The folder goes as bytes ending in a zero, as file names are on the system.
    QByteArray folderBytes = QByteArray::fromStdString(folder.string());
    // append adds the zero to the array's contents, so it is sent as one of the bytes.
    folderBytes.append('\0');
    chooser->request_->start("SaveFile", QString::fromStdString(title),
                             {{"accept_label", QString("Save")},
                              {"current_name", QString::fromStdString(name)},
                              {"current_folder", folderBytes}});
    return chooser;
}

// Defined here, where PortalRequest is a complete type, as the unique_ptr needs to delete it.
DesktopFileChooser::~DesktopFileChooser() = default;

}  // namespace mv

#include "DesktopFileChooser.moc"
