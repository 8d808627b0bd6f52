#pragma once

// Texts about the length an item keeps in itself (22 bytes), for the tests that write and read a list's
// ids, titles, file names and other texts: empty, at the limit, one past, a character of two bytes at
// and across it, a NUL inside and last, the program's own id form, quotes, escapes, and far past it.

#include <string>
#include <vector>

inline std::vector<std::string> itemTextEdges() {
    return {"",
            std::string(22, 'a'),
            std::string(23, 'b'),
            std::string(21, 'c') + "\u00e9",
            std::string(20, 'd') + "\u00e9",
            std::string("nul\0inside", 10),
            std::string(21, 'e') + std::string(1, '\0'),
            std::string(30, 'f') + std::string(1, '\0') + "tail",
            "i18f6a1b2c3d4e5f60718293a4b5c6dm2a3b4c1f",
            "Caf\u00e9 \u2014 \"quoted\" and back\\slash, \\u0041 far past the inline room",
            std::string(5000, 'L')};
}
