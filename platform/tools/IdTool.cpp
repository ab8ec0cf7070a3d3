/*
 * Answers id queries for group names, user name and user id from the user list in the machine's
 * JSON. The options are joined into one string, the user is looked up by name, and the option then
 * decides what is printed. A privileged run that names no user gets fixed root answers without a
 * lookup.
 */
#include <iostream>
#include <optional>

#include "Machine.h"
#include "ToolRegistry.h"

namespace {

// The result points into m, so m must outlive it and stay unchanged while it is in use.
const nlohmann::json* findUser(const nlohmann::json& m, const std::string& name) {
    if (!m.contains("users") || !m["users"].is_array()) return nullptr;
    for (const auto& user : m["users"])
        if (user.is_object() && user.value("name", std::string()) == name) return &user;
    return nullptr;
}

// id -Gn [USER] (group names), id -un [USER] (user name), id -u [USER] (user id). Without a user,
// a privileged run is root.
int idMain(const std::vector<std::string>& args) {
    nlohmann::json m = simmac::machine();
    std::string option;
    std::optional<std::string> named;
    // Letters of separate options add up, so "-G -n" reads the same as "-Gn"; of two user names
    // the last one wins.
    for (const auto& a : args) {
        if (!a.empty() && a[0] == '-')
            option += a.substr(1);
        else
            named = a;
    }
    if (!named && simtools::isPrivileged()) {
        if (option == "u") std::cout << "0\n";
        else if (option == "un" || option == "nu") std::cout << "root\n";
        else std::cout << "wheel daemon kmem sys tty operator procview procmod everyone staff certusers localaccounts admin\n";
        return 0;
    }
    std::string name = named.value_or(simmac::loggedInUser());
    const nlohmann::json* user = findUser(m, name);
    if (!user) {
        std::cerr << "id: " << name << ": no such user\n";
        return 1;
    }
    if (option == "Gn" || option == "nG") {
        std::string line;
        // A user without a groups array still gets an empty line and status 0.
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
