/*
 * Finds the documents folder through Qt, falling back on the home folder.
 */
#include "platform/foundation/DesktopFolders.h"

#include <QDir>
#include <QStandardPaths>

#include <system_error>

namespace mv {

std::filesystem::path desktopDocumentsDirectory() {
    const std::filesystem::path folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
    std::error_code failure;
    // A folder that already exists leaves the error code clear, so it is returned.
    if (!folder.empty()) std::filesystem::create_directories(folder, failure);
    if (folder.empty() || failure) return QDir::homePath().toStdString();
    return folder;
}

}  // namespace mv
