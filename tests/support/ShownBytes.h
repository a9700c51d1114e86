// Bytes as text for a failure message: printable ASCII as it is, every other
// byte as <XX>.
#pragma once

#include <string>
#include <string_view>

std::string Shown(std::string_view bytes);
