#pragma once
#include <string>

// A new random (version 4) UUID in upper-case canonical form, from the cryptographic random source.
std::string ZVRandomUUID();
