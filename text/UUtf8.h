// UTF-8 encoding of one code point, shared by every module that builds text from code points.
#pragma once

#include <cstdint>
#include <string>

namespace quarlen {

// Appends the UTF-8 form of a code point (no check: callers pass valid scalar values).
void AppendUtf8Char(std::string& out, uint32_t code);

}  // namespace quarlen
