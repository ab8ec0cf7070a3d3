#include <iostream>

#include "Machine.h"
#include "ToolRegistry.h"

namespace {

const nlohmann::json* findUser(const nlohmann::json& m, const std::string& name) {
    if (!m.contains("users") || !m["users"].is_array()) return nullptr;
    for (const auto& user : m["users"])
        if (user.is_object() && user.value("name", std::string()) == name) return &user;
    return nullptr;
}

// id -Gn [USER] (group names), id -un (user name), id -u [USER] (user id).
int idMain(const std::vector<std::string>& args) {
    nlohmann::json m = simmac::machine();
    std::string option;
    std::string name = simmac::loggedInUser();
    for (const auto& a : args) {
        if (!a.empty() && a[0] == '-')
            option += a.substr(1);
        else
            name = a;
    }
    const nlohmann::json* user = findUser(m, name);
    if (!user) {
        std::cerr << "id: " << name << ": no such user\n";
        return 1;
    }
    if (option == "Gn" || option == "nG") {
        std::string line;
        if (user->contains("groups") && (*user)["groups"].is_array())
            for (const auto& g : (*user)["groups"])
                if (g.is_string()) line += (line.empty() ? "" : " ") + g.get<std::string>();
        std::cout << line << "\n";
        return 0;
    }
    if (option == "un" || option == "nu") {
        std::cout << name << "\n";
        return 0;
    }
    if (option == "u") {
        std::cout << user->value("uid", 501) << "\n";
        return 0;
    }
    std::cerr << "usage: id [-Gn | -un | -u] [user]\n";
    return 1;
}

}  // namespace

SIMMAC_TOOL("id", idMain);
