/*
 * Turns the "enrollment" JSON object into lists of users, machines, scripted errors and revoked
 * digests, and answers lookups over them. A script file is parsed by fromScriptFile, which hands
 * the inner object to fromJson; followedBy joins two results into one. The lookups scan the lists
 * from the front, so the order of appending decides between duplicates.
 */
#include "EnrollmentSettings.h"

#include <fstream>

namespace peers {
namespace {

constexpr const char* kDefaultDomain = "tornvale.test";

std::optional<std::string> textAt(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Only whole JSON numbers pass: 4 is taken, while 4.0 and "4" both give nullopt.
std::optional<int> integerAt(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<int>();
}

// The app strips every "$" from the machine account name; an account written with its "$"
// still names the same machine.
std::string withoutDollars(std::string name) {
    std::erase(name, '$');
    return name;
}

}  // namespace

EnrollmentSettings EnrollmentSettings::fromJson(const nlohmann::json& enrollment) {
    EnrollmentSettings settings;
    if (!enrollment.is_object()) return settings;
    settings.domain = textAt(enrollment, "domain");
    if (auto users = enrollment.find("users"); users != enrollment.end() && users->is_array())
        for (const auto& entry : *users) {
            if (!entry.is_object()) continue;
            auto login = textAt(entry, "login");
            // The login is the one field a user must have. The others stay absent when missing or
            // of the wrong type, and the user is still kept.
            if (!login) continue;
            User user;
            user.login = *login;
            user.password = textAt(entry, "password");
            user.preSharedKey = textAt(entry, "psk");
            user.signOnCode = textAt(entry, "signOnCode");
            user.domain = textAt(entry, "domain");
            // Unlike the integer fields, this takes fractions and negative numbers, so 0.5 means
            // twelve hours; without a number the default of 365 stays.
            if (auto days = entry.find("validityDays"); days != entry.end() && days->is_number())
                user.validityDays = days->get<double>();
            settings.users.push_back(std::move(user));
        }
    if (auto machines = enrollment.find("machines"); machines != enrollment.end() && machines->is_array())
        for (const auto& entry : *machines) {
            if (!entry.is_object()) continue;
            auto name = textAt(entry, "name");
            auto password = textAt(entry, "password");
            // An account needs both fields; one without a password is dropped rather than stored
            // with an empty one.
            if (name && password) settings.machines.push_back({*name, *password});
        }
    if (auto errors = enrollment.find("errors"); errors != enrollment.end() && errors->is_array())
        for (const auto& entry : *errors) {
            if (!entry.is_object()) continue;
            auto type = textAt(entry, "type");
            auto error = integerAt(entry, "error");
            if (!type || !error) continue;
            settings.errors.push_back({*type, integerAt(entry, "request"), *error, integerAt(entry, "detailedError")});
        }
    if (auto revoked = enrollment.find("revoked"); revoked != enrollment.end() && revoked->is_array())
        for (const auto& entry : *revoked)
            if (entry.is_string()) settings.revoked.push_back(entry.get<std::string>());
    return settings;
}

EnrollmentSettings EnrollmentSettings::fromScriptFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return {};
    // The last argument turns exceptions off: broken JSON yields a discarded value, for which
    // is_object() is false, so the next line catches it.
    nlohmann::json root = nlohmann::json::parse(in, nullptr, false);
    if (!root.is_object() || !root.contains("enrollment")) return {};
    return fromJson(root["enrollment"]);
}

EnrollmentSettings EnrollmentSettings::followedBy(const EnrollmentSettings& later) const {
    EnrollmentSettings merged = *this;
    // A single value can't be appended like the lists, so ours wins: "a" followed by "b" stays
    // "a", and "b" is used only when we have none.
    if (!merged.domain) merged.domain = later.domain;
    merged.users.insert(merged.users.end(), later.users.begin(), later.users.end());
    merged.machines.insert(merged.machines.end(), later.machines.begin(), later.machines.end());
    merged.errors.insert(merged.errors.end(), later.errors.begin(), later.errors.end());
    merged.revoked.insert(merged.revoked.end(), later.revoked.begin(), later.revoked.end());
    return merged;
}

// The pointer refers into `users`, so it is valid only as long as these settings live and that
// vector isn't changed. Logins are compared exactly, case included.
const EnrollmentSettings::User* EnrollmentSettings::userWithLogin(const std::string& login) const {
    for (const auto& user : users)
        if (user.login == login) return &user;
    return nullptr;
}

const EnrollmentSettings::Machine* EnrollmentSettings::machineNamed(const std::string& name) const {
    // Both sides are stripped, so "MAC01$" and "MAC01" match whichever of the two carries the
    // sign.
    for (const auto& machine : machines)
        if (withoutDollars(machine.name) == withoutDollars(name)) return &machine;
    return nullptr;
}

std::string EnrollmentSettings::domainOf(const User& user) const {
    // The user's own domain comes first, then the one of these settings, then the built-in
    // default. A domain present as an empty string counts as set.
    return user.domain.value_or(domain.value_or(kDefaultDomain));
}

}  // namespace peers
