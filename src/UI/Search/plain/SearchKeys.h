#pragma once

// What the search field's Escape does: with text in the field it empties the text and keeps the
// keyboard; in an empty field it gives the keyboard up.

namespace roza::SearchKeys {

struct Escape {
    bool clearsText = false;
    bool leavesField = false;
};
inline Escape escape(bool textEmpty) { return textEmpty ? Escape{false, true} : Escape{true, false}; }

} // namespace roza::SearchKeys
