/*
 * Looks up the PNG file for an icon in the installed themes, preferring a directory that suits the
 * wanted size. findIconFile takes the names in order and, for each, walks the theme and its
 * parents, then hicolor, then the pixmaps folder, so an earlier name wins even if a later one has
 * a better size. Parsed themes stay in a cache for the life of the process, so changes on disk
 * after the first lookup of a theme are not seen.
 */
#include "platform/shell/IconTheme.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace shell {

namespace {

const char* const kIconRoots[] = {"/usr/local/share/icons/", "/usr/share/icons/"};
const char* const kPixmaps = "/usr/share/pixmaps/";

enum class DirType { Fixed, Scalable, Threshold };

struct IconDir {
    std::string path;  // relative to the theme
    int size = 0, minSize = 0, maxSize = 0, threshold = 2, scale = 1;
    DirType type = DirType::Threshold;
};

struct Theme {
    std::vector<std::string> roots;  // the folders that hold the theme
    std::vector<IconDir> dirs;
    std::vector<std::string> inherits;
};

bool isFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::stringstream ss(s);
    for (std::string item; std::getline(ss, item, sep);)
        if (!item.empty()) out.push_back(item);
    return out;
}

// index.theme: "[Icon Theme]" with Directories and Inherits, then one group per directory.
Theme readTheme(const std::string& name) {
    Theme theme;
    std::map<std::string, std::map<std::string, std::string>> groups;
    for (const char* root : kIconRoots) {
        std::string folder = std::string(root) + name + "/";
        std::ifstream in(folder + "index.theme");
        if (!in) continue;
        // A root with an index.theme counts as a home of the theme even when its index is not
        // parsed, so icons can come from both roots.
        theme.roots.push_back(folder);
        if (!groups.empty()) continue;  // the first index found describes the theme
        std::string line, group;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line[0] == '#') continue;
            if (line[0] == '[' && line.back() == ']') {
                group = line.substr(1, line.size() - 2);
                continue;
            }
            auto eq = line.find('=');
            if (eq != std::string::npos) groups[group][line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    auto& head = groups["Icon Theme"];
    theme.inherits = split(head["Inherits"], ',');
    for (const std::string& d : split(head["Directories"], ',')) {
        auto& g = groups[d];
        IconDir dir;
        dir.path = d;
        // A missing Size reads as an empty string, which atoi turns into 0, and the test at the
        // end of the loop then drops the directory.
        dir.size = std::atoi(g["Size"].c_str());
        dir.minSize = g.count("MinSize") ? std::atoi(g["MinSize"].c_str()) : dir.size;
        dir.maxSize = g.count("MaxSize") ? std::atoi(g["MaxSize"].c_str()) : dir.size;
        if (g.count("Threshold")) dir.threshold = std::atoi(g["Threshold"].c_str());
        if (g.count("Scale")) dir.scale = std::atoi(g["Scale"].c_str());
        const std::string& type = g["Type"];
        dir.type = type == "Fixed" ? DirType::Fixed : type == "Scalable" ? DirType::Scalable : DirType::Threshold;
        if (dir.size > 0 && dir.scale == 1) theme.dirs.push_back(dir);
    }
    return theme;
}

const Theme& themeNamed(const std::string& name) {
    static std::mutex lock;
    static std::map<std::string, Theme> themes;
    std::lock_guard<std::mutex> guard(lock);
    auto it = themes.find(name);
    if (it == themes.end()) it = themes.emplace(name, readTheme(name)).first;
    // The reference stays valid after the lock is released, because map nodes do not move and
    // entries are not erased or changed. A theme that was not found is cached too, as an empty
    // one.
    return it->second;
}

bool matchesSize(const IconDir& d, int size) {
    switch (d.type) {
        case DirType::Fixed: return d.size == size;
        case DirType::Scalable: return d.minSize <= size && size <= d.maxSize;
        // Size 24 with the default threshold of 2 accepts 22 to 26.
        case DirType::Threshold: return d.size - d.threshold <= size && size <= d.size + d.threshold;
    }
    return false;
}

int sizeDistance(const IconDir& d, int size) {
    switch (d.type) {
        case DirType::Fixed: return std::abs(d.size - size);
        case DirType::Scalable:
            if (size < d.minSize) return d.minSize - size;
            if (size > d.maxSize) return size - d.maxSize;
            return 0;
        case DirType::Threshold:
            if (size < d.size - d.threshold) return d.minSize - size;
            if (size > d.size + d.threshold) return size - d.maxSize;
            return 0;
    }
    return INT_MAX;
}

// Works in two passes: the first directory that matches the size and has the file wins outright;
// failing that, the one at the smallest distance is taken.
std::optional<std::string> inTheme(const Theme& theme, const std::string& icon, int size) {
    const std::string file = icon + ".png";
    for (const IconDir& d : theme.dirs) {
        if (!matchesSize(d, size)) continue;
        for (const std::string& root : theme.roots)
            if (isFile(root + d.path + "/" + file)) return root + d.path + "/" + file;
    }
    std::optional<std::string> closest;
    int best = INT_MAX;
    for (const IconDir& d : theme.dirs) {
        int distance = sizeDistance(d, size);
        // On a tie the directory listed earlier stays, and file checks that could not improve the
        // result are skipped.
        if (distance >= best) continue;
        for (const std::string& root : theme.roots) {
            if (isFile(root + d.path + "/" + file)) {
                closest = root + d.path + "/" + file;
                // best changes only when the file exists, so a nearer directory without this icon
                // does not hide a farther one that has it.
                best = distance;
                break;
            }
        }
    }
    return closest;
}

std::optional<std::string> inThemeChain(const std::string& themeName, const std::string& icon, int size,
                                        std::vector<std::string>& visited) {
    // Ends the recursion when themes inherit from each other in a circle, and keeps a shared
    // parent from being searched twice.
    if (std::find(visited.begin(), visited.end(), themeName) != visited.end()) return std::nullopt;
    visited.push_back(themeName);
    const Theme& theme = themeNamed(themeName);
    if (auto found = inTheme(theme, icon, size)) return found;
    for (const std::string& parent : theme.inherits)
        if (auto found = inThemeChain(parent, icon, size, visited)) return found;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> findIconFile(const std::vector<std::string>& names, int size, const std::string& theme) {
    for (const std::string& icon : names) {
        // The list is new for each name, since the same themes must be searched again. Both calls
        // below share it, so hicolor is not walked twice when the theme already inherits it.
        std::vector<std::string> visited;
        if (auto found = inThemeChain(theme, icon, size, visited)) return found;
        if (auto found = inThemeChain("hicolor", icon, size, visited)) return found;
        if (isFile(kPixmaps + icon + ".png")) return kPixmaps + icon + ".png";
    }
    return std::nullopt;
}

}  // namespace shell
