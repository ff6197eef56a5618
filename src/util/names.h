#pragma once
// Turning free text into file names and identifiers.
#include <string>
#include <string_view>

namespace tavro {

// A file name Windows accepts: characters it forbids (<>:"/\|?* and controls) become "_",
// spaces and dots are trimmed from both ends, at most 80 characters; never empty ("file").
std::string sanitizeName(std::string_view text);

// A short identifier of lower-case Latin letters, digits and single hyphens, Cyrillic
// transliterated; at most 32 bytes; never empty ("item").
std::string slugify(std::string_view text);

}  // namespace tavro
