// The keyring through qtkeychain and libsecret: the module "keychain" (KeychainModule.h).
#include "platform/foundation/Module.h"
#include "platform/keychain/KeychainModule.h"
#include "platform/keychain/KeychainSchema.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace mv {

namespace {

// Folds qtkeychain's errors into the statuses of Keychain.h. The switch has no default: the last
// two cases, and a value it does not list, reach the return below it.
OSStatus statusForJobError(QKeychain::Error error) {
    switch (error) {
        case QKeychain::NoError: return errSecSuccess;
        case QKeychain::EntryNotFound: return errSecItemNotFound;
        case QKeychain::AccessDenied:
        case QKeychain::AccessDeniedByUser: return errSecAuthFailed;
        case QKeychain::NoBackendAvailable:
        case QKeychain::OtherError: return errSecNotAvailable;
        case QKeychain::CouldNotDeleteEntry:
        case QKeychain::NotImplemented: break;
    }
    return errSecInternalComponent;
}

// Runs a qtkeychain job to its end, or gives up after the time-out (the job then ends unheard).
// The program has made the application object before calling.
OSStatus runJob(QKeychain::Job* job) {
    // The job must outlive its finished signal, since error() is read after the loop ends.
    job->setAutoDelete(false);
    // The nested loop also delivers the program's other events, so the caller's code can be
    // entered again while a job runs.
    QEventLoop loop;
    bool done = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    // 5.0 seconds become 5000 ms. The loop is the timer's context, so a timer still pending when
    // this function returns dies with it.
    QTimer::singleShot(std::chrono::milliseconds(int(kKeychainTimeout * 1000)), &loop, &QEventLoop::quit);
    job->start();
    // A quit() before exec() has no effect, so a job that finished inside start() must not enter
    // the loop: it would sit there until the time-out.
    if (!done) loop.exec();
    if (!done) {
        // Drops every listener, this function's and a caller's own, because their lambdas refer to
        // locals that are gone once the callers return. The job then deletes itself when it ends.
        job->disconnect();
        job->setAutoDelete(true);
        return errSecNotAvailable;
    }
    const OSStatus status = statusForJobError(job->error());
    delete job;
    return status;
}

// Runs a blocking libsecret call on a thread of its own and cancels it at the time-out.
template <typename Call>
OSStatus runBounded(Call call) {
    // Shared with the task, so the worker and the time-out branch below use the same object.
    auto cancellable = std::shared_ptr<GCancellable>(g_cancellable_new(), g_object_unref);
    std::packaged_task<OSStatus()> task([call, cancellable] { return call(cancellable.get()); });
    auto result = task.get_future();
    std::thread worker(std::move(task));
    // Blocks the calling thread without handling events, unlike runJob.
    if (result.wait_for(std::chrono::duration<double>(kKeychainTimeout)) != std::future_status::ready) {
        g_cancellable_cancel(cancellable.get());
        // A std::thread must be joined before it is destroyed, and the call may still be using
        // pointers to the caller's variables. The wait ends when the cancelled call returns; its
        // result is dropped.
        worker.join();
        return errSecNotAvailable;
    }
    worker.join();
    return result.get();
}

// Takes ownership of the error and frees it, so the caller must not use it afterwards. Any
// libsecret error counts as a keyring that is not available.
OSStatus statusForGError(GError* error) {
    if (!error) return errSecSuccess;
    g_error_free(error);
    return errSecNotAvailable;
}

// The label of the first item of the service and account, through libsecret without its secret.
OSStatus findItem(std::string_view service, std::string_view account, std::string* label) {
    // libsecret takes C strings, and a string_view need not end in a zero byte.
    const std::string server(service), user(account);
    // label is a plain pointer into the caller's frame; it stays valid because runBounded joins
    // the worker on both of its paths. It may be null when only the item's existence matters.
    return runBounded([server, user, label](GCancellable* cancellable) {
        GError* error = nullptr;
        GHashTable* attributes = secret_attributes_build(keychainItemSchema(), "server", server.c_str(), "user",
                                                         user.c_str(), nullptr);
        // SECRET_SEARCH_NONE asks for neither all matches nor their secrets, and does not unlock
        // anything.
        GList* items = secret_service_search_sync(nullptr, keychainItemSchema(), attributes, SECRET_SEARCH_NONE,
                                                  cancellable, &error);
        g_hash_table_unref(attributes);
        if (error) return statusForGError(error);
        // An empty result without an error is a normal answer: no such item.
        OSStatus status = errSecItemNotFound;
        if (items) {
            gchar* text = secret_item_get_label(SECRET_ITEM(items->data));
            if (label) *label = text ? text : "";
            g_free(text);
            status = errSecSuccess;
        }
        g_list_free_full(items, g_object_unref);
        return status;
    });
}

// Creates the item or replaces its data, whichever applies. Callers that must tell the two apart
// look with findItem first.
OSStatus writeData(std::string_view service, std::string_view account, std::string_view data) {
    auto* job = new QKeychain::WritePasswordJob(QString::fromUtf8(service.data(), qsizetype(service.size())));
    job->setKey(QString::fromUtf8(account.data(), qsizetype(account.size())));
    // Passed as bytes, not text, so zero bytes and data that is not UTF-8 are kept as they are.
    job->setBinaryData(QByteArray(data.data(), qsizetype(data.size())));
    return runJob(job);
}

class KeychainStore final : public KeychainModule {
public:
    OSStatus copyMatching(std::string_view service, std::string_view account, bool returnData, KeychainItem* item) override;
    OSStatus add(std::string_view service, std::string_view account, std::string_view data) override;
    OSStatus update(std::string_view service, std::string_view account, std::string_view data) override;
    OSStatus deleteItem(std::string_view service, std::string_view account) override;
    OSStatus deleteService(std::string_view service) override;
};

}  // namespace

// Looks the item up through libsecret for its label, then reads the secret through qtkeychain only
// if asked. Each step has its own time-out, so a slow keyring can take about 5 + 5 seconds.
OSStatus KeychainStore::copyMatching(std::string_view service, std::string_view account, bool returnData,
                                     KeychainItem* item) {
    std::string label;
    OSStatus status = findItem(service, account, &label);
    // A failed look-up ends here too, so no read job starts for an item that was not found. A null
    // item makes this a mere test for existence.
    if (status != errSecSuccess || !returnData) {
        if (status == errSecSuccess && item) *item = {std::string(service), std::string(account), label, std::nullopt};
        return status;
    }
    auto* job = new QKeychain::ReadPasswordJob(QString::fromUtf8(service.data(), qsizetype(service.size())));
    job->setKey(QString::fromUtf8(account.data(), qsizetype(account.size())));
    job->setAutoDelete(false);
    // runJob deletes a finished job; read the data inside its lifetime by connecting first.
    std::string data;
    // Connected before runJob adds its own listener, so the data is copied before the loop is told
    // to quit.
    QObject::connect(job, &QKeychain::Job::finished, [&data, job] { data = job->binaryData().toStdString(); });
    status = runJob(job);
    if (status == errSecSuccess && item) *item = {std::string(service), std::string(account), label, data};
    return status;
}

// The write would silently replace an existing item, so the look-up is what produces
// errSecDuplicateItem.
OSStatus KeychainStore::add(std::string_view service, std::string_view account, std::string_view data) {
    const OSStatus found = findItem(service, account, nullptr);
    if (found == errSecSuccess) return errSecDuplicateItem;
    // Only a definite "not found" allows the write; after a time-out or an error an item might
    // exist and be overwritten.
    if (found != errSecItemNotFound) return found;
    return writeData(service, account, data);
}

// The reverse condition of add: the write would create a missing item, so it runs only after one
// was found.
OSStatus KeychainStore::update(std::string_view service, std::string_view account, std::string_view data) {
    const OSStatus found = findItem(service, account, nullptr);
    if (found != errSecSuccess) return found;
    return writeData(service, account, data);
}

OSStatus KeychainStore::deleteItem(std::string_view service, std::string_view account) {
    const OSStatus found = findItem(service, account, nullptr);
    if (found != errSecSuccess) return found;
    auto* job = new QKeychain::DeletePasswordJob(QString::fromUtf8(service.data(), qsizetype(service.size())));
    job->setKey(QString::fromUtf8(account.data(), qsizetype(account.size())));
    return runJob(job);
}

// Works in a single libsecret call, without findItem.
OSStatus KeychainStore::deleteService(std::string_view service) {
    const std::string server(service);
    return runBounded([server](GCancellable* cancellable) {
        GError* error = nullptr;
        // Leaving out "user" makes the match cover each account of the service. The result is
        // false when nothing matched, which is not an error to libsecret.
        const gboolean removed =
            secret_password_clear_sync(keychainItemSchema(), cancellable, &error, "server", server.c_str(), nullptr);
        if (error) return statusForGError(error);
        return removed ? errSecSuccess : errSecItemNotFound;
    });
}

}  // namespace mv

MV_MODULE_INTERFACE(mv::KeychainModule, mv::KeychainStore)
