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
// objects per document. The names stay where they are for the life of the process, and each
// thread also keeps the ones it has used, so that naming an object takes no lock. Kept by the
// class's type record, found by its address: a class with two records (there is one per class
// in this program) would only be demangled twice.
const std::string& classNameOf(const ZVModelObject& object) {
    const std::type_info* type = &typeid(object);
    thread_local std::unordered_map<const std::type_info*, const std::string*> used;
    if (auto it = used.find(type); it != used.end()) return *it->second;

    static std::mutex mutex;
    static std::unordered_map<const std::type_info*, std::string> names;
    std::lock_guard<std::mutex> guard(mutex);
    auto it = names.find(type);
    if (it == names.end()) {
        const char* mangled = type->name();
        int status = 0;
        std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                         std::free);
        std::string name = status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
        it = names.emplace(type, std::move(name)).first;
    }
    used.emplace(type, &it->second);
    return it->second;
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
