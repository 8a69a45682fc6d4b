/*
 * Keeps the set of connected ports in step with what the system offers, and reports the
 * differences. Construction, a change in a watched folder and a direct call all lead to a rescan,
 * which takes a fresh snapshot and compares it with the held map by source. A hang-up comes in
 * from a session instead: its source is marked dead first, so that the next rescan does not
 * connect it again. Both paths end in disconnect, which updates the state before it tells anyone.
 */
#include "platform/accessory/AccessoryManager.h"

#include <cstdlib>
#include <sstream>

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

#include "platform/accessory/AccessoryDescriptionFile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace mv {

namespace {

constexpr const char* kSerialPortPrefixes[] = {"rfcomm", "ttyUSB", "ttyACM"};

std::vector<std::string> splitEnvironment(const char* name, char separator) {
    std::vector<std::string> parts;
    const char* value = std::getenv(name);
    if (value == nullptr) return parts;
    std::stringstream in(value);
    for (std::string part; std::getline(in, part, separator);)
        if (!part.empty()) parts.push_back(part);
    return parts;
}

// A device node carries no identity, so its file name serves as the name: "/dev/ttyUSB0" becomes
// "ttyUSB0". The other identity fields stay empty.
AccessoryDescription barePort(const std::filesystem::path& path) {
    AccessoryDescription description;
    description.portPath = path.string();
    description.name = path.filename().string();
    description.protocolStrings = splitEnvironment("MV_SERIAL_PORT_PROTOCOLS", ',');
    return description;
}

void post(const char* name, const std::shared_ptr<Accessory>& accessory) {
    Notification notification;
    notification.name = name;
    notification.userObjects.emplace(kAccessoryKey, accessory);
    NotificationCenter::defaultCenter().postNotification(notification);
}

}  // namespace

AccessoryManager& AccessoryManager::sharedAccessoryManager() {
    static AccessoryManager* manager = new AccessoryManager;  // lives to the end of the process
    return *manager;
}

AccessoryManager::AccessoryManager() {
    RunLoop::ensureApplication();
    // Watching starts before the first scan, so a port that appears between the two still causes a
    // rescan. That first scan posts nothing, as nobody can have registered yet; ports already
    // present are found through connectedAccessories().
    watch();
    rescan();
}

void AccessoryManager::watch() {
    const std::filesystem::path folder = accessoryDescriptionDirectory();
    std::error_code ignored;
    // The folder has to exist before it is added, because QFileSystemWatcher does not take a path
    // that is missing.
    std::filesystem::create_directories(folder, ignored);
    watcher_ = new QFileSystemWatcher;
    watcher_->addPath(QString::fromStdString(folder.string()));
    watcher_->addPath(QStringLiteral("/dev"));
    QObject::connect(watcher_, &QFileSystemWatcher::directoryChanged, watcher_, [this] { rescan(); });
}

std::vector<std::shared_ptr<Accessory>> AccessoryManager::connectedAccessories() {
    std::vector<std::shared_ptr<Accessory>> list;
    for (const auto& [source, accessory] : connected_) list.push_back(accessory);
    return list;
}

void AccessoryManager::registerForLocalNotifications() { ++registrations_; }

void AccessoryManager::unregisterForLocalNotifications() {
    // Stopping at zero keeps a surplus call from cancelling a later registration.
    if (registrations_ > 0) --registrations_;
}

std::map<std::string, AccessoryManager::Found> AccessoryManager::findPorts() const {
    std::map<std::string, Found> found;
    std::error_code error;
    // With the error code passed, a folder that cannot be opened gives an empty loop instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(accessoryDescriptionDirectory(), error)) {
        if (entry.path().extension() != kAccessoryDescriptionExtension) continue;
        auto description = readAccessoryDescription(entry.path());
        std::error_code missing;
        // An offer whose port is gone is stale (its program ended without taking it back).
        if (!description || !std::filesystem::exists(description->portPath, missing)) continue;
        // The key is the description file, not the port. The write time tells a rewritten offer
        // from the one that hung up.
        found[entry.path().string()] = {*description, entry.last_write_time(missing)};
    }
    // Bare ports are keyed by their own path and get a default stamp. A port named here and also
    // found in /dev under the same path is therefore one entry.
    for (const std::string& path : splitEnvironment("MV_ACCESSORY_PORTS", ':'))
        if (std::filesystem::exists(path, error)) found[path] = {barePort(path), {}};
    for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
        const std::string name = entry.path().filename().string();
        // Searching back from position 0 tests only the start of the name: "ttyUSB0" matches,
        // "xttyUSB0" does not.
        for (const char* prefix : kSerialPortPrefixes)
            if (name.rfind(prefix, 0) == 0) found[entry.path().string()] = {barePort(entry.path()), {}};
    }
    return found;
}

void AccessoryManager::rescan() {
    const auto found = findPorts();
    // A dead source is forgotten once its offer is missing from a scan or its stamp differs. A
    // bare port's stamp is the same each time, so it stays dead until a scan finds its node gone.
    std::erase_if(dead_, [&](const auto& entry) {
        const auto it = found.find(entry.first);
        return it == found.end() || it->second.stamp != entry.second;
    });
    // Collected first, because disconnect erases from the map this loop walks. The copies also
    // keep the accessories alive while their delegates are told.
    std::vector<std::shared_ptr<Accessory>> gone;
    for (const auto& [source, accessory] : connected_) {
        const auto it = found.find(source);
        if (it == found.end() || it->second.description != accessory->description()) gone.push_back(accessory);
    }
    for (const auto& accessory : gone) disconnect(accessory);
    // Runs after the disconnects, so a source whose description changed has left the map and is
    // connected again in the same pass, with a new ID.
    for (const auto& [source, port] : found) {
        if (connected_.contains(source) || dead_.contains(source)) continue;
        auto accessory = std::make_shared<Accessory>(nextConnectionID_++, port.description);
        // Stored before the notification, so an observer that asks for the connected accessories
        // finds the new one.
        connected_[source] = accessory;
        if (registrations_ > 0) post(kAccessoryDidConnectNotification, accessory);
    }
}

void AccessoryManager::accessoryDidHangUp(const std::shared_ptr<Accessory>& accessory) {
    // An accessory that has already left the map matches nothing here, and disconnect then returns
    // early, so a repeated hang-up has no effect.
    for (const auto& [source, held] : connected_) {
        if (held != accessory) continue;
        // Until its offer changes or goes away, a port that hung up is not taken up again.
        const auto found = findPorts();
        const auto it = found.find(source);
        dead_[source] = it == found.end() ? std::filesystem::file_time_type{} : it->second.stamp;
        break;
    }
    disconnect(accessory);
}

void AccessoryManager::disconnect(const std::shared_ptr<Accessory>& accessory) {
    // The erase doubles as the check that the accessory is still held, so its end is reported
    // once.
    if (std::erase_if(connected_, [&](const auto& entry) { return entry.second == accessory; }) == 0) return;
    accessory->connected_ = false;
    // The delegate is told whether or not anyone registered; registrations govern just the
    // notification.
    if (auto delegate = accessory->delegate()) delegate->accessoryDidDisconnect(*accessory);
    if (registrations_ > 0) post(kAccessoryDidDisconnectNotification, accessory);
}

}  // namespace mv
