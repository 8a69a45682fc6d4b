#pragma once
// Objects that keyed archives can hold. A class writes its values under string keys in
// encodeWithCoder and reads them back in initWithCoder, which the unarchiver calls on a fresh
// object made by the factory registered under the class's archived name. Making the object
// before reading it lets archives hold cycles.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

class KeyedArchiver;
class KeyedUnarchiver;

class Coding {
public:
    virtual ~Coding() = default;
    // The class name written to archives ("CLUserLibrary").
    virtual std::string classNameForArchiver() const = 0;
    virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
    virtual void initWithCoder(KeyedUnarchiver& coder) = 0;
};

using CodingFactory = std::function<std::shared_ptr<Coding>()>;

// Makes objects archived under `className` decodable. `superclasses` are the names archives
// list after the class's own, the most general last. Only registered classes are ever decoded,
// which keeps archives from outside to the classes the program expects. Any thread.
void registerCodingClass(std::string className, CodingFactory factory,
                         std::vector<std::string> superclasses = {"NSObject"});

template <typename T>
void registerCodingClass(std::string className, std::vector<std::string> superclasses = {"NSObject"}) {
    registerCodingClass(std::move(className), [] { return std::make_shared<T>(); }, std::move(superclasses));
}

// Decodes objects archived under `archivedName` as the registered class `className`, for
// archives written under an older name (the platform's setClass:forClassName:).
void setClassForClassName(std::string className, std::string archivedName);

namespace coding_registry {
// The factory for an archived name (after the renames above), if registered.
CodingFactory factoryFor(std::string_view archivedName);
// The class name followed by its registered superclasses.
std::vector<std::string> classChain(const std::string& className);
}  // namespace coding_registry

}  // namespace mv
