#include "Model/ZVModelObject.h"

#include <cxxabi.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <unordered_map>


namespace {

// The class name of an object, demangled once per class: the readers log thousands of model
// objects per document. The names stay where they are for the life of the process. Kept by the
// class's type record, found by its address: a class with two records (there is one per class
// in this program) would only be demangled twice.
const std::string& classNameOf(const ZVModelObject& object) {
    static std::mutex mutex;
    static std::unordered_map<const std::type_info*, std::string> names;
    const std::type_info* type = &typeid(object);
    std::lock_guard<std::mutex> guard(mutex);
    auto it = names.find(type);
    if (it != names.end()) return it->second;
    const char* mangled = type->name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
    return names.emplace(type, std::move(name)).first->second;
}

}  // namespace

std::string ZVModelObject::className() const {
    return classNameOf(*this);
}

std::string ZVModelObject::description() const {
    // The address as "%p" writes it, made without a formatted print.
    char address[2 + 2 * sizeof(uintptr_t)] = {'0', 'x'};
    auto [end, ec] = std::to_chars(address + 2, address + sizeof address, reinterpret_cast<uintptr_t>(this), 16);
    const std::string& name = classNameOf(*this);
    std::string text;
    text.reserve(name.size() + static_cast<size_t>(end - address) + 4);
    text.append("<").append(name).append(": ").append(address, end).append(">");
    return text;
}
