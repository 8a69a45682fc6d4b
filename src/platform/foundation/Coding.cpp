/*
 * Keeps two maps behind one mutex: class names to factories and superclasses, and archived names
 * to the classes that replace them. Registrations and renames may come in any order, since names
 * are resolved only at lookup; a later entry replaces an earlier one under the same name. Lookups
 * return copies, so factories run outside the lock.
 */
#include "platform/foundation/Coding.h"

#include <map>
#include <mutex>

namespace mv {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::pair<CodingFactory, std::vector<std::string>>, std::less<>> classes;
    std::map<std::string, std::string, std::less<>> renames;
};

Registry& registry() {
    // Never destroyed, so code running during static destruction can still use it.
    static auto* r = new Registry();
    return *r;
}

}  // namespace

void registerCodingClass(std::string className, CodingFactory factory, std::vector<std::string> superclasses) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.classes.insert_or_assign(std::move(className), std::make_pair(std::move(factory), std::move(superclasses)));
}

void setClassForClassName(std::string className, std::string archivedName) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.renames.insert_or_assign(std::move(archivedName), std::move(className));
}

CodingFactory coding_registry::factoryFor(std::string_view archivedName) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Renames are followed one step only: with A to B and B to C, A gets B's factory.
    if (auto renamed = r.renames.find(archivedName); renamed != r.renames.end()) archivedName = renamed->second;
    auto it = r.classes.find(archivedName);
    return it != r.classes.end() ? it->second.first : CodingFactory();
}

std::vector<std::string> coding_registry::classChain(const std::string& className) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<std::string> chain{className};
    auto it = r.classes.find(className);
    const std::vector<std::string> supers = it != r.classes.end() ? it->second.second : std::vector<std::string>{"NSObject"};
    chain.insert(chain.end(), supers.begin(), supers.end());
    return chain;
}

}  // namespace mv
