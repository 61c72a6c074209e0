// SHA-256 (FIPS 180-2, section 6.2) of a byte string, as 64 lowercase hex
// digits: it names the exact bytes of an input file (a fatigue curve) next to
// a number computed from it, so the number can be traced to the file.
#pragma once

#include <string>
#include <string_view>

std::string sha256Hex(std::string_view bytes);
