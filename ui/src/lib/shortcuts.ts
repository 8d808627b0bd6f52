// The keyboard shortcut table as the Shortcuts screen shows it, with this desktop's key caps: one
// title line per group and one row per line. The program's own table must not drift from it; the
// "screens" self-test group compares the two.

export const SHORTCUTS_FOOTNOTE = "Capture keys can be changed in Settings.";

export const SHORTCUT_GROUPS = [
  {
    title: "Library",
    items: [
      { label: "Move between items", keys: [["←→↑↓"]] },
      { label: "Add to the selection", keys: [["Shift", "←→↑↓"]] },
      { label: "Quick Look", keys: [["Space"]] },
      { label: "Open", keys: [["Enter"]] },
      { label: "Select all", keys: [["Ctrl", "A"]] },
      { label: "Copy", keys: [["Ctrl", "C"]] },
      { label: "Move to Trash", keys: [["Delete"], ["Backspace"]] },
      { label: "Save picked items", keys: [["S"]], note: "Two or more picked" },
      { label: "Clear the selection", keys: [["Esc"]] },
      { label: "Refresh", keys: [["Ctrl", "R"]] },
      { label: "Find", keys: [["Ctrl", "F"]] },
    ],
  },
  {
    title: "Quick Look",
    items: [
      { label: "Open or close", keys: [["Space"]] },
      { label: "Play or pause a video", keys: [["Space"]] },
      { label: "Previous or next item", keys: [["←"], ["→"]] },
      { label: "Close", keys: [["Esc"]] },
    ],
  },
  {
    title: "Item view",
    items: [
      { label: "Close", keys: [["Esc"]] },
      { label: "Close the page", keys: [["Ctrl", "W"]] },
      { label: "Back a page", keys: [["Ctrl", "["]] },
      { label: "Forward a page", keys: [["Ctrl", "]"]] },
      { label: "Reload the page", keys: [["Ctrl", "R"]] },
      { label: "Zoom in", keys: [["Ctrl", "="]] },
      { label: "Zoom out", keys: [["Ctrl", "-"]] },
      { label: "Fit to window", keys: [["Ctrl", "0"]] },
      { label: "Play or pause", keys: [["Space"]], note: "Videos" },
    ],
  },
  {
    title: "Menus",
    items: [
      { label: "Open the right-click menu", keys: [["Shift", "F10"]], note: "On a card or sidebar row" },
      { label: "Move through the menu", keys: [["↑"], ["↓"]] },
      { label: "Jump to an item", keys: [["A–Z"]], note: "Type its first letter" },
      { label: "Choose", keys: [["Enter"]] },
      { label: "Close", keys: [["Esc"]] },
    ],
  },
  {
    title: "App",
    items: [
      { label: "Keyboard shortcuts", keys: [["Ctrl", "/"], ["?"]] },
      { label: "Settings", keys: [["Ctrl", ","]] },
      { label: "Import", keys: [["Ctrl", "O"]] },
      { label: "New board", keys: [["Ctrl", "Shift", "N"]] },
      { label: "Group boards", keys: [["Ctrl", "G"]], note: "Two or more boards picked" },
      { label: "Show or hide the sidebar", keys: [["Ctrl", "B"]] },
      { label: "Show or hide the inspector", keys: [["Ctrl", "Alt", "I"]] },
      { label: "Show or hide chat", keys: [["Ctrl", "Alt", "C"]] },
      { label: "Capture area", keys: [["Ctrl", "Alt", "Super", "A"]], note: "Anywhere on this computer" },
      { label: "Capture screen", keys: [["Ctrl", "Alt", "Super", "S"]], note: "Anywhere on this computer" },
      { label: "Capture window", keys: [["Ctrl", "Alt", "Super", "W"]], note: "Anywhere on this computer" },
      { label: "Save the clipboard image", keys: [["Ctrl", "Alt", "Super", "V"]], note: "Anywhere on this computer" },
    ],
  },
  {
    title: "Board canvas",
    items: [
      { label: "Select", keys: [["V"]] },
      { label: "Move around", keys: [["H"], ["Space"]], note: "Hold Space and drag" },
      { label: "Sticky note", keys: [["S"]] },
      { label: "Text", keys: [["T"]] },
      { label: "Box or circle", keys: [["R"], ["O"]] },
      { label: "Arrow", keys: [["X"]] },
      { label: "Marker", keys: [["M"]] },
      { label: "Highlighter", keys: [["Shift", "M"]] },
      { label: "Section", keys: [["Shift", "S"]] },
      { label: "Duplicate", keys: [["Ctrl", "D"]] },
      { label: "Bring to front", keys: [["Ctrl", "]"]] },
      { label: "Send to back", keys: [["Ctrl", "["]] },
      { label: "Nudge", keys: [["←→↑↓"], ["Shift", "←→↑↓"]], note: "With Shift, 10 points" },
      { label: "Zoom to fit", keys: [["Shift", "1"], ["Ctrl", "0"]] },
      { label: "Align left or right", keys: [["Alt", "A"], ["Alt", "D"]], note: "Two or more picked" },
      { label: "Align tops or bottoms", keys: [["Alt", "W"], ["Alt", "S"]], note: "Two or more picked" },
      { label: "Align centres or middles", keys: [["Alt", "H"], ["Alt", "V"]], note: "Two or more picked" },
      { label: "Space evenly across or down", keys: [["Alt", "Shift", "H"], ["Alt", "Shift", "V"]], note: "Three or more picked" },
      { label: "Drag without snapping", keys: [["Ctrl"]], note: "Hold while dragging" },
      { label: "Export as PNG", keys: [["Ctrl", "Shift", "E"]], note: "What is picked, or the whole board" },
    ],
  },
];
