#pragma once

#include <string>

namespace velvo::base {

// ASCII case folding, the same in every locale: A-Z become a-z, every other
// byte (those from 0x80 up included) stays as it is. Pure, any thread.
char asciiLower(char c);
std::string asciiLower(std::string text);

}  // namespace velvo::base
