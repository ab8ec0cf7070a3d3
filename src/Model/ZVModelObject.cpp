#include "Model/ZVModelObject.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>


std::string ZVModelObject::className() const {
    // Demangled once per class: the readers log thousands of model objects per document.
    static std::mutex mutex;
    static std::unordered_map<std::type_index, std::string> names;
    std::type_index type(typeid(*this));
    std::lock_guard<std::mutex> guard(mutex);
    auto it = names.find(type);
    if (it != names.end()) return it->second;
    const char* mangled = typeid(*this).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
    names.emplace(type, name);
    return name;
}

std::string ZVModelObject::description() const {
    char address[32];
    int length = std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    std::string name = className();
    std::string text;
    text.reserve(name.size() + static_cast<size_t>(length) + 4);
    text.append("<").append(name).append(": ").append(address, static_cast<size_t>(length)).append(">");
    return text;
}
