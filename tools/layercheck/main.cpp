// layercheck ROOT LAYERS [TARGETS]: holds the sources under ROOT to the layer map LAYERS.
//
// A row of the map that lies inside another row's folder may not sit above that folder's layer.
// Every #include "..." under src/, tools/, bench/ and tests/ must reach a header of its own
// folder or of a folder the map lets it include; outside src/platform only the files the map
// names, and docs/architecture.md gives a reason for, include Qt headers; each dependency
// between the project's targets listed in TARGETS (lines "target<TAB>folder<TAB>dependency<TAB>
// folder", written by CMake) must follow the map. The sections of docs/architecture.md that name
// a folder follow the map's rows, turning back at most twice.
// Each fault is printed as "file:line: ..." and makes the status 1.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct LayerMap {
    std::vector<std::string> order;                          // folders, bottom layer first
    std::map<std::string, std::vector<std::string>> direct;  // folder -> folders it names
    std::map<std::string, std::set<std::string>> reach;      // folder -> all it may include
    std::set<std::string> everything;                        // folders with "*"
    std::set<std::string> qtFiles;
};

int faults = 0;

void fault(const std::string& where, const std::string& what) {
    std::cerr << where << ": " << what << '\n';
    ++faults;
}

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

LayerMap readMap(const fs::path& file) {
    LayerMap map;
    std::ifstream in(file);
    if (!in) {
        fault(file.string(), "cannot read the layer map");
        return map;
    }
    const std::string name = file.string();
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string where = name + ":" + std::to_string(number);
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        if (words(line).empty()) continue;
        const auto colon = line.find(':');
        const auto key = colon == std::string::npos ? std::vector<std::string>{} : words(line.substr(0, colon));
        if (key.size() != 1) {
            fault(where, "expected \"FOLDER: FOLDER ...\"");
            continue;
        }
        const auto values = words(line.substr(colon + 1));
        if (key[0] == "Qt") {
            map.qtFiles.insert(values.begin(), values.end());
            continue;
        }
        const std::string& folder = key[0];
        if (map.direct.count(folder) != 0) {
            fault(where, "\"" + folder + "\" has a row already");
            continue;
        }
        std::set<std::string> reach;
        for (const auto& v : values) {
            if (v == "*") {
                map.everything.insert(folder);
            } else if (map.direct.count(v) == 0) {
                // Rows above only: this keeps the map free of cycles and every arrow pointing down.
                fault(where, "\"" + v + "\" is not a row above \"" + folder + "\"");
            } else {
                reach.insert(v);
                reach.insert(map.reach[v].begin(), map.reach[v].end());
            }
        }
        map.order.push_back(folder);
        map.direct[folder] = values;
        map.reach[folder] = std::move(reach);
    }
    return map;
}

bool within(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() ? path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/'
                                       : path == folder;
}

// The longest folder of the map holding `path` (relative to the root), or "" for none.
std::string folderOf(const LayerMap& map, const std::string& path) {
    std::string best;
    for (const auto& folder : map.order) {
        if (folder.size() > best.size() && within(path, folder)) best = folder;
    }
    return best;
}

// A row inside another row's folder sits in its parent's layer or below: it reaches no row outside
// the parent that itself reaches the parent, or the folder tree and the map would disagree.
void checkNesting(const LayerMap& map, const std::string& name) {
    for (const auto& child : map.order) {
        std::string parent;
        for (const auto& folder : map.order) {
            if (folder != child && folder.size() > parent.size() && within(child, folder)) parent = folder;
        }
        if (parent.empty()) continue;
        for (const auto& reached : map.reach.at(child)) {
            if (!within(reached, parent) && map.reach.at(reached).count(parent) != 0) {
                fault(name, "\"" + child + "\" sits above its parent \"" + parent + "\": it reaches \"" + reached +
                                "\", which reaches \"" + parent + "\"");
                break;
            }
        }
    }
}

bool allowed(const LayerMap& map, const std::string& from, const std::string& to) {
    if (from == to || map.everything.count(from) != 0) return true;
    const auto it = map.reach.find(from);
    return it != map.reach.end() && it->second.count(to) != 0;
}

bool isSource(const fs::path& p) {
    static const std::set<std::string> kinds{".h", ".hpp", ".cpp", ".cc", ".c", ".inc"};
    return kinds.count(p.extension().string()) != 0;
}

// Where the compiler finds a quoted include: beside the file, then the include roots.
std::string resolve(const fs::path& root, const fs::path& file, const std::string& include) {
    const std::vector<fs::path> bases{file.parent_path(), root / "src", root / "tools", root / "tests/support"};
    for (const auto& base : bases) {
        std::error_code ec;
        const fs::path candidate = (base / include).lexically_normal();
        if (fs::is_regular_file(candidate, ec)) return candidate.lexically_relative(root).generic_string();
    }
    return "";
}

// The name of an `#include "name"` (quoted) or `#include <name>` line; false for other lines.
bool includedName(const std::string& line, bool& quoted, std::string& name) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return false;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return false;
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || (line[i] != '"' && line[i] != '<')) return false;
    quoted = line[i] == '"';
    const size_t end = line.find(quoted ? '"' : '>', i + 1);
    if (end == std::string::npos || end == i + 1) return false;
    name = line.substr(i + 1, end - i - 1);
    return true;
}

void checkFile(const LayerMap& map, const fs::path& root, const fs::path& file) {
    const std::string relative = file.lexically_relative(root).generic_string();
    const std::string from = folderOf(map, relative);
    if (from.empty()) {
        fault(relative, "its folder has no row in the layer map");
        return;
    }
    const bool qtChecked = within(relative, "src") && !within(relative, "src/platform") && map.qtFiles.count(relative) == 0;
    std::ifstream in(file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.find("include") == std::string::npos) continue;
        const std::string where = relative + ":" + std::to_string(number);
        bool quoted = false;
        std::string name;
        if (!includedName(line, quoted, name)) continue;
        // The meta-object code CMake's moc step makes for this very source (Q_OBJECT in a .cpp).
        if (quoted && name == file.stem().string() + ".moc") continue;
        if (quoted) {
            const std::string target = resolve(root, file, name);
            if (target.empty()) {
                // Programs and tests add include folders of their own; they may include anything.
                if (map.everything.count(from) != 0) continue;
                fault(where, "\"" + name + "\" is not a file of the project");
                continue;
            }
            const std::string to = folderOf(map, target);
            if (!allowed(map, from, to)) {
                fault(where, "includes \"" + name + "\" of " + (to.empty() ? "a folder off the map" : to) +
                                 ", which " + from + " may not include");
            }
        } else if (qtChecked && name[0] == 'Q') {
            fault(where, "includes the Qt header <" + name + "> outside src/platform");
        }
    }
}

// Each file allowed Qt headers outside the platform layer is named where docs/architecture.md
// gives the reason.
void checkQtReasons(const LayerMap& map, const fs::path& root) {
    std::ifstream in(root / "docs/architecture.md");
    const std::string docs((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto& file : map.qtFiles) {
        if (docs.find(fs::path(file).stem().string()) == std::string::npos)
            fault("docs/architecture.md", "gives no reason why " + file + " includes Qt headers");
    }
}

// The sections of docs/architecture.md whose heading names a folder of the map follow the map's
// rows from the bottom up, so the document reads as the map does; a section may turn back to a
// lower row at most twice (a topic that spans layers).
void checkSectionOrder(const LayerMap& map, const fs::path& root) {
    const fs::path file = root / "docs/architecture.md";
    std::ifstream in(file);
    const std::string name = file.lexically_relative(root).string();
    int turnsBack = 0;
    std::size_t last = 0;
    std::string lastFolder;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.rfind("## ", 0) != 0) continue;
        std::string folder;
        for (std::size_t open = line.find('`'); open != std::string::npos && folder.empty();) {
            const std::size_t close = line.find('`', open + 1);
            if (close == std::string::npos) break;
            const std::string named = line.substr(open + 1, close - open - 1);
            for (const auto& row : map.order) {
                const bool inside = named == row || named.rfind(row + "/", 0) == 0;
                if (inside && row.size() > folder.size()) folder = row;
            }
            open = line.find('`', close + 1);
        }
        if (folder.empty()) continue;
        const auto index = static_cast<std::size_t>(
            std::find(map.order.begin(), map.order.end(), folder) - map.order.begin());
        if (!lastFolder.empty() && index < last && ++turnsBack > 2) {
            fault(name + ":" + std::to_string(number),
                  "the section of \"" + folder + "\" comes after \"" + lastFolder +
                      "\": a third turn back against the order of the map's rows");
        }
        last = index;
        lastFolder = folder;
    }
}

void checkTargets(const LayerMap& map, const fs::path& file) {
    std::ifstream in(file);
    if (!in) {
        fault(file.string(), "cannot read the targets' dependencies");
        return;
    }
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string target, folder, dependency, dependencyFolder;
        if (!std::getline(fields, target, '\t') || !std::getline(fields, folder, '\t') ||
            !std::getline(fields, dependency, '\t') || !std::getline(fields, dependencyFolder, '\t'))
            continue;
        const std::string from = folderOf(map, folder);
        const std::string to = folderOf(map, dependencyFolder);
        const std::string where = folder + "/CMakeLists.txt";
        if (from.empty()) {
            fault(where, "target " + target + ": its folder has no row in the layer map");
        } else if (!allowed(map, from, to)) {
            fault(where, "target " + target + " (" + from + ") links " + dependency + " (" +
                             (to.empty() ? dependencyFolder : to) + "), which the layer map does not allow");
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::cerr << "usage: layercheck ROOT LAYERS [TARGETS]\n";
        return 2;
    }
    const fs::path root = fs::absolute(argv[1]).lexically_normal();
    const LayerMap map = readMap(argv[2]);
    if (faults == 0) checkNesting(map, argv[2]);
    if (faults != 0) return 1;
    for (const char* top : {"src", "tools", "bench", "tests"}) {
        std::error_code ec;
        std::vector<fs::path> files;
        for (fs::recursive_directory_iterator it(root / top, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->is_regular_file() && isSource(it->path())) files.push_back(it->path());
        }
        std::sort(files.begin(), files.end());
        for (const auto& f : files) checkFile(map, root, f);
    }
    checkQtReasons(map, root);
    checkSectionOrder(map, root);
    if (argc == 4) checkTargets(map, argv[3]);
    if (faults != 0) {
        std::cerr << faults << " layer fault(s); the map is cmake/layers.txt\n";
        return 1;
    }
    std::cout << "layers: every include and target dependency follows the map\n";
    return 0;
}
